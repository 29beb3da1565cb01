#include "keys/key_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "keys/key_codes.hpp"
#include "support/key_decoding.hpp"

namespace {

struct SequenceCase {
    std::string_view bytes;
    Keys keys;
};

// What the terminals send, and what each must become.
const std::vector<SequenceCase>& sequenceCases() {
    static const std::vector<SequenceCase> cases{
        // Bytes that are keys of their own (erase byte 127, the usual one).
        {"a", {typedKey('a')}},
        {"\r", {typedKey(13)}},
        {"\n", {typedKey(13)}},  // the line feed: alacritty's and tmux's keypad Enter
        {"\t", {typedKey(9)}},
        {"\x03", {typedKey(3)}},
        {"\x1a", {typedKey(26)}},
        {std::string_view("\0", 1), {extendedKey(keyCode::ctrl2)}},
        {"\x7f", {typedKey(8)}},                      // the erase byte is Backspace
        {"\x08", {typedKey(8)}},                      // Ctrl+H
        {"\x1c\x1d\x1e\x1f", {typedKey(28), typedKey(29), typedKey(30), typedKey(31)}},
        {"\x1b", {typedKey(27)}},  // a lone Escape, once its time has run out

        // xterm, GNOME Terminal, kitty, tmux: cursor keys in both cursor modes.
        {"\x1b[A", {extendedKey(keyCode::up)}},
        {"\x1b[B", {extendedKey(keyCode::down)}},
        {"\x1b[C", {extendedKey(keyCode::right)}},
        {"\x1b[D", {extendedKey(keyCode::left)}},
        {"\x1b[H", {extendedKey(keyCode::home)}},
        {"\x1b[F", {extendedKey(keyCode::end)}},
        {"\x1bOA", {extendedKey(keyCode::up)}},
        {"\x1bOB", {extendedKey(keyCode::down)}},
        {"\x1bOC", {extendedKey(keyCode::right)}},
        {"\x1bOD", {extendedKey(keyCode::left)}},
        {"\x1bOH", {extendedKey(keyCode::home)}},
        {"\x1bOF", {extendedKey(keyCode::end)}},
        {"\x1b[E", {extendedKey(keyCode::keypadMiddle)}},  // the keypad's middle key: outside readKey's table
        {"\x1bOE", {extendedKey(keyCode::keypadMiddle)}},
        // VT220 editing keys: xterm, screen, tmux, the Linux console.
        {"\x1b[1~", {extendedKey(keyCode::home)}},
        {"\x1b[2~", {extendedKey(keyCode::insert)}},
        {"\x1b[3~", {extendedKey(keyCode::del)}},
        {"\x1b[4~", {extendedKey(keyCode::end)}},
        {"\x1b[5~", {extendedKey(keyCode::pageUp)}},
        {"\x1b[6~", {extendedKey(keyCode::pageDown)}},
        // rxvt's Home and End.
        {"\x1b[7~", {extendedKey(keyCode::home)}},
        {"\x1b[8~", {extendedKey(keyCode::end)}},
        // Function keys: VT100 PF1-PF4, VT220 F1-F12.
        {"\x1bOP", {extendedKey(keyCode::f1)}},
        {"\x1bOQ", {extendedKey(keyCode::f2)}},
        {"\x1bOR", {extendedKey(keyCode::f3)}},
        {"\x1bOS", {extendedKey(keyCode::f4)}},
        {"\x1b[11~", {extendedKey(keyCode::f1)}},
        {"\x1b[12~", {extendedKey(keyCode::f2)}},
        {"\x1b[13~", {extendedKey(keyCode::f3)}},
        {"\x1b[14~", {extendedKey(keyCode::f4)}},
        {"\x1b[15~", {extendedKey(keyCode::f5)}},
        {"\x1b[17~", {extendedKey(keyCode::f6)}},
        {"\x1b[18~", {extendedKey(keyCode::f7)}},
        {"\x1b[19~", {extendedKey(keyCode::f8)}},
        {"\x1b[20~", {extendedKey(keyCode::f9)}},
        {"\x1b[21~", {extendedKey(keyCode::f10)}},
        {"\x1b[23~", {extendedKey(keyCode::f11)}},
        {"\x1b[24~", {extendedKey(keyCode::f12)}},
        // The Linux console: F1-F5, the keypad's middle key.
        {"\x1b[[A", {extendedKey(keyCode::f1)}},
        {"\x1b[[B", {extendedKey(keyCode::f2)}},
        {"\x1b[[C", {extendedKey(keyCode::f3)}},
        {"\x1b[[D", {extendedKey(keyCode::f4)}},
        {"\x1b[[E", {extendedKey(keyCode::f5)}},
        {"\x1b[G", {extendedKey(keyCode::keypadMiddle)}},
        // rxvt and the Linux console: F13-F20 are Shift+F3 to Shift+F10.
        {"\x1b[25~", {extendedKey(keyCode::shiftF3)}},
        {"\x1b[26~", {extendedKey(keyCode::shiftF4)}},
        {"\x1b[28~", {extendedKey(keyCode::shiftF5)}},
        {"\x1b[29~", {extendedKey(keyCode::shiftF6)}},
        {"\x1b[31~", {extendedKey(keyCode::shiftF7)}},
        {"\x1b[32~", {extendedKey(keyCode::shiftF8)}},
        {"\x1b[33~", {extendedKey(keyCode::shiftF9)}},
        {"\x1b[34~", {extendedKey(keyCode::shiftF10)}},

        // xterm's modifier parameter: 2 Shift, 3 Alt, 5 Ctrl, and the combinations.
        {"\x1b[1;5D", {extendedKey(keyCode::ctrlLeft)}},
        {"\x1b[1;5C", {extendedKey(keyCode::ctrlRight)}},
        {"\x1b[1;5F", {extendedKey(keyCode::ctrlEnd)}},
        {"\x1b[6;5~", {extendedKey(keyCode::ctrlPageDown)}},
        {"\x1b[1;5H", {extendedKey(keyCode::ctrlHome)}},
        {"\x1b[5;5~", {extendedKey(keyCode::ctrlPageUp)}},
        {"\x1b[1;5A", {extendedKey(keyCode::ctrlUp)}},  // outside readKey's table
        {"\x1b[1;5B", {extendedKey(keyCode::ctrlDown)}},
        {"\x1b[2;5~", {extendedKey(keyCode::ctrlInsert)}},
        {"\x1b[3;5~", {extendedKey(keyCode::ctrlDel)}},
        {"\x1b[1;3A", {extendedKey(keyCode::altUp)}},
        {"\x1b[1;3B", {extendedKey(keyCode::altDown)}},
        {"\x1b[1;3D", {extendedKey(keyCode::altLeft)}},
        {"\x1b[1;3C", {extendedKey(keyCode::altRight)}},
        {"\x1b[1;3H", {extendedKey(keyCode::altHome)}},
        {"\x1b[1;3F", {extendedKey(keyCode::altEnd)}},
        {"\x1b[5;3~", {extendedKey(keyCode::altPageUp)}},
        {"\x1b[6;3~", {extendedKey(keyCode::altPageDown)}},
        {"\x1b[2;3~", {extendedKey(keyCode::altInsert)}},
        {"\x1b[3;3~", {extendedKey(keyCode::altDel)}},
        {"\x1b[1;2A", {extendedKey(keyCode::up)}},   // Shift with a cursor key is that key
        {"\x1b[3;2~", {extendedKey(keyCode::del)}},
        {"\x1b[1;6D", {extendedKey(keyCode::ctrlLeft)}},  // Ctrl+Shift: Ctrl
        {"\x1b[1;7D", {extendedKey(keyCode::altLeft)}},  // Ctrl+Alt: Alt
        {"\x1b[1;4D", {extendedKey(keyCode::altLeft)}},  // Shift+Alt: Alt
        {"\x1b[1;9A", {extendedKey(keyCode::altUp)}},  // Meta: as Alt
        {"\x1b[1;5E", {extendedKey(keyCode::ctrlKeypadMiddle)}},  // Ctrl with the keypad's middle key
        {"\x1b[1;2P", {extendedKey(keyCode::shiftF1)}},
        {"\x1b[1;2Q", {extendedKey(keyCode::shiftF2)}},
        {"\x1b[1;2R", {extendedKey(keyCode::shiftF3)}},
        {"\x1b[1;2S", {extendedKey(keyCode::shiftF4)}},
        {"\x1b[15;2~", {extendedKey(keyCode::shiftF5)}},
        {"\x1b[21;2~", {extendedKey(keyCode::shiftF10)}},
        {"\x1b[1;5P", {extendedKey(keyCode::ctrlF1)}},
        {"\x1b[21;5~", {extendedKey(keyCode::ctrlF10)}},
        {"\x1b[1;3P", {extendedKey(keyCode::altF1)}},
        {"\x1b[21;3~", {extendedKey(keyCode::altF10)}},
        {"\x1b[23;2~", {extendedKey(keyCode::shiftF11)}},
        {"\x1b[24;2~", {extendedKey(keyCode::shiftF12)}},
        {"\x1b[23;5~", {extendedKey(keyCode::ctrlF11)}},
        {"\x1b[24;5~", {extendedKey(keyCode::ctrlF12)}},
        {"\x1b[23;3~", {extendedKey(keyCode::altF11)}},
        {"\x1b[24;3~", {extendedKey(keyCode::altF12)}},
        // Older xterm, konsole: the modifier alone, or after ESC O.
        {"\x1b[5D", {extendedKey(keyCode::ctrlLeft)}},
        {"\x1bO5D", {extendedKey(keyCode::ctrlLeft)}},
        {"\x1bO2P", {extendedKey(keyCode::shiftF1)}},
        {"\x1bO1;2P", {extendedKey(keyCode::shiftF1)}},
        // Back-tab.
        {"\x1b[Z", {extendedKey(keyCode::shiftTab)}},

        // rxvt: $ Shift, ^ Ctrl, @ Ctrl+Shift; lower-case letters for modified cursor keys.
        {"\x1b[a", {extendedKey(keyCode::up)}},
        {"\x1b[b", {extendedKey(keyCode::down)}},
        {"\x1b[c", {extendedKey(keyCode::right)}},
        {"\x1b[d", {extendedKey(keyCode::left)}},
        {"\x1bOa", {extendedKey(keyCode::ctrlUp)}},
        {"\x1bOb", {extendedKey(keyCode::ctrlDown)}},
        {"\x1bOc", {extendedKey(keyCode::ctrlRight)}},
        {"\x1bOd", {extendedKey(keyCode::ctrlLeft)}},
        {"\x1b[2$", {extendedKey(keyCode::insert)}},
        {"\x1b[3$", {extendedKey(keyCode::del)}},
        {"\x1b[7$", {extendedKey(keyCode::home)}},
        {"\x1b[2^", {extendedKey(keyCode::ctrlInsert)}},
        {"\x1b[3^", {extendedKey(keyCode::ctrlDel)}},
        {"\x1b[5^", {extendedKey(keyCode::ctrlPageUp)}},
        {"\x1b[6^", {extendedKey(keyCode::ctrlPageDown)}},
        {"\x1b[7^", {extendedKey(keyCode::ctrlHome)}},
        {"\x1b[8^", {extendedKey(keyCode::ctrlEnd)}},
        {"\x1b[2@", {extendedKey(keyCode::ctrlInsert)}},
        {"\x1b[11^", {extendedKey(keyCode::ctrlF1)}},
        {"\x1b[21^", {extendedKey(keyCode::ctrlF10)}},
        {"\x1b[23^", {extendedKey(keyCode::ctrlF11)}},
        {"\x1b[24^", {extendedKey(keyCode::ctrlF12)}},
        {"\x1b[23$", {extendedKey(keyCode::shiftF11)}},
        {"\x1b[24$", {extendedKey(keyCode::shiftF12)}},
        {"\x1b[25^", {extendedKey(keyCode::ctrlF3)}},
        {"\x1b[24@", {extendedKey(keyCode::ctrlF12)}},
        // rxvt (and xterm without modifier forms): ESC before a key's sequence is Alt.
        {"\x1b\x1b[A", {extendedKey(keyCode::altUp)}},
        {"\x1b\x1bOd", {extendedKey(keyCode::altLeft)}},
        {"\x1b\x1b[11~", {extendedKey(keyCode::altF1)}},
        {"\x1b\x1b[[A", {extendedKey(keyCode::altF1)}},
        {"\x1b\x1bOP", {extendedKey(keyCode::altF1)}},

        // st's own editing sequences, matched whole: with other parameters they are no key.
        {"\x1b[P", {extendedKey(keyCode::del)}},          // Delete, not F1
        {"\x1b[1P", {extendedKey(keyCode::f1)}},          // with a parameter, F1 again
        {"\x1b[2K", {extendedKey(keyCode::del)}},         // Shift+Delete
        {"\x1b[M", {extendedKey(keyCode::ctrlDel)}},      // Ctrl+Delete
        {"\x1b[M123", {extendedKey(keyCode::ctrlDel), typedKey('1'), typedKey('2'), typedKey('3')}},  // and what is typed after it
        {"\x1b[4h", {extendedKey(keyCode::insert)}},      // Insert
        {"\x1b[4l", {extendedKey(keyCode::insert)}},      // Shift+Insert
        {"\x1b[L", {extendedKey(keyCode::ctrlInsert)}},   // Ctrl+Insert
        {"\x1b[2J", {extendedKey(keyCode::home)}},        // Shift+Home
        {"\x1b[K", {extendedKey(keyCode::end)}},          // Shift+End
        {"\x1b[J", {extendedKey(keyCode::ctrlEnd)}},      // Ctrl+End
        {"\x1b[3J\x1b[1K\x1b[5h", {}},

        // xterm's modifyOtherKeys and the kitty / fixterms form for typing keys.
        {"\x1b[27;5;9~", {extendedKey(keyCode::ctrlTab)}},
        {"\x1b[27;2;9~", {extendedKey(keyCode::shiftTab)}},
        {"\x1b[27;3;13~", {extendedKey(keyCode::altEnter)}},
        {"\x1b[27;5;13~", {typedKey(10)}},    // Ctrl+Enter is Ctrl+J
        {"\x1b[27;5;97~", {typedKey(1)}},
        {"\x1b[97;5u", {typedKey(1)}},
        {"\x1b[97;3u", {extendedKey(keyCode::altA)}},
        {"\x1b[97:65;3u", {extendedKey(keyCode::altA)}},   // kitty's shifted-key sub-field
        {"\x1b[127;5u", {typedKey(127)}},     // Ctrl+Backspace
        {"\x1b[127u", {typedKey(8)}},
        {"\x1b[13u", {typedKey(13)}},
        {"\x1b[27u", {typedKey(27)}},
        {"\x1b[27;3u", {extendedKey(keyCode::altEscape)}},
        {"\x1b[50;5u", {extendedKey(keyCode::ctrl2)}},
        {"\x1b[233u", {typedKey(130)}},       // e acute
        {"\x1b[57399u", {}},            // kitty's own keypad key: nothing

        // ESC and a typing key: Alt (the PC's Alt codes; letters either case).
        {"\x1bq", {extendedKey(keyCode::altQ)}},
        {"\x1bp", {extendedKey(keyCode::altP)}},
        {"\x1b" "a", {extendedKey(keyCode::altA)}},
        {"\x1bl", {extendedKey(keyCode::altL)}},
        {"\x1bz", {extendedKey(keyCode::altZ)}},
        {"\x1bm", {extendedKey(keyCode::altM)}},
        {"\x1bx", {extendedKey(keyCode::altX)}},
        {"\x1bX", {extendedKey(keyCode::altX)}},
        {"\x1b" "1", {extendedKey(keyCode::alt1)}},
        {"\x1b" "9", {extendedKey(keyCode::alt9)}},
        {"\x1b" "0", {extendedKey(keyCode::alt0)}},
        {"\x1b-", {extendedKey(keyCode::altMinus)}},
        {"\x1b=", {extendedKey(keyCode::altEquals)}},
        {"\x1b!", {extendedKey(keyCode::alt1)}},  // Alt+Shift+1
        {"\x1b+", {extendedKey(keyCode::altEquals)}},
        {"\x1b\r", {extendedKey(keyCode::altEnter)}},
        {"\x1b\n", {extendedKey(keyCode::altEnter)}},    // Alt with the line feed: Alt+Enter too
        {"\x1b\x7f", {extendedKey(keyCode::altBackspace)}},
        {"\x1b\t", {extendedKey(keyCode::altTab)}},
        {"\x1b\x01", {extendedKey(keyCode::altA)}},  // Ctrl+Alt+A: Alt wins, as on the PC
        {"\x1b ", {typedKey(' ')}},     // the PC's Alt+Space types a blank
        {"\x1b[", {extendedKey(keyCode::altLeftBracket)}},     // Alt+[ once the time has run out
        {"\x1bO", {extendedKey(keyCode::altO)}},     // Alt+O likewise
        {"\x1bOa\x1bO", {extendedKey(keyCode::ctrlUp), extendedKey(keyCode::altO)}},
        // Escapes.
        {"\x1b\x1b", {typedKey(27), typedKey(27)}},
        {"\x1b\x1b\x1b", {typedKey(27), typedKey(27), typedKey(27)}},
        {"\x1b\x1b" "a", {typedKey(27), extendedKey(keyCode::altA)}},
        {"\x1b\xc3\xa9", {typedKey(27), typedKey(130)}},  // Escape, then a key without an Alt code
        {"\x1b[A\x1b", {extendedKey(keyCode::up), typedKey(27)}},

        // UTF-8: characters of code page 437 are typed as that code, others dropped.
        {"\xc3\xa9", {typedKey(130)}},
        {"\xe2\x94\x80", {typedKey(196)}},
        {"\xe2\x96\x88", {typedKey(219)}},
        {"\xc2\xa0", {typedKey(255)}},
        {"\xce\xb2", {typedKey(225)}},       // Greek beta as sharp s
        {"\xe2\x98\xba", {}},          // its CP437 place is a control byte
        {"\xe4\xb8\xad", {}},
        {"\xf0\x9f\x8e\xb2", {}},
        {"\xc3x", {typedKey('x')}},          // cut short: the lead byte goes, x stays
        {"\xff" "a", {typedKey('a')}},
        {"\xc0\xaf", {}},              // overlong
        {"\xed\xa0\x80", {}},          // a surrogate
        {"\xe2\x94", {}},              // unfinished when the time runs out

        // Sequences that are not keys: consumed whole and dropped, what follows typed.
        {"\x1b[99~a", {typedKey('a')}},
        {"\x1b[1;5Xb", {typedKey('b')}},
        {"\x1bOzc", {typedKey('c')}},
        {"\x1b[1;99Ad", {typedKey('d')}},    // no such modifier
        {"\x1b[I\x1b[O", {}},          // focus in and out
        {"\x1b[<0;12;5M\x1b[<0;12;5m", {}},  // SGR mouse
        {"\x1b[?1;2c", {}},            // a device-attributes reply
        {"\x1b[12;40R", {}},           // a cursor-position reply
        {"\x1b[1 qf", {typedKey('f')}},      // an intermediate byte
        {"\x1b[200~hi\x1b[201~", {typedKey('h'), typedKey('i')}},  // a bracketed paste is typed
        {"\x1b[[Zg", {typedKey('g')}},
        {"\x1b[1;5", {}},              // unfinished when the time runs out
        {"\x1b[1;\x01", {typedKey(1)}},      // cut short by a control byte, which stays
        {"\x1b[1\x1b[A", {extendedKey(keyCode::up)}},   // cut short by the next sequence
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
    EXPECT_EQ(keys, Keys{typedKey(27)});
    EXPECT_FALSE(decoderPending(decoder));
    EXPECT_EQ(decoderDeadlineMs(decoder), std::numeric_limits<std::int64_t>::max());

    // Decided, it stays Escape: a later x is only x.
    decodeBytes(decoder, "x", 1051, keys);
    EXPECT_EQ(keys, (Keys{typedKey(27), typedKey('x')}));
}

TEST(KeyDecoder, EscapeThenKeyWithinTheTimeoutIsAlt) {
    KeyDecoder decoder;
    Keys keys;
    decodeBytes(decoder, "\x1b", 1000, keys);
    decodeIdle(decoder, 1049, keys);
    decodeBytes(decoder, "x", 1049, keys);
    EXPECT_EQ(keys, Keys{extendedKey(keyCode::altX)});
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
    EXPECT_EQ(keys, Keys{extendedKey(keyCode::ctrlLeft)});
}

TEST(KeyDecoder, OnlyIdleTimesOut) {
    // The caller may read late; bytes that were already waiting still finish the sequence.
    KeyDecoder decoder;
    Keys keys;
    decodeBytes(decoder, "\x1b[", 1000, keys);
    decodeBytes(decoder, "A", 1500, keys);
    EXPECT_EQ(keys, Keys{extendedKey(keyCode::up)});
}

TEST(KeyDecoder, UnfinishedSequenceAtTimeoutIsDroppedNotTyped) {
    KeyDecoder decoder;
    Keys keys;
    decodeBytes(decoder, "\x1b[1;5", 1000, keys);
    decodeIdle(decoder, 1050, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_FALSE(decoderPending(decoder));
    decodeBytes(decoder, "D", 1100, keys);
    EXPECT_EQ(keys, Keys{typedKey('D')});
}

TEST(KeyDecoder, EraseByteDecidesWhichByteIsBackspace) {
    struct Row {
        std::uint8_t eraseByte;
        std::string_view bytes;
        Keys keys;
    };
    const Row rows[] = {
        {127, "\x7f", {typedKey(8)}},
        {127, "\x08", {typedKey(8)}},
        {127, "\x1b\x7f", {extendedKey(keyCode::altBackspace)}},
        {127, "\x1b\x08", {extendedKey(keyCode::altH)}},  // Alt+Ctrl+H
        {8, "\x08", {typedKey(8)}},
        {8, "\x7f", {typedKey(127)}},  // Ctrl+Backspace
        {8, "\x1b\x08", {extendedKey(keyCode::altBackspace)}},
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
    EXPECT_EQ(decodeSplit("\x82\xe9\xff", 3, decoder), (Keys{typedKey(0x82), typedKey(0xe9), typedKey(0xff)}));
    EXPECT_EQ(decodeSplit("\x1b\xe9", 1, decoder), (Keys{typedKey(27), typedKey(0xe9)}));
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
        EXPECT_EQ(keys, (Keys{typedKey('x')}));
    }
    KeyDecoder decoder;
    Keys keys;
    decodeBytes(decoder, "\x1b[" + std::string(100, '1'), 1000, keys);
    decodeIdle(decoder, 1000 + escapeTimeoutMs, keys);
    EXPECT_FALSE(decoderPending(decoder));
    decodeBytes(decoder, "2", 2000, keys);
    EXPECT_EQ(keys, (Keys{typedKey('2')}));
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
