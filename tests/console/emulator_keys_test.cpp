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

#include "console/keys.hpp"
#include "support/key_decoding.hpp"

namespace {

const std::string recordingsPath = RTK_EMULATOR_KEYS;

KeyStroke ch(std::uint8_t character) { return KeyStroke{character, 0}; }
KeyStroke ext(std::uint8_t code) { return KeyStroke{0, code}; }

// The key each recorded key must give: the PC's, from its key table. One departure: Ctrl+J
// gives Enter, since the decoder reads every line feed from a terminal as Enter.
const std::map<std::string, KeyStroke, std::less<>>& expectedKeys() {
    static const std::map<std::string, KeyStroke, std::less<>> keys{
        {"A", ch('a')}, {"Shift+A", ch('A')}, {"1", ch('1')}, {"2", ch('2')}, {"Space", ch(' ')},
        {"Enter", ch(13)}, {"Tab", ch(9)}, {"Backspace", ch(8)}, {"Escape", ch(27)},
        {"Up", ext(72)}, {"Down", ext(80)}, {"Left", ext(75)}, {"Right", ext(77)},
        {"Home", ext(71)}, {"End", ext(79)}, {"PgUp", ext(73)}, {"PgDn", ext(81)},
        {"Ins", ext(82)}, {"Del", ext(83)},
        // The keypad with NumLock off; its middle key has a code of its own.
        {"KP_Home", ext(71)}, {"KP_Up", ext(72)}, {"KP_PgUp", ext(73)}, {"KP_Left", ext(75)},
        {"KP_5", ext(76)}, {"KP_Right", ext(77)}, {"KP_End", ext(79)}, {"KP_Down", ext(80)},
        {"KP_PgDn", ext(81)}, {"KP_Ins", ext(82)}, {"KP_Del", ext(83)},
        {"KP_/", ch('/')}, {"KP_*", ch('*')}, {"KP_-", ch('-')}, {"KP_+", ch('+')}, {"KP_Enter", ch(13)},
        // F1-F12, then with Shift, Ctrl and Alt.
        {"F1", ext(59)},   {"Shift+F1", ext(84)},  {"Ctrl+F1", ext(94)},   {"Alt+F1", ext(104)},
        {"F2", ext(60)},   {"Shift+F2", ext(85)},  {"Ctrl+F2", ext(95)},   {"Alt+F2", ext(105)},
        {"F3", ext(61)},   {"Shift+F3", ext(86)},  {"Ctrl+F3", ext(96)},   {"Alt+F3", ext(106)},
        {"F4", ext(62)},   {"Shift+F4", ext(87)},  {"Ctrl+F4", ext(97)},   {"Alt+F4", ext(107)},
        {"F5", ext(63)},   {"Shift+F5", ext(88)},  {"Ctrl+F5", ext(98)},   {"Alt+F5", ext(108)},
        {"F6", ext(64)},   {"Shift+F6", ext(89)},  {"Ctrl+F6", ext(99)},   {"Alt+F6", ext(109)},
        {"F7", ext(65)},   {"Shift+F7", ext(90)},  {"Ctrl+F7", ext(100)},  {"Alt+F7", ext(110)},
        {"F8", ext(66)},   {"Shift+F8", ext(91)},  {"Ctrl+F8", ext(101)},  {"Alt+F8", ext(111)},
        {"F9", ext(67)},   {"Shift+F9", ext(92)},  {"Ctrl+F9", ext(102)},  {"Alt+F9", ext(112)},
        {"F10", ext(68)},  {"Shift+F10", ext(93)}, {"Ctrl+F10", ext(103)}, {"Alt+F10", ext(113)},
        {"F11", ext(133)}, {"Shift+F11", ext(135)}, {"Ctrl+F11", ext(137)}, {"Alt+F11", ext(139)},
        {"F12", ext(134)}, {"Shift+F12", ext(136)}, {"Ctrl+F12", ext(138)}, {"Alt+F12", ext(140)},
        // Shift with an editing key is that key.
        {"Shift+Tab", ext(15)}, {"Shift+Home", ext(71)}, {"Shift+End", ext(79)}, {"Shift+Del", ext(83)},
        {"Ctrl+Left", ext(115)}, {"Ctrl+Right", ext(116)}, {"Ctrl+Home", ext(119)}, {"Ctrl+End", ext(117)},
        {"Ctrl+PgUp", ext(132)}, {"Ctrl+PgDn", ext(118)}, {"Ctrl+Ins", ext(146)}, {"Ctrl+Del", ext(147)},
        {"Ctrl+C", ch(3)}, {"Ctrl+H", ch(8)}, {"Ctrl+J", ch(13)}, {"Ctrl+2", ext(3)}, {"Ctrl+Enter", ch(10)},
        {"Ctrl+Backspace", ch(127)}, {"Alt+Enter", ext(28)}, {"Alt+Backspace", ext(14)},
        {"Alt+A", ext(30)}, {"Alt+B", ext(48)}, {"Alt+C", ext(46)}, {"Alt+D", ext(32)}, {"Alt+E", ext(18)},
        {"Alt+F", ext(33)}, {"Alt+G", ext(34)}, {"Alt+H", ext(35)}, {"Alt+I", ext(23)}, {"Alt+J", ext(36)},
        {"Alt+K", ext(37)}, {"Alt+L", ext(38)}, {"Alt+M", ext(50)}, {"Alt+N", ext(49)}, {"Alt+O", ext(24)},
        {"Alt+P", ext(25)}, {"Alt+Q", ext(16)}, {"Alt+R", ext(19)}, {"Alt+S", ext(31)}, {"Alt+T", ext(20)},
        {"Alt+U", ext(22)}, {"Alt+V", ext(47)}, {"Alt+W", ext(17)}, {"Alt+X", ext(45)}, {"Alt+Y", ext(21)},
        {"Alt+Z", ext(44)},
        {"Alt+1", ext(120)}, {"Alt+2", ext(121)}, {"Alt+3", ext(122)}, {"Alt+4", ext(123)}, {"Alt+5", ext(124)},
        {"Alt+6", ext(125)}, {"Alt+7", ext(126)}, {"Alt+8", ext(127)}, {"Alt+9", ext(128)}, {"Alt+0", ext(129)},
        {"Alt+-", ext(130)}, {"Alt+=", ext(131)},
    };
    return keys;
}

struct RecordedKey {
    std::string name;
    std::string bytes;
    std::string mark;    // empty, none, same or eighth-bit
    std::string sameAs;  // with same: the key named earlier that sent these bytes
    int line = 0;
};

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

bool bytesOfHex(std::string_view hex, std::string& bytes) {
    bytes.clear();
    if (hex == "-") return true;
    if (hex.empty() || hex.size() % 2 != 0) return false;
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        unsigned value = 0;
        const char* const end = hex.data() + at + 2;
        if (const auto result = std::from_chars(hex.data() + at, end, value, 16); result.ptr != end) return false;
        bytes += static_cast<char>(value);
    }
    return true;
}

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
        EmulatorSetup& setup = recordings.setups.back();
        if (first == "term") {
            line >> setup.term;
        } else if (first == "version") {
            std::getline(line >> std::ws, setup.version);
        } else {
            RecordedKey key{first, {}, {}, {}, number};
            std::string hex;
            line >> hex >> key.mark >> key.sameAs;
            if (!bytesOfHex(hex, key.bytes)) complain("not hex");
            setup.keys.push_back(key);
        }
    }
    return recordings;
}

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
        if (plain == nullptr || plain->bytes.size() != 1) return false;
        character = static_cast<unsigned char>(plain->bytes[0]);
    }
    if (character >= 0x80) return false;
    const unsigned high = character | 0x80u;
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
        for (const auto& [name, expected] : expectedKeys()) EXPECT_TRUE(seen.contains(name)) << name << " not recorded";
    }
}

// Every key gives its key, however its bytes are split between two reads, unless the data
// says why the emulator cannot deliver it; and what it says must still hold of the bytes.
TEST(EmulatorKeys, RecordedBytesDecodeAsTheirKeys) {
    const Recordings recordings = readRecordings();
    ASSERT_TRUE(recordings.errors.empty());
    for (const EmulatorSetup& setup : recordings.setups) {
        int right = 0;
        int limits = 0;
        int wrong = 0;
        for (const RecordedKey& key : setup.keys) {
            SCOPED_TRACE(setup.name + " " + key.name + " (line " + std::to_string(key.line) + ")");
            const auto expected = expectedKeys().find(key.name);
            ASSERT_NE(expected, expectedKeys().end());
            const Keys decoded = decodeSplit(key.bytes, key.bytes.size());
            for (std::size_t split = 0; split < key.bytes.size(); ++split) {
                EXPECT_EQ(decodeSplit(key.bytes, split), decoded) << "split at " << split;
            }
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
                EXPECT_LT(other->line, key.line) << key.sameAs << " is not named earlier";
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
