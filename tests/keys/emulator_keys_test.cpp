// The key decoder against what real terminal emulators send: the recordings that
// tools/record-keys made of each emulator, key by key, in emulator_keys.txt.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "keys/key_codes.hpp"
#include "keys/key_decoder.hpp"
#include "support/key_decoding.hpp"

namespace {

// Reads a text file of recordings into setups, one for each "setup" line, and holds each setup
// against a single table of expected keys. The first test proves the data complete: no unreadable
// line, and every key of the table exactly once in each setup. The second decodes the bytes of
// each key, whole and split in two, and compares the result with the table. A key with a mark may
// miss its expected key, but then the bytes must bear out the mark. Each test reads the file anew,
// so they share no state but the constant table.
const std::string recordingsPath = RTK_EMULATOR_KEYS;

// The key each recorded key must give: the PC's, from its key table. One departure: Ctrl+J
// gives Enter, since the decoder reads every line feed from a terminal as Enter.
const std::map<std::string, KeyStroke, std::less<>>& expectedKeys() {
    // Built once, on the first call, and returned by reference. The second test depends on that:
    // it compares an iterator from one call with end() from another, which is valid only because
    // both come from the same map.
    static const std::map<std::string, KeyStroke, std::less<>> keys{
        {"A", typedKey('a')}, {"Shift+A", typedKey('A')}, {"1", typedKey('1')}, {"2", typedKey('2')}, {"Space", typedKey(' ')},
        {"Enter", typedKey(13)}, {"Tab", typedKey(9)}, {"Backspace", typedKey(8)}, {"Escape", typedKey(27)},
        {"Up", extendedKey(keyCode::up)}, {"Down", extendedKey(keyCode::down)}, {"Left", extendedKey(keyCode::left)}, {"Right", extendedKey(keyCode::right)},
        {"Home", extendedKey(keyCode::home)}, {"End", extendedKey(keyCode::end)}, {"PgUp", extendedKey(keyCode::pageUp)}, {"PgDn", extendedKey(keyCode::pageDown)},
        {"Ins", extendedKey(keyCode::insert)}, {"Del", extendedKey(keyCode::del)},
        // The keypad with NumLock off; its middle key has a code of its own.
        {"KP_Home", extendedKey(keyCode::home)}, {"KP_Up", extendedKey(keyCode::up)}, {"KP_PgUp", extendedKey(keyCode::pageUp)}, {"KP_Left", extendedKey(keyCode::left)},
        {"KP_5", extendedKey(keyCode::keypadMiddle)}, {"KP_Right", extendedKey(keyCode::right)}, {"KP_End", extendedKey(keyCode::end)}, {"KP_Down", extendedKey(keyCode::down)},
        {"KP_PgDn", extendedKey(keyCode::pageDown)}, {"KP_Ins", extendedKey(keyCode::insert)}, {"KP_Del", extendedKey(keyCode::del)},
        {"KP_/", typedKey('/')}, {"KP_*", typedKey('*')}, {"KP_-", typedKey('-')}, {"KP_+", typedKey('+')}, {"KP_Enter", typedKey(13)},
        // F1-F12, then with Shift, Ctrl and Alt.
        {"F1", extendedKey(keyCode::f1)},   {"Shift+F1", extendedKey(keyCode::shiftF1)},  {"Ctrl+F1", extendedKey(keyCode::ctrlF1)},   {"Alt+F1", extendedKey(keyCode::altF1)},
        {"F2", extendedKey(keyCode::f2)},   {"Shift+F2", extendedKey(keyCode::shiftF2)},  {"Ctrl+F2", extendedKey(keyCode::ctrlF2)},   {"Alt+F2", extendedKey(keyCode::altF2)},
        {"F3", extendedKey(keyCode::f3)},   {"Shift+F3", extendedKey(keyCode::shiftF3)},  {"Ctrl+F3", extendedKey(keyCode::ctrlF3)},   {"Alt+F3", extendedKey(keyCode::altF3)},
        {"F4", extendedKey(keyCode::f4)},   {"Shift+F4", extendedKey(keyCode::shiftF4)},  {"Ctrl+F4", extendedKey(keyCode::ctrlF4)},   {"Alt+F4", extendedKey(keyCode::altF4)},
        {"F5", extendedKey(keyCode::f5)},   {"Shift+F5", extendedKey(keyCode::shiftF5)},  {"Ctrl+F5", extendedKey(keyCode::ctrlF5)},   {"Alt+F5", extendedKey(keyCode::altF5)},
        {"F6", extendedKey(keyCode::f6)},   {"Shift+F6", extendedKey(keyCode::shiftF6)},  {"Ctrl+F6", extendedKey(keyCode::ctrlF6)},   {"Alt+F6", extendedKey(keyCode::altF6)},
        {"F7", extendedKey(keyCode::f7)},   {"Shift+F7", extendedKey(keyCode::shiftF7)},  {"Ctrl+F7", extendedKey(keyCode::ctrlF7)},  {"Alt+F7", extendedKey(keyCode::altF7)},
        {"F8", extendedKey(keyCode::f8)},   {"Shift+F8", extendedKey(keyCode::shiftF8)},  {"Ctrl+F8", extendedKey(keyCode::ctrlF8)},  {"Alt+F8", extendedKey(keyCode::altF8)},
        {"F9", extendedKey(keyCode::f9)},   {"Shift+F9", extendedKey(keyCode::shiftF9)},  {"Ctrl+F9", extendedKey(keyCode::ctrlF9)},  {"Alt+F9", extendedKey(keyCode::altF9)},
        {"F10", extendedKey(keyCode::f10)},  {"Shift+F10", extendedKey(keyCode::shiftF10)}, {"Ctrl+F10", extendedKey(keyCode::ctrlF10)}, {"Alt+F10", extendedKey(keyCode::altF10)},
        {"F11", extendedKey(keyCode::f11)}, {"Shift+F11", extendedKey(keyCode::shiftF11)}, {"Ctrl+F11", extendedKey(keyCode::ctrlF11)}, {"Alt+F11", extendedKey(keyCode::altF11)},
        {"F12", extendedKey(keyCode::f12)}, {"Shift+F12", extendedKey(keyCode::shiftF12)}, {"Ctrl+F12", extendedKey(keyCode::ctrlF12)}, {"Alt+F12", extendedKey(keyCode::altF12)},
        // Shift with an editing key is that key.
        {"Shift+Tab", extendedKey(keyCode::shiftTab)}, {"Shift+Home", extendedKey(keyCode::home)}, {"Shift+End", extendedKey(keyCode::end)}, {"Shift+Del", extendedKey(keyCode::del)},
        {"Ctrl+Left", extendedKey(keyCode::ctrlLeft)}, {"Ctrl+Right", extendedKey(keyCode::ctrlRight)}, {"Ctrl+Home", extendedKey(keyCode::ctrlHome)}, {"Ctrl+End", extendedKey(keyCode::ctrlEnd)},
        {"Ctrl+PgUp", extendedKey(keyCode::ctrlPageUp)}, {"Ctrl+PgDn", extendedKey(keyCode::ctrlPageDown)}, {"Ctrl+Ins", extendedKey(keyCode::ctrlInsert)}, {"Ctrl+Del", extendedKey(keyCode::ctrlDel)},
        {"Ctrl+C", typedKey(3)}, {"Ctrl+H", typedKey(8)}, {"Ctrl+J", typedKey(13)}, {"Ctrl+2", extendedKey(keyCode::ctrl2)}, {"Ctrl+Enter", typedKey(10)},
        {"Ctrl+Backspace", typedKey(127)}, {"Alt+Enter", extendedKey(keyCode::altEnter)}, {"Alt+Backspace", extendedKey(keyCode::altBackspace)},
        {"Alt+A", extendedKey(keyCode::altA)}, {"Alt+B", extendedKey(keyCode::altB)}, {"Alt+C", extendedKey(keyCode::altC)}, {"Alt+D", extendedKey(keyCode::altD)}, {"Alt+E", extendedKey(keyCode::altE)},
        {"Alt+F", extendedKey(keyCode::altF)}, {"Alt+G", extendedKey(keyCode::altG)}, {"Alt+H", extendedKey(keyCode::altH)}, {"Alt+I", extendedKey(keyCode::altI)}, {"Alt+J", extendedKey(keyCode::altJ)},
        {"Alt+K", extendedKey(keyCode::altK)}, {"Alt+L", extendedKey(keyCode::altL)}, {"Alt+M", extendedKey(keyCode::altM)}, {"Alt+N", extendedKey(keyCode::altN)}, {"Alt+O", extendedKey(keyCode::altO)},
        {"Alt+P", extendedKey(keyCode::altP)}, {"Alt+Q", extendedKey(keyCode::altQ)}, {"Alt+R", extendedKey(keyCode::altR)}, {"Alt+S", extendedKey(keyCode::altS)}, {"Alt+T", extendedKey(keyCode::altT)},
        {"Alt+U", extendedKey(keyCode::altU)}, {"Alt+V", extendedKey(keyCode::altV)}, {"Alt+W", extendedKey(keyCode::altW)}, {"Alt+X", extendedKey(keyCode::altX)}, {"Alt+Y", extendedKey(keyCode::altY)},
        {"Alt+Z", extendedKey(keyCode::altZ)},
        {"Alt+1", extendedKey(keyCode::alt1)}, {"Alt+2", extendedKey(keyCode::alt2)}, {"Alt+3", extendedKey(keyCode::alt3)}, {"Alt+4", extendedKey(keyCode::alt4)}, {"Alt+5", extendedKey(keyCode::alt5)},
        {"Alt+6", extendedKey(keyCode::alt6)}, {"Alt+7", extendedKey(keyCode::alt7)}, {"Alt+8", extendedKey(keyCode::alt8)}, {"Alt+9", extendedKey(keyCode::alt9)}, {"Alt+0", extendedKey(keyCode::alt0)},
        {"Alt+-", extendedKey(keyCode::altMinus)}, {"Alt+=", extendedKey(keyCode::altEquals)},
    };
    return keys;
}

// One key line of the recordings: name, hex bytes, then optionally a mark and the key that the
// mark refers to.
struct RecordedKey {
    std::string name;
    // The raw bytes, already turned from hex. They are empty when the line has "-", for a key that
    // sends nothing.
    std::string bytes;
    std::string mark;    // empty, none, same or eighth-bit
    std::string sameAs;  // with same: the key named earlier that sent these bytes
    // Counted from 1. It places failures in the file, and it gives the order by which "same" may
    // only point backwards.
    int line = 0;
};

// All that follows one "setup" line, up to the next. A term or version that the file leaves out
// stays empty, which the first test reports.
struct EmulatorSetup {
    std::string name;
    std::string term;
    std::string version;
    std::vector<RecordedKey> keys;
};

// What could be read and what could not, side by side, so that one bad line does not hide the
// others.
struct Recordings {
    std::vector<EmulatorSetup> setups;
    std::vector<std::string> errors;  // lines that could not be read
};

// Turns pairs of hex digits into bytes: "1b5b41" gives ESC [ A. A lone "-" is the valid way to
// write no bytes, while an empty string means the column is missing and fails. After a failure,
// bytes holds the pairs before the bad one.
bool bytesOfHex(std::string_view hex, std::string& bytes) {
    bytes.clear();
    if (hex == "-") return true;
    if (hex.empty() || hex.size() % 2 != 0) return false;
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        unsigned value = 0;
        const char* const end = hex.data() + at + 2;
        // Checking where the parse stopped is enough: in "4g" it stops after the 4, short of end,
        // and two hex digits can't exceed 0xff, so overflow is impossible.
        if (const auto result = std::from_chars(hex.data() + at, end, value, 16); result.ptr != end) return false;
        bytes += static_cast<char>(value);
    }
    return true;
}

// Reads line by line and goes on after an error, so that a single run lists every bad line. Key
// lines belong to the latest setup, so the order of lines in the file matters.
Recordings readRecordings() {
    Recordings recordings;
    std::ifstream file(recordingsPath);
    if (!file) {
        recordings.errors.push_back("cannot open " + recordingsPath);
        return recordings;
    }
    std::string text;
    int number = 0;
    while (std::getline(file, text)) {
        // Counted before blank lines and comments are skipped, so the number matches the one an
        // editor shows.
        ++number;
        if (text.empty() || text[0] == '#') continue;
        std::istringstream line(text);
        std::string first;
        line >> first;
        const auto complain = [&](const std::string& why) {
            recordings.errors.push_back("line " + std::to_string(number) + ": " + why + ": " + text);
        };
        if (first == "setup") {
            recordings.setups.emplace_back();
            line >> recordings.setups.back().name;
            continue;
        }
        // Without this check a key or term line at the top of the file would reach back() on an
        // empty vector, which is undefined.
        if (recordings.setups.empty()) {
            complain("before the first setup");
            continue;
        }
        EmulatorSetup& setup = recordings.setups.back();
        // "setup", "term" and "version" are taken as directives before anything else, so no key
        // can have one of these names.
        if (first == "term") {
            line >> setup.term;
        } else if (first == "version") {
            // The version is the rest of the line, blanks included, unlike the single words read
            // elsewhere. Skipping the leading blanks first keeps them out of the text.
            std::getline(line >> std::ws, setup.version);
        } else {
            RecordedKey key{first, {}, {}, {}, number};
            std::string hex;
            // Fields missing at the end of the line stay empty, and that is how a key without a
            // mark gets its empty mark.
            line >> hex >> key.mark >> key.sameAs;
            // The key is stored even when its hex is bad, so the first test reports the bad line
            // without also calling the key not recorded.
            if (!bytesOfHex(hex, key.bytes)) complain("not hex");
            setup.keys.push_back(key);
        }
    }
    return recordings;
}

// Exact match on the name; the first one wins if a name occurs twice. The pointer leads into
// setup.keys and lasts only while that vector is unchanged. Null means the setup has no such key.
const RecordedKey* findKey(const EmulatorSetup& setup, std::string_view name) {
    for (const RecordedKey& key : setup.keys) {
        if (key.name == name) return &key;
    }
    return nullptr;
}

std::string hexOf(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xc3 would be negative and index outside digits. As
        // unsigned it gives 12 and 3, so "c3".
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex.empty() ? "nothing" : hex;
}

// What xterm sends for Alt with a typing key by default: that key's character with the
// eighth bit set, as UTF-8. The character is the one of the key named after Alt+ (A types
// a), or the byte the named key sends (Enter, Backspace) in this setup.
bool isEighthBitForm(const EmulatorSetup& setup, const RecordedKey& key) {
    const std::string_view base = std::string_view(key.name).substr(4);
    if (!key.name.starts_with("Alt+") || base.empty()) return false;
    unsigned character = 0;
    if (base.size() == 1) {
        character = static_cast<unsigned>(std::tolower(static_cast<unsigned char>(base[0])));
    } else {
        // Looked up in the same setup, because emulators may differ in the byte they send for the
        // plain key.
        const RecordedKey* plain = findKey(setup, base);
        if (plain == nullptr || plain->bytes.size() != 1) return false;
        character = static_cast<unsigned char>(plain->bytes[0]);
    }
    // Such a character has the eighth bit already, so there is no separate form to compare with.
    // It also keeps high within 0x80 to 0xff, which two UTF-8 bytes can hold.
    if (character >= 0x80) return false;
    // Alt+A: 0x61 becomes 0xe1, whose top two bits give 0xc3 and low six bits 0xa1, so the bytes
    // must be c3 a1. Alt+Enter, where Enter sends 0d, becomes 0x8d and so c2 8d.
    const unsigned high = character | 0x80u;
    const std::string utf8{static_cast<char>(0xC0u | (high >> 6)), static_cast<char>(0x80u | (high & 0x3Fu))};
    return key.bytes == utf8;
}

// Checks the recorded names against the table in both directions, so adding a key to the table
// requires recording it in every setup.
TEST(EmulatorKeys, EverySetupRecordsEveryKeyOnce) {
    const Recordings recordings = readRecordings();
    for (const std::string& error : recordings.errors) ADD_FAILURE() << error;
    // With no setups the loop below would check nothing and the test would pass.
    ASSERT_FALSE(recordings.setups.empty()) << "no setup in " << recordingsPath;
    for (const EmulatorSetup& setup : recordings.setups) {
        SCOPED_TRACE(setup.name);
        EXPECT_FALSE(setup.term.empty());
        EXPECT_FALSE(setup.version.empty());
        std::set<std::string, std::less<>> seen;
        for (const RecordedKey& key : setup.keys) {
            EXPECT_TRUE(seen.insert(key.name).second) << key.name << " twice";
            EXPECT_TRUE(expectedKeys().contains(key.name)) << key.name << " is no key of the table";
        }
        for (const auto& [name, expected] : expectedKeys()) EXPECT_TRUE(seen.contains(name)) << name << " not recorded";
    }
}

// Every key gives its key, however its bytes are split between two reads, unless the data
// says why the emulator cannot deliver it; and what it says must still hold of the bytes.
TEST(EmulatorKeys, RecordedBytesDecodeAsTheirKeys) {
    const Recordings recordings = readRecordings();
    // Stops here because a line with bad hex leaves only part of its bytes, and decoding those
    // would give misleading failures.
    ASSERT_TRUE(recordings.errors.empty());
    for (const EmulatorSetup& setup : recordings.setups) {
        int right = 0;
        int limits = 0;
        int wrong = 0;
        for (const RecordedKey& key : setup.keys) {
            SCOPED_TRACE(setup.name + " " + key.name + " (line " + std::to_string(key.line) + ")");
            const auto expected = expectedKeys().find(key.name);
            // Must be an ASSERT, since expected is dereferenced below. It leaves the whole test,
            // so later keys and setups go unchecked until the name is mended.
            ASSERT_NE(expected, expectedKeys().end());
            const Keys decoded = decodeSplit(key.bytes, key.bytes.size());
            // The undivided decoding is the reference; a difference at any split means the
            // decoder's result depends on how reads happen to fall. A key without bytes skips the
            // loop.
            for (std::size_t split = 0; split < key.bytes.size(); ++split) {
                EXPECT_EQ(decodeSplit(key.bytes, split), decoded) << "split at " << split;
            }
            // Exactly one key and the right one: an extra key after the expected one counts as not
            // delivered.
            const bool delivered = decoded == Keys{expected->second};
            if (key.mark.empty()) {
                if (delivered) {
                    ++right;
                } else {
                    ++wrong;
                    ADD_FAILURE() << hexOf(key.bytes) << ": got " << show(decoded) << "wanted " << show({expected->second});
                }
                continue;
            }
            if (key.mark == "none") {
                EXPECT_TRUE(key.bytes.empty()) << "marked none, but sends " << hexOf(key.bytes);
            } else if (key.mark == "same") {
                const RecordedKey* other = findKey(setup, key.sameAs);
                ASSERT_NE(other, nullptr) << "the same as " << key.sameAs << ", which is not recorded";
                // Strictly earlier, so a key can't name itself and two keys can't name each other.
                EXPECT_LT(other->line, key.line) << key.sameAs << " is not named earlier";
                // Two keys that both send nothing would compare equal; "none" is the mark for
                // those.
                EXPECT_FALSE(key.bytes.empty());
                // Compared as hex so that a failure prints readable digits instead of control
                // bytes.
                EXPECT_EQ(hexOf(key.bytes), hexOf(other->bytes)) << "not the bytes of " << key.sameAs;
            } else if (key.mark == "eighth-bit") {
                EXPECT_TRUE(isEighthBitForm(setup, key)) << hexOf(key.bytes) << " is not its eighth-bit form";
            } else {
                // A misspelt mark must fail, or it would excuse a key without any check.
                ADD_FAILURE() << "no such mark: " << key.mark;
            }
            // Two keys that send the same bytes may well be the same key to the program.
            ++(delivered ? right : limits);
        }
        // The counts are only for the reader: marked keys counted as limits don't fail the test,
        // and wrong ones have failed it already.
        std::cout << setup.name << " (TERM " << setup.term << "; " << setup.version << "): " << right << " right, "
                  << limits << " emulator limits, " << wrong << " wrong\n";
    }
}

}  // namespace
