#include "console/keys.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_codes.hpp"
#include "support/key_decoding.hpp"

namespace {

KeyStroke ch(std::uint8_t character) { return KeyStroke{character, 0}; }
KeyStroke ext(std::uint8_t code) { return KeyStroke{0, code}; }

struct SequenceCase {
    std::string_view bytes;
    Keys keys;
};

// What the terminals send, and what each must become.
const std::vector<SequenceCase>& sequenceCases() {
    static const std::vector<SequenceCase> cases{
        // Bytes that are keys of their own (erase byte 127, the usual one).
        {"a", {ch('a')}},
        {"\r", {ch(13)}},
        {"\n", {ch(13)}},  // the line feed: alacritty's and tmux's keypad Enter
        {"\t", {ch(9)}},
        {"\x03", {ch(3)}},
        {"\x1a", {ch(26)}},
        {std::string_view("\0", 1), {ext(keyCode::ctrl2)}},
        {"\x7f", {ch(8)}},                      // the erase byte is Backspace
        {"\x08", {ch(8)}},                      // Ctrl+H
        {"\x1c\x1d\x1e\x1f", {ch(28), ch(29), ch(30), ch(31)}},
        {"\x1b", {ch(27)}},  // a lone Escape, once its time has run out

        // xterm, GNOME Terminal, kitty, tmux: cursor keys in both cursor modes.
        {"\x1b[A", {ext(keyCode::up)}},
        {"\x1b[B", {ext(keyCode::down)}},
        {"\x1b[C", {ext(keyCode::right)}},
        {"\x1b[D", {ext(keyCode::left)}},
        {"\x1b[H", {ext(keyCode::home)}},
        {"\x1b[F", {ext(keyCode::end)}},
        {"\x1bOA", {ext(keyCode::up)}},
        {"\x1bOB", {ext(keyCode::down)}},
        {"\x1bOC", {ext(keyCode::right)}},
        {"\x1bOD", {ext(keyCode::left)}},
        {"\x1bOH", {ext(keyCode::home)}},
        {"\x1bOF", {ext(keyCode::end)}},
        {"\x1b[E", {ext(keyCode::keypadMiddle)}},  // the keypad's middle key: outside readKey's table
        {"\x1bOE", {ext(keyCode::keypadMiddle)}},
        // VT220 editing keys: xterm, screen, tmux, the Linux console.
        {"\x1b[1~", {ext(keyCode::home)}},
        {"\x1b[2~", {ext(keyCode::insert)}},
        {"\x1b[3~", {ext(keyCode::del)}},
        {"\x1b[4~", {ext(keyCode::end)}},
        {"\x1b[5~", {ext(keyCode::pageUp)}},
        {"\x1b[6~", {ext(keyCode::pageDown)}},
        // rxvt's Home and End.
        {"\x1b[7~", {ext(keyCode::home)}},
        {"\x1b[8~", {ext(keyCode::end)}},
        // Function keys: VT100 PF1-PF4, VT220 F1-F12.
        {"\x1bOP", {ext(keyCode::f1)}},
        {"\x1bOQ", {ext(keyCode::f2)}},
        {"\x1bOR", {ext(keyCode::f3)}},
        {"\x1bOS", {ext(keyCode::f4)}},
        {"\x1b[11~", {ext(keyCode::f1)}},
        {"\x1b[12~", {ext(keyCode::f2)}},
        {"\x1b[13~", {ext(keyCode::f3)}},
        {"\x1b[14~", {ext(keyCode::f4)}},
        {"\x1b[15~", {ext(keyCode::f5)}},
        {"\x1b[17~", {ext(keyCode::f6)}},
        {"\x1b[18~", {ext(keyCode::f7)}},
        {"\x1b[19~", {ext(keyCode::f8)}},
        {"\x1b[20~", {ext(keyCode::f9)}},
        {"\x1b[21~", {ext(keyCode::f10)}},
        {"\x1b[23~", {ext(keyCode::f11)}},
        {"\x1b[24~", {ext(keyCode::f12)}},
        // The Linux console: F1-F5, the keypad's middle key.
        {"\x1b[[A", {ext(keyCode::f1)}},
        {"\x1b[[B", {ext(keyCode::f2)}},
        {"\x1b[[C", {ext(keyCode::f3)}},
        {"\x1b[[D", {ext(keyCode::f4)}},
        {"\x1b[[E", {ext(keyCode::f5)}},
        {"\x1b[G", {ext(keyCode::keypadMiddle)}},
        // rxvt and the Linux console: F13-F20 are Shift+F3 to Shift+F10.
        {"\x1b[25~", {ext(keyCode::shiftF3)}},
        {"\x1b[26~", {ext(keyCode::shiftF4)}},
        {"\x1b[28~", {ext(keyCode::shiftF5)}},
        {"\x1b[29~", {ext(keyCode::shiftF6)}},
        {"\x1b[31~", {ext(keyCode::shiftF7)}},
        {"\x1b[32~", {ext(keyCode::shiftF8)}},
        {"\x1b[33~", {ext(keyCode::shiftF9)}},
        {"\x1b[34~", {ext(keyCode::shiftF10)}},

        // xterm's modifier parameter: 2 Shift, 3 Alt, 5 Ctrl, and the combinations.
        {"\x1b[1;5D", {ext(keyCode::ctrlLeft)}},
        {"\x1b[1;5C", {ext(keyCode::ctrlRight)}},
        {"\x1b[1;5F", {ext(keyCode::ctrlEnd)}},
        {"\x1b[6;5~", {ext(keyCode::ctrlPageDown)}},
        {"\x1b[1;5H", {ext(keyCode::ctrlHome)}},
        {"\x1b[5;5~", {ext(keyCode::ctrlPageUp)}},
        {"\x1b[1;5A", {ext(keyCode::ctrlUp)}},  // outside readKey's table
        {"\x1b[1;5B", {ext(keyCode::ctrlDown)}},
        {"\x1b[2;5~", {ext(keyCode::ctrlInsert)}},
        {"\x1b[3;5~", {ext(keyCode::ctrlDel)}},
        {"\x1b[1;3A", {ext(keyCode::altUp)}},
        {"\x1b[1;3B", {ext(keyCode::altDown)}},
        {"\x1b[1;3D", {ext(keyCode::altLeft)}},
        {"\x1b[1;3C", {ext(keyCode::altRight)}},
        {"\x1b[1;3H", {ext(keyCode::altHome)}},
        {"\x1b[1;3F", {ext(keyCode::altEnd)}},
        {"\x1b[5;3~", {ext(keyCode::altPageUp)}},
        {"\x1b[6;3~", {ext(keyCode::altPageDown)}},
        {"\x1b[2;3~", {ext(keyCode::altInsert)}},
        {"\x1b[3;3~", {ext(keyCode::altDel)}},
        {"\x1b[1;2A", {ext(keyCode::up)}},   // Shift with a cursor key is that key
        {"\x1b[3;2~", {ext(keyCode::del)}},
        {"\x1b[1;6D", {ext(keyCode::ctrlLeft)}},  // Ctrl+Shift: Ctrl
        {"\x1b[1;7D", {ext(keyCode::altLeft)}},  // Ctrl+Alt: Alt
        {"\x1b[1;4D", {ext(keyCode::altLeft)}},  // Shift+Alt: Alt
        {"\x1b[1;9A", {ext(keyCode::altUp)}},  // Meta: as Alt
        {"\x1b[1;5E", {ext(keyCode::ctrlKeypadMiddle)}},  // Ctrl with the keypad's middle key
        {"\x1b[1;2P", {ext(keyCode::shiftF1)}},
        {"\x1b[1;2Q", {ext(keyCode::shiftF2)}},
        {"\x1b[1;2R", {ext(keyCode::shiftF3)}},
        {"\x1b[1;2S", {ext(keyCode::shiftF4)}},
        {"\x1b[15;2~", {ext(keyCode::shiftF5)}},
        {"\x1b[21;2~", {ext(keyCode::shiftF10)}},
        {"\x1b[1;5P", {ext(keyCode::ctrlF1)}},
        {"\x1b[21;5~", {ext(keyCode::ctrlF10)}},
        {"\x1b[1;3P", {ext(keyCode::altF1)}},
        {"\x1b[21;3~", {ext(keyCode::altF10)}},
        {"\x1b[23;2~", {ext(keyCode::shiftF11)}},
        {"\x1b[24;2~", {ext(keyCode::shiftF12)}},
        {"\x1b[23;5~", {ext(keyCode::ctrlF11)}},
        {"\x1b[24;5~", {ext(keyCode::ctrlF12)}},
        {"\x1b[23;3~", {ext(keyCode::altF11)}},
        {"\x1b[24;3~", {ext(keyCode::altF12)}},
        // Older xterm, konsole: the modifier alone, or after ESC O.
        {"\x1b[5D", {ext(keyCode::ctrlLeft)}},
        {"\x1bO5D", {ext(keyCode::ctrlLeft)}},
        {"\x1bO2P", {ext(keyCode::shiftF1)}},
        {"\x1bO1;2P", {ext(keyCode::shiftF1)}},
        // Back-tab.
        {"\x1b[Z", {ext(keyCode::shiftTab)}},

        // rxvt: $ Shift, ^ Ctrl, @ Ctrl+Shift; lower-case letters for modified cursor keys.
        {"\x1b[a", {ext(keyCode::up)}},
        {"\x1b[b", {ext(keyCode::down)}},
        {"\x1b[c", {ext(keyCode::right)}},
        {"\x1b[d", {ext(keyCode::left)}},
        {"\x1bOa", {ext(keyCode::ctrlUp)}},
        {"\x1bOb", {ext(keyCode::ctrlDown)}},
        {"\x1bOc", {ext(keyCode::ctrlRight)}},
        {"\x1bOd", {ext(keyCode::ctrlLeft)}},
        {"\x1b[2$", {ext(keyCode::insert)}},
        {"\x1b[3$", {ext(keyCode::del)}},
        {"\x1b[7$", {ext(keyCode::home)}},
        {"\x1b[2^", {ext(keyCode::ctrlInsert)}},
        {"\x1b[3^", {ext(keyCode::ctrlDel)}},
        {"\x1b[5^", {ext(keyCode::ctrlPageUp)}},
        {"\x1b[6^", {ext(keyCode::ctrlPageDown)}},
        {"\x1b[7^", {ext(keyCode::ctrlHome)}},
        {"\x1b[8^", {ext(keyCode::ctrlEnd)}},
        {"\x1b[2@", {ext(keyCode::ctrlInsert)}},
        {"\x1b[11^", {ext(keyCode::ctrlF1)}},
        {"\x1b[21^", {ext(keyCode::ctrlF10)}},
        {"\x1b[23^", {ext(keyCode::ctrlF11)}},
        {"\x1b[24^", {ext(keyCode::ctrlF12)}},
        {"\x1b[23$", {ext(keyCode::shiftF11)}},
        {"\x1b[24$", {ext(keyCode::shiftF12)}},
        {"\x1b[25^", {ext(keyCode::ctrlF3)}},
        {"\x1b[24@", {ext(keyCode::ctrlF12)}},
        // rxvt (and xterm without modifier forms): ESC before a key's sequence is Alt.
        {"\x1b\x1b[A", {ext(keyCode::altUp)}},
        {"\x1b\x1bOd", {ext(keyCode::altLeft)}},
        {"\x1b\x1b[11~", {ext(keyCode::altF1)}},
        {"\x1b\x1b[[A", {ext(keyCode::altF1)}},
        {"\x1b\x1bOP", {ext(keyCode::altF1)}},

        // st's own editing sequences, matched whole: with other parameters they are no key.
        {"\x1b[P", {ext(keyCode::del)}},          // Delete, not F1
        {"\x1b[1P", {ext(keyCode::f1)}},          // with a parameter, F1 again
        {"\x1b[2K", {ext(keyCode::del)}},         // Shift+Delete
        {"\x1b[M", {ext(keyCode::ctrlDel)}},      // Ctrl+Delete
        {"\x1b[M123", {ext(keyCode::ctrlDel), ch('1'), ch('2'), ch('3')}},  // and what is typed after it
        {"\x1b[4h", {ext(keyCode::insert)}},      // Insert
        {"\x1b[4l", {ext(keyCode::insert)}},      // Shift+Insert
        {"\x1b[L", {ext(keyCode::ctrlInsert)}},   // Ctrl+Insert
        {"\x1b[2J", {ext(keyCode::home)}},        // Shift+Home
        {"\x1b[K", {ext(keyCode::end)}},          // Shift+End
        {"\x1b[J", {ext(keyCode::ctrlEnd)}},      // Ctrl+End
        {"\x1b[3J\x1b[1K\x1b[5h", {}},

        // xterm's modifyOtherKeys and the kitty / fixterms form for typing keys.
        {"\x1b[27;5;9~", {ext(keyCode::ctrlTab)}},
        {"\x1b[27;2;9~", {ext(keyCode::shiftTab)}},
        {"\x1b[27;3;13~", {ext(keyCode::altEnter)}},
        {"\x1b[27;5;13~", {ch(10)}},    // Ctrl+Enter is Ctrl+J
        {"\x1b[27;5;97~", {ch(1)}},
        {"\x1b[97;5u", {ch(1)}},
        {"\x1b[97;3u", {ext(keyCode::altA)}},
        {"\x1b[97:65;3u", {ext(keyCode::altA)}},   // kitty's shifted-key sub-field
        {"\x1b[127;5u", {ch(127)}},     // Ctrl+Backspace
        {"\x1b[127u", {ch(8)}},
        {"\x1b[13u", {ch(13)}},
        {"\x1b[27u", {ch(27)}},
        {"\x1b[27;3u", {ext(keyCode::altEscape)}},
        {"\x1b[50;5u", {ext(keyCode::ctrl2)}},
        {"\x1b[233u", {ch(130)}},       // e acute
        {"\x1b[57399u", {}},            // kitty's own keypad key: nothing

        // ESC and a typing key: Alt (the PC's Alt codes; letters either case).
        {"\x1bq", {ext(keyCode::altQ)}},
        {"\x1bp", {ext(keyCode::altP)}},
        {"\x1b" "a", {ext(keyCode::altA)}},
        {"\x1bl", {ext(keyCode::altL)}},
        {"\x1bz", {ext(keyCode::altZ)}},
        {"\x1bm", {ext(keyCode::altM)}},
        {"\x1bx", {ext(keyCode::altX)}},
        {"\x1bX", {ext(keyCode::altX)}},
        {"\x1b" "1", {ext(keyCode::alt1)}},
        {"\x1b" "9", {ext(keyCode::alt9)}},
        {"\x1b" "0", {ext(keyCode::alt0)}},
        {"\x1b-", {ext(keyCode::altMinus)}},
        {"\x1b=", {ext(keyCode::altEquals)}},
        {"\x1b!", {ext(keyCode::alt1)}},  // Alt+Shift+1
        {"\x1b+", {ext(keyCode::altEquals)}},
        {"\x1b\r", {ext(keyCode::altEnter)}},
        {"\x1b\n", {ext(keyCode::altEnter)}},    // Alt with the line feed: Alt+Enter too
        {"\x1b\x7f", {ext(keyCode::altBackspace)}},
        {"\x1b\t", {ext(keyCode::altTab)}},
        {"\x1b\x01", {ext(keyCode::altA)}},  // Ctrl+Alt+A: Alt wins, as on the PC
        {"\x1b ", {ch(' ')}},     // the PC's Alt+Space types a blank
        {"\x1b[", {ext(keyCode::altLeftBracket)}},     // Alt+[ once the time has run out
        {"\x1bO", {ext(keyCode::altO)}},     // Alt+O likewise
        {"\x1bOa\x1bO", {ext(keyCode::ctrlUp), ext(keyCode::altO)}},
        // Escapes.
        {"\x1b\x1b", {ch(27), ch(27)}},
        {"\x1b\x1b\x1b", {ch(27), ch(27), ch(27)}},
        {"\x1b\x1b" "a", {ch(27), ext(keyCode::altA)}},
        {"\x1b\xc3\xa9", {ch(27), ch(130)}},  // Escape, then a key without an Alt code
        {"\x1b[A\x1b", {ext(keyCode::up), ch(27)}},

        // UTF-8: characters of code page 437 are typed as that code, others dropped.
        {"\xc3\xa9", {ch(130)}},
        {"\xe2\x94\x80", {ch(196)}},
        {"\xe2\x96\x88", {ch(219)}},
        {"\xc2\xa0", {ch(255)}},
        {"\xce\xb2", {ch(225)}},       // Greek beta as sharp s
        {"\xe2\x98\xba", {}},          // its CP437 place is a control byte
        {"\xe4\xb8\xad", {}},
        {"\xf0\x9f\x8e\xb2", {}},
        {"\xc3x", {ch('x')}},          // cut short: the lead byte goes, x stays
        {"\xff" "a", {ch('a')}},
        {"\xc0\xaf", {}},              // overlong
        {"\xed\xa0\x80", {}},          // a surrogate
        {"\xe2\x94", {}},              // unfinished when the time runs out

        // Sequences that are not keys: consumed whole and dropped, what follows typed.
        {"\x1b[99~a", {ch('a')}},
        {"\x1b[1;5Xb", {ch('b')}},
        {"\x1bOzc", {ch('c')}},
        {"\x1b[1;99Ad", {ch('d')}},    // no such modifier
        {"\x1b[I\x1b[O", {}},          // focus in and out
        {"\x1b[<0;12;5M\x1b[<0;12;5m", {}},  // SGR mouse
        {"\x1b[?1;2c", {}},            // a device-attributes reply
        {"\x1b[12;40R", {}},           // a cursor-position reply
        {"\x1b[1 qf", {ch('f')}},      // an intermediate byte
        {"\x1b[200~hi\x1b[201~", {ch('h'), ch('i')}},  // a bracketed paste is typed
        {"\x1b[[Zg", {ch('g')}},
        {"\x1b[1;5", {}},              // unfinished when the time runs out
        {"\x1b[1;\x01", {ch(1)}},      // cut short by a control byte, which stays
        {"\x1b[1\x1b[A", {ext(keyCode::up)}},   // cut short by the next sequence
    };
    return cases;
}

TEST(KeyDecoder, SequencesWholeAndSplitAtEveryByte) {
    for (const SequenceCase& row : sequenceCases()) {
        for (std::size_t split = 0; split <= row.bytes.size(); ++split) {
            SCOPED_TRACE(::testing::Message() << '"' << ::testing::PrintToString(std::string(row.bytes))
                                              << "\" split at " << split);
            const Keys keys = decodeSplit(row.bytes, split);
            EXPECT_EQ(keys, row.keys) << "got " << show(keys) << " wanted " << show(row.keys);
        }
    }
}

TEST(KeyDecoder, AllSequencesBackToBackInOneRead) {
    std::string stream;
    Keys wanted;
    for (const SequenceCase& row : sequenceCases()) {
        // Rows that are decided only by the timeout, or that end unfinished, cannot be
        // followed by another key without changing their meaning.
        const std::string_view last = row.bytes.substr(row.bytes.size() - 1);
        if (last == "\x1b" || row.bytes == "\x1b[" || row.bytes == "\x1bO" || row.bytes == "\x1bOa\x1bO" ||
            row.bytes == "\x1b[1;5" || row.bytes == "\xe2\x94") {
            continue;
        }
        stream += row.bytes;
        wanted.insert(wanted.end(), row.keys.begin(), row.keys.end());
    }
    const Keys keys = decodeSplit(stream, stream.size());
    EXPECT_EQ(keys, wanted);
}

TEST(KeyDecoder, EveryPrintableAfterEscapeIsAnAltKey) {
    for (int byte = 0x21; byte < 0x7f; ++byte) {
        if (byte == '[' || byte == 'O') continue;  // introducers, tested above
        SCOPED_TRACE(byte);
        const std::string bytes{'\x1b', static_cast<char>(byte)};
        const Keys keys = decodeSplit(bytes, bytes.size());
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].character, 0);
        EXPECT_NE(keys[0].scanCode, 0);
    }
}

TEST(KeyDecoder, LoneEscapeWaitsForItsTimeout) {
    KeyDecoder decoder;
    Keys keys;
    decodeBytes(decoder, "\x1b", 1000, keys);
    EXPECT_TRUE(decoderPending(decoder));
    EXPECT_EQ(decoderDeadlineMs(decoder), 1000 + escapeTimeoutMs);
    decodeIdle(decoder, 1049, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(decoderPending(decoder));
    decodeIdle(decoder, 1050, keys);
    EXPECT_EQ(keys, Keys{ch(27)});
    EXPECT_FALSE(decoderPending(decoder));
    EXPECT_EQ(decoderDeadlineMs(decoder), std::numeric_limits<std::int64_t>::max());

    // Decided, it stays Escape: a later x is only x.
    decodeBytes(decoder, "x", 1051, keys);
    EXPECT_EQ(keys, (Keys{ch(27), ch('x')}));
}

TEST(KeyDecoder, EscapeThenKeyWithinTheTimeoutIsAlt) {
    KeyDecoder decoder;
    Keys keys;
    decodeBytes(decoder, "\x1b", 1000, keys);
    decodeIdle(decoder, 1049, keys);
    decodeBytes(decoder, "x", 1049, keys);
    EXPECT_EQ(keys, Keys{ext(keyCode::altX)});
    EXPECT_FALSE(decoderPending(decoder));
}

TEST(KeyDecoder, SilenceIsCountedFromTheNewestByte) {
    KeyDecoder decoder;
    Keys keys;
    decodeBytes(decoder, "\x1b", 1000, keys);
    decodeBytes(decoder, "[1;", 1040, keys);
    decodeIdle(decoder, 1060, keys);  // 60 ms after the ESC, 20 after the rest
    EXPECT_TRUE(keys.empty());
    ASSERT_TRUE(decoderPending(decoder));
    EXPECT_EQ(decoderDeadlineMs(decoder), 1040 + escapeTimeoutMs);
    decodeBytes(decoder, "5D", 1080, keys);
    EXPECT_EQ(keys, Keys{ext(keyCode::ctrlLeft)});
}

TEST(KeyDecoder, OnlyIdleTimesOut) {
    // The caller may read late; bytes that were already waiting still finish the sequence.
    KeyDecoder decoder;
    Keys keys;
    decodeBytes(decoder, "\x1b[", 1000, keys);
    decodeBytes(decoder, "A", 1500, keys);
    EXPECT_EQ(keys, Keys{ext(keyCode::up)});
}

TEST(KeyDecoder, UnfinishedSequenceAtTimeoutIsDroppedNotTyped) {
    KeyDecoder decoder;
    Keys keys;
    decodeBytes(decoder, "\x1b[1;5", 1000, keys);
    decodeIdle(decoder, 1050, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_FALSE(decoderPending(decoder));
    decodeBytes(decoder, "D", 1100, keys);
    EXPECT_EQ(keys, Keys{ch('D')});
}

TEST(KeyDecoder, EraseByteDecidesWhichByteIsBackspace) {
    struct Row {
        std::uint8_t eraseByte;
        std::string_view bytes;
        Keys keys;
    };
    const Row rows[] = {
        {127, "\x7f", {ch(8)}},
        {127, "\x08", {ch(8)}},
        {127, "\x1b\x7f", {ext(keyCode::altBackspace)}},
        {127, "\x1b\x08", {ext(keyCode::altH)}},  // Alt+Ctrl+H
        {8, "\x08", {ch(8)}},
        {8, "\x7f", {ch(127)}},  // Ctrl+Backspace
        {8, "\x1b\x08", {ext(keyCode::altBackspace)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "erase " << int{row.eraseByte} << " bytes "
                                          << ::testing::PrintToString(std::string(row.bytes)));
        KeyDecoder decoder;
        decoder.eraseByte = row.eraseByte;
        EXPECT_EQ(decodeSplit(row.bytes, row.bytes.size(), decoder), row.keys);
    }
}

TEST(KeyDecoder, WithoutUtf8HighBytesAreThemselves) {
    KeyDecoder decoder;
    decoder.utf8 = false;
    EXPECT_EQ(decodeSplit("\x82\xe9\xff", 3, decoder), (Keys{ch(0x82), ch(0xe9), ch(0xff)}));
    EXPECT_EQ(decodeSplit("\x1b\xe9", 1, decoder), (Keys{ch(27), ch(0xe9)}));
}

// A sequence longer than any key is dropped whole, however it is split, and none of it is
// typed; the key after it, or after a silence that cuts it off, is.
TEST(KeyDecoder, OverlongSequenceIsDroppedWholeAndKeepsPendingSmall) {
    const std::string overlong = "\x1b[" + std::string(1000, '1') + "~";
    for (const std::size_t split : {std::size_t{10}, std::size_t{45}, std::size_t{500}, overlong.size()}) {
        SCOPED_TRACE(split);
        KeyDecoder decoder;
        Keys keys;
        decodeBytes(decoder, overlong.substr(0, split), 1000, keys);
        EXPECT_LE(decoder.pending.size(), 64u);
        decodeBytes(decoder, overlong.substr(split) + "x", 1000, keys);
        EXPECT_EQ(keys, (Keys{ch('x')}));
    }
    KeyDecoder decoder;
    Keys keys;
    decodeBytes(decoder, "\x1b[" + std::string(100, '1'), 1000, keys);
    decodeIdle(decoder, 1000 + escapeTimeoutMs, keys);
    EXPECT_FALSE(decoderPending(decoder));
    decodeBytes(decoder, "2", 2000, keys);
    EXPECT_EQ(keys, (Keys{ch('2')}));
}

TEST(KeyDecoder, RandomStreamsDecodeTheSameHoweverTheyAreSplit) {
    // Bytes that sequences are made of, so that most streams hold sequences and pieces of them.
    constexpr std::string_view alphabet = "\x1b\x1b\x1b[[O;;0123456789~$^@ABCDHFPZadu<M\x7f\x08\r\xc3\xa9\xe2\x94\x80";
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::string stream;
        const std::size_t length = random() % 24;
        for (std::size_t index = 0; index < length; ++index) {
            stream += random() % 8 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
        }
        SCOPED_TRACE(::testing::PrintToString(stream));
        const Keys whole = decodeSplit(stream, stream.size());
        const std::size_t first = stream.empty() ? 0 : random() % (stream.size() + 1);
        const std::size_t second = first + (stream.size() == first ? 0 : random() % (stream.size() - first + 1));
        KeyDecoder decoder;
        Keys pieces;
        decodeBytes(decoder, std::string_view(stream).substr(0, first), 1000, pieces);
        EXPECT_LE(decoder.pending.size(), 48u);
        decodeBytes(decoder, std::string_view(stream).substr(first, second - first), 1001, pieces);
        decodeBytes(decoder, std::string_view(stream).substr(second), 1002, pieces);
        decodeIdle(decoder, 1002 + escapeTimeoutMs, pieces);
        EXPECT_FALSE(decoderPending(decoder));
        EXPECT_EQ(pieces, whole);
        // The break code stands for Ctrl+Break alone, which no terminal sends.
        for (const KeyStroke& key : whole) EXPECT_NE(key, (KeyStroke{0, keyCode::ctrlBreak}));
    }
}

}  // namespace
