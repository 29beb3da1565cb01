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

#include "console/key_codes.hpp"
#include "console/keys.hpp"
#include "support/key_decoding.hpp"

namespace {

// Checks the key decoder against a text file of recorded key presses, one group of lines per
// emulator setup. readRecordings turns the file into setups, each with its keys in file order, and
// collects reading problems as text instead of stopping at the first. The first test checks that a
// setup names the same keys as the expectedKeys table, each once; the second decodes each key's
// bytes and compares the result with that table. A mark on a recording excuses a key that does not
// decode as itself, but only while the bytes still bear the mark out. The tests share no mutable
// state: each reads the file afresh.
const std::string recordingsPath = RTK_EMULATOR_KEYS;

// A key that types a character has a zero scan code; ext below makes the opposite kind, a zero
// character with the code beside it. Comparisons look at the whole pair, so ch(9) for Tab and
// ext(keyCode::shiftTab) for Shift+Tab can never be equal.
KeyStroke ch(std::uint8_t character) { return KeyStroke{character, 0}; }
KeyStroke ext(std::uint8_t code) { return KeyStroke{0, code}; }

// The key each recorded key must give: the PC's, from its key table. One departure: Ctrl+J
// gives Enter, since the decoder reads every line feed from a terminal as Enter.
const std::map<std::string, KeyStroke, std::less<>>& expectedKeys() {
    // Built on the first call and then shared. The names must be spelled as in the recordings
    // file, because they are the lookup keys. A name entered twice here would go unnoticed: the
    // map keeps one entry and drops the other. Different names may share a stroke, as Backspace
    // and Ctrl+H both give character 8.
    static const std::map<std::string, KeyStroke, std::less<>> keys{
        {"A", ch('a')}, {"Shift+A", ch('A')}, {"1", ch('1')}, {"2", ch('2')}, {"Space", ch(' ')},
        {"Enter", ch(13)}, {"Tab", ch(9)}, {"Backspace", ch(8)}, {"Escape", ch(27)},
        {"Up", ext(keyCode::up)}, {"Down", ext(keyCode::down)}, {"Left", ext(keyCode::left)}, {"Right", ext(keyCode::right)},
        {"Home", ext(keyCode::home)}, {"End", ext(keyCode::end)}, {"PgUp", ext(keyCode::pageUp)}, {"PgDn", ext(keyCode::pageDown)},
        {"Ins", ext(keyCode::insert)}, {"Del", ext(keyCode::del)},
        // The keypad with NumLock off; its middle key has a code of its own.
        {"KP_Home", ext(keyCode::home)}, {"KP_Up", ext(keyCode::up)}, {"KP_PgUp", ext(keyCode::pageUp)}, {"KP_Left", ext(keyCode::left)},
        {"KP_5", ext(keyCode::keypadMiddle)}, {"KP_Right", ext(keyCode::right)}, {"KP_End", ext(keyCode::end)}, {"KP_Down", ext(keyCode::down)},
        {"KP_PgDn", ext(keyCode::pageDown)}, {"KP_Ins", ext(keyCode::insert)}, {"KP_Del", ext(keyCode::del)},
        {"KP_/", ch('/')}, {"KP_*", ch('*')}, {"KP_-", ch('-')}, {"KP_+", ch('+')}, {"KP_Enter", ch(13)},
        // F1-F12, then with Shift, Ctrl and Alt.
        {"F1", ext(keyCode::f1)},   {"Shift+F1", ext(keyCode::shiftF1)},  {"Ctrl+F1", ext(keyCode::ctrlF1)},   {"Alt+F1", ext(keyCode::altF1)},
        {"F2", ext(keyCode::f2)},   {"Shift+F2", ext(keyCode::shiftF2)},  {"Ctrl+F2", ext(keyCode::ctrlF2)},   {"Alt+F2", ext(keyCode::altF2)},
        {"F3", ext(keyCode::f3)},   {"Shift+F3", ext(keyCode::shiftF3)},  {"Ctrl+F3", ext(keyCode::ctrlF3)},   {"Alt+F3", ext(keyCode::altF3)},
        {"F4", ext(keyCode::f4)},   {"Shift+F4", ext(keyCode::shiftF4)},  {"Ctrl+F4", ext(keyCode::ctrlF4)},   {"Alt+F4", ext(keyCode::altF4)},
        {"F5", ext(keyCode::f5)},   {"Shift+F5", ext(keyCode::shiftF5)},  {"Ctrl+F5", ext(keyCode::ctrlF5)},   {"Alt+F5", ext(keyCode::altF5)},
        {"F6", ext(keyCode::f6)},   {"Shift+F6", ext(keyCode::shiftF6)},  {"Ctrl+F6", ext(keyCode::ctrlF6)},   {"Alt+F6", ext(keyCode::altF6)},
        {"F7", ext(keyCode::f7)},   {"Shift+F7", ext(keyCode::shiftF7)},  {"Ctrl+F7", ext(keyCode::ctrlF7)},  {"Alt+F7", ext(keyCode::altF7)},
        {"F8", ext(keyCode::f8)},   {"Shift+F8", ext(keyCode::shiftF8)},  {"Ctrl+F8", ext(keyCode::ctrlF8)},  {"Alt+F8", ext(keyCode::altF8)},
        {"F9", ext(keyCode::f9)},   {"Shift+F9", ext(keyCode::shiftF9)},  {"Ctrl+F9", ext(keyCode::ctrlF9)},  {"Alt+F9", ext(keyCode::altF9)},
        {"F10", ext(keyCode::f10)},  {"Shift+F10", ext(keyCode::shiftF10)}, {"Ctrl+F10", ext(keyCode::ctrlF10)}, {"Alt+F10", ext(keyCode::altF10)},
        {"F11", ext(keyCode::f11)}, {"Shift+F11", ext(keyCode::shiftF11)}, {"Ctrl+F11", ext(keyCode::ctrlF11)}, {"Alt+F11", ext(keyCode::altF11)},
        {"F12", ext(keyCode::f12)}, {"Shift+F12", ext(keyCode::shiftF12)}, {"Ctrl+F12", ext(keyCode::ctrlF12)}, {"Alt+F12", ext(keyCode::altF12)},
        // Shift with an editing key is that key.
        {"Shift+Tab", ext(keyCode::shiftTab)}, {"Shift+Home", ext(keyCode::home)}, {"Shift+End", ext(keyCode::end)}, {"Shift+Del", ext(keyCode::del)},
        {"Ctrl+Left", ext(keyCode::ctrlLeft)}, {"Ctrl+Right", ext(keyCode::ctrlRight)}, {"Ctrl+Home", ext(keyCode::ctrlHome)}, {"Ctrl+End", ext(keyCode::ctrlEnd)},
        {"Ctrl+PgUp", ext(keyCode::ctrlPageUp)}, {"Ctrl+PgDn", ext(keyCode::ctrlPageDown)}, {"Ctrl+Ins", ext(keyCode::ctrlInsert)}, {"Ctrl+Del", ext(keyCode::ctrlDel)},
        {"Ctrl+C", ch(3)}, {"Ctrl+H", ch(8)}, {"Ctrl+J", ch(13)}, {"Ctrl+2", ext(keyCode::ctrl2)}, {"Ctrl+Enter", ch(10)},
        {"Ctrl+Backspace", ch(127)}, {"Alt+Enter", ext(keyCode::altEnter)}, {"Alt+Backspace", ext(keyCode::altBackspace)},
        {"Alt+A", ext(keyCode::altA)}, {"Alt+B", ext(keyCode::altB)}, {"Alt+C", ext(keyCode::altC)}, {"Alt+D", ext(keyCode::altD)}, {"Alt+E", ext(keyCode::altE)},
        {"Alt+F", ext(keyCode::altF)}, {"Alt+G", ext(keyCode::altG)}, {"Alt+H", ext(keyCode::altH)}, {"Alt+I", ext(keyCode::altI)}, {"Alt+J", ext(keyCode::altJ)},
        {"Alt+K", ext(keyCode::altK)}, {"Alt+L", ext(keyCode::altL)}, {"Alt+M", ext(keyCode::altM)}, {"Alt+N", ext(keyCode::altN)}, {"Alt+O", ext(keyCode::altO)},
        {"Alt+P", ext(keyCode::altP)}, {"Alt+Q", ext(keyCode::altQ)}, {"Alt+R", ext(keyCode::altR)}, {"Alt+S", ext(keyCode::altS)}, {"Alt+T", ext(keyCode::altT)},
        {"Alt+U", ext(keyCode::altU)}, {"Alt+V", ext(keyCode::altV)}, {"Alt+W", ext(keyCode::altW)}, {"Alt+X", ext(keyCode::altX)}, {"Alt+Y", ext(keyCode::altY)},
        {"Alt+Z", ext(keyCode::altZ)},
        {"Alt+1", ext(keyCode::alt1)}, {"Alt+2", ext(keyCode::alt2)}, {"Alt+3", ext(keyCode::alt3)}, {"Alt+4", ext(keyCode::alt4)}, {"Alt+5", ext(keyCode::alt5)},
        {"Alt+6", ext(keyCode::alt6)}, {"Alt+7", ext(keyCode::alt7)}, {"Alt+8", ext(keyCode::alt8)}, {"Alt+9", ext(keyCode::alt9)}, {"Alt+0", ext(keyCode::alt0)},
        {"Alt+-", ext(keyCode::altMinus)}, {"Alt+=", ext(keyCode::altEquals)},
    };
    return keys;
}

// One key line of the file. The name is looked up in expectedKeys, and bytes holds the raw bytes
// already decoded from hex, empty when the key sends nothing.
struct RecordedKey {
    std::string name;
    std::string bytes;
    std::string mark;    // empty, none, same or eighth-bit
    std::string sameAs;  // with same: the key named earlier that sent these bytes
    // Counted from 1 over the whole file, comments and blank lines included. It locates a failure,
    // and it also decides whether the key named by sameAs really comes earlier.
    int line = 0;
};

// One emulator as it was recorded. The order of keys is the order of the file, which findKey
// relies on to give the first of two equal names.
struct EmulatorSetup {
    std::string name;
    std::string term;
    std::string version;
    std::vector<RecordedKey> keys;
};

struct Recordings {
    std::vector<EmulatorSetup> setups;
    std::vector<std::string> errors;  // lines that could not be read
};

// Turns pairs of hex digits into bytes: "1b5b41" gives the three bytes 1b, 5b, 41. A lone "-"
// means a key that sends nothing and succeeds with no bytes, while an empty string or an odd
// number of digits fails. After a failure, bytes may hold the pairs read before the bad one.
bool bytesOfHex(std::string_view hex, std::string& bytes) {
    bytes.clear();
    if (hex == "-") return true;
    if (hex.empty() || hex.size() % 2 != 0) return false;
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        unsigned value = 0;
        const char* const end = hex.data() + at + 2;
        // from_chars stops at the first character that is no hex digit, so comparing its stopping
        // point with the end of the pair catches "1g" as well as "g1". Two digits give at most
        // 255, so the value always fits a byte.
        if (const auto result = std::from_chars(hex.data() + at, end, value, 16); result.ptr != end) return false;
        bytes += static_cast<char>(value);
    }
    return true;
}

// Reads line by line, with the latest setup line deciding where the term, version and key lines
// after it go. Bad lines are reported and reading goes on, so one run shows all of them.
Recordings readRecordings() {
    Recordings recordings;
    std::ifstream file(recordingsPath);
    if (!file) {
        // A file that cannot be opened is an error like a bad line, so both tests fail instead of
        // passing over an empty list.
        recordings.errors.push_back("cannot open " + recordingsPath);
        return recordings;
    }
    std::string text;
    int number = 0;
    while (std::getline(file, text)) {
        // Counted before blank lines and comments are skipped, so the numbers match what an editor
        // shows.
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
        if (recordings.setups.empty()) {
            complain("before the first setup");
            continue;
        }
        // Fetched anew for each line, since adding a setup can move the earlier ones in memory.
        EmulatorSetup& setup = recordings.setups.back();
        if (first == "term") {
            line >> setup.term;
        } else if (first == "version") {
            // The version is the rest of the line, blanks included, where the other fields are
            // single words. Skipping the leading blanks first keeps them out of the text.
            std::getline(line >> std::ws, setup.version);
        } else {
            // A first word that is none of the keywords is taken as a key name; a misspelled
            // keyword therefore ends up here and shows as bad hex or as a key not in the table.
            RecordedKey key{first, {}, {}, {}, number};
            std::string hex;
            // Missing words stay empty, so a line with only a name and bytes has no mark. "Ctrl+H
            // 08 same Backspace" would give the bytes 08, the mark same and sameAs Backspace.
            line >> hex >> key.mark >> key.sameAs;
            if (!bytesOfHex(hex, key.bytes)) complain("not hex");
            // Kept even when its hex is bad, so that the key is not reported a second time as not
            // recorded.
            setup.keys.push_back(key);
        }
    }
    return recordings;
}

// Gives the first key of that name in file order, or null when there is none. The pointer leads
// into setup.keys and holds only while that vector is unchanged.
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
        // char may be signed: without the cast a byte from 80 up could become a negative index
        // into digits.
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
        const RecordedKey* plain = findKey(setup, base);
        // Only a key that sends a single byte has a character to set the bit in.
        if (plain == nullptr || plain->bytes.size() != 1) return false;
        character = static_cast<unsigned char>(plain->bytes[0]);
    }
    if (character >= 0x80) return false;
    const unsigned high = character | 0x80u;
    // high lies between 80 and ff, so its UTF-8 form is always two bytes. For Alt+A, 61 becomes
    // e1, which gives c3 a1; for Alt+Enter with Enter sending 0d, 8d gives c2 8d.
    const std::string utf8{static_cast<char>(0xC0u | (high >> 6)), static_cast<char>(0x80u | (high & 0x3Fu))};
    return key.bytes == utf8;
}

TEST(EmulatorKeys, EverySetupRecordsEveryKeyOnce) {
    const Recordings recordings = readRecordings();
    for (const std::string& error : recordings.errors) ADD_FAILURE() << error;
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
        // The reverse of the check in the loop above: together they make the recorded names and
        // the table's names the same set.
        for (const auto& [name, expected] : expectedKeys()) EXPECT_TRUE(seen.contains(name)) << name << " not recorded";
    }
}

// Every key gives its key, however its bytes are split between two reads, unless the data
// says why the emulator cannot deliver it; and what it says must still hold of the bytes.
TEST(EmulatorKeys, RecordedBytesDecodeAsTheirKeys) {
    const Recordings recordings = readRecordings();
    ASSERT_TRUE(recordings.errors.empty());
    for (const EmulatorSetup& setup : recordings.setups) {
        // Each key adds to exactly one of the three counts. They serve only the printed summary;
        // the expectations decide whether the test passes.
        int right = 0;
        int limits = 0;
        int wrong = 0;
        for (const RecordedKey& key : setup.keys) {
            SCOPED_TRACE(setup.name + " " + key.name + " (line " + std::to_string(key.line) + ")");
            const auto expected = expectedKeys().find(key.name);
            ASSERT_NE(expected, expectedKeys().end());
            // The bytes undivided are the reference for every split. For 1b 5b 41 the loop
            // compares splits 0, 1 and 2 with it; for a key that sends nothing it does not run.
            const Keys decoded = decodeSplit(key.bytes, key.bytes.size());
            for (std::size_t split = 0; split < key.bytes.size(); ++split) {
                EXPECT_EQ(decodeSplit(key.bytes, split), decoded) << "split at " << split;
            }
            // The result must be the expected stroke and nothing else: a right key followed by a
            // stray one does not count as delivered.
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
                // Strictly earlier, so a key cannot name itself and two keys cannot excuse each
                // other.
                EXPECT_LT(other->line, key.line) << key.sameAs << " is not named earlier";
                // Two silent keys would have equal bytes too, but those belong under none.
                EXPECT_FALSE(key.bytes.empty());
                EXPECT_EQ(hexOf(key.bytes), hexOf(other->bytes)) << "not the bytes of " << key.sameAs;
            } else if (key.mark == "eighth-bit") {
                EXPECT_TRUE(isEighthBitForm(setup, key)) << hexOf(key.bytes) << " is not its eighth-bit form";
            } else {
                ADD_FAILURE() << "no such mark: " << key.mark;
            }
            // Two keys that send the same bytes may well be the same key to the program.
            ++(delivered ? right : limits);
        }
        std::cout << setup.name << " (TERM " << setup.term << "; " << setup.version << "): " << right << " right, "
                  << limits << " emulator limits, " << wrong << " wrong\n";
    }
}

}  // namespace
