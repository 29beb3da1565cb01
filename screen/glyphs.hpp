#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "screen/screen.hpp"

// How each of the 256 CP437 codes is drawn on a terminal: its Unicode glyph in UTF-8, or a
// plain ASCII stand-in where the locale's character set is not UTF-8.

// Every code is a glyph, 1-31 and 127 included: the screen model has already acted on the
// control bytes, so what reaches the grid is meant to be seen. Code 0 is drawn as a blank
// because the byte 0 cannot be sent to a terminal and the PC shows it blank anyway.
constexpr std::array<char32_t, 256> cp437ToUnicode{
    // 0x00
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    // 0x10
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20-0x7E are ASCII
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x2302,
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct LookAlike {
    std::uint32_t codePoint;
    std::uint8_t code;
};
// Greek beta and mu, the ohm sign and element-of are typed where the glyph table has
// sharp s, micro, omega and epsilon.
constexpr std::array lookAlikes{LookAlike{0x03B2, 0xE1}, LookAlike{0x03BC, 0xE6},
                                LookAlike{0x2126, 0xEA}, LookAlike{0x2208, 0xEE}};

// The table read backwards, for what is typed in UTF-8: the CP437 code of a code point, 0
// when it has none. Code points whose CP437 place is a control position (the glyphs 1-31
// and 127) are not mapped: typed, they would act as control keys.
constexpr std::uint8_t cp437FromUnicode(std::uint32_t codePoint) {
    if (codePoint >= 32 && codePoint < 127) return static_cast<std::uint8_t>(codePoint);
    for (std::size_t code = 128; code < cp437ToUnicode.size(); ++code) {
        if (cp437ToUnicode[code] == codePoint) return static_cast<std::uint8_t>(code);
    }
    for (const LookAlike& entry : lookAlikes) {
        if (entry.codePoint == codePoint) return entry.code;
    }
    return 0;
}

// What a terminal without UTF-8 shows instead: lines as + - | =, blocks and dark shades
// as #, letters without their accents, and something of the same shape for the rest.
constexpr std::array<char, 256> cp437ToAscii = [] {
    std::array<char, 256> table{};
    for (int code = 32; code < 127; ++code) table[static_cast<std::size_t>(code)] = static_cast<char>(code);
    constexpr char low[] = " oo****.#o#oodd*><|!PS-|^v><L-^v";
    constexpr char high[] =
        "CueaaaaceeeiiiAA"    // 0x80
        "EaAooouuyOUcLYPf"    // 0x90
        "aiounNao?--24!<>"    // 0xA0
        ".:#|++++++|+++++"    // 0xB0
        "++++-++++++++=++"    // 0xC0
        "+++++++++++#####"    // 0xD0
        "aBGpSsutFTOd8fen"    // 0xE0
        "=+><()/~o..vn2# ";   // 0xF0
    static_assert(sizeof low == 33 && sizeof high == 129);
    for (int code = 0; code < 32; ++code) table[static_cast<std::size_t>(code)] = low[code];
    table[127] = '^';
    for (int code = 128; code < 256; ++code) table[static_cast<std::size_t>(code)] = high[code - 128];
    return table;
}();

// A glyph as the bytes sent for it.
struct EncodedGlyph {
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
};

constexpr EncodedGlyph encodeUtf8(char32_t point) {
    EncodedGlyph glyph;
    const auto byte = [](char32_t value) { return static_cast<char>(static_cast<unsigned char>(value)); };
    if (point < 0x80) {
        glyph.bytes[0] = byte(point);
        glyph.size = 1;
    } else if (point < 0x800) {
        glyph.bytes[0] = byte(0xC0 | (point >> 6));
        glyph.bytes[1] = byte(0x80 | (point & 0x3F));
        glyph.size = 2;
    } else if (point < 0x10000) {
        glyph.bytes[0] = byte(0xE0 | (point >> 12));
        glyph.bytes[1] = byte(0x80 | ((point >> 6) & 0x3F));
        glyph.bytes[2] = byte(0x80 | (point & 0x3F));
        glyph.size = 3;
    } else {
        glyph.bytes[0] = byte(0xF0 | (point >> 18));
        glyph.bytes[1] = byte(0x80 | ((point >> 12) & 0x3F));
        glyph.bytes[2] = byte(0x80 | ((point >> 6) & 0x3F));
        glyph.bytes[3] = byte(0x80 | (point & 0x3F));
        glyph.size = 4;
    }
    return glyph;
}

// What well-formed UTF-8 asks of a sequence led by lead: its length, 0 when lead begins
// none (ASCII, a continuation byte, C0, C1, F5 up), and the range its second byte must fall
// in, narrower after E0, ED, F0 and F4 to keep out overlong forms, surrogates and code
// points past U+10FFFF. Every byte after the second is 80-BF.
struct Utf8Lead {
    std::size_t length = 0;
    std::uint8_t secondLow = 0x80;
    std::uint8_t secondHigh = 0xBF;
};

constexpr Utf8Lead utf8Lead(std::uint8_t lead) {
    Utf8Lead rule;
    if (lead >= 0xC2 && lead <= 0xDF) {
        rule.length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        rule.length = 3;
        if (lead == 0xE0) rule.secondLow = 0xA0;
        if (lead == 0xED) rule.secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        rule.length = 4;
        if (lead == 0xF0) rule.secondLow = 0x90;
        if (lead == 0xF4) rule.secondHigh = 0x8F;
    }
    return rule;
}

inline void appendUtf8(std::string& out, char32_t point) {
    const EncodedGlyph glyph = encodeUtf8(point);
    out.append(glyph.bytes.data(), glyph.size);
}

// The bytes of every code, in both forms, computed once at compile time.
constexpr std::array<EncodedGlyph, 256> utf8Glyphs = [] {
    std::array<EncodedGlyph, 256> table{};
    for (std::size_t code = 0; code < 256; ++code) table[code] = encodeUtf8(cp437ToUnicode[code]);
    return table;
}();

constexpr std::array<EncodedGlyph, 256> asciiGlyphs = [] {
    std::array<EncodedGlyph, 256> table{};
    for (std::size_t code = 0; code < 256; ++code) {
        table[code].bytes[0] = cp437ToAscii[code];
        table[code].size = 1;
    }
    return table;
}();

constexpr const std::array<EncodedGlyph, 256>& glyphTable(bool utf8) { return utf8 ? utf8Glyphs : asciiGlyphs; }

// The codes drawn as a plain space, which show only their background.
constexpr std::array<bool, 256> blanksOf(bool utf8) {
    std::array<bool, 256> table{};
    for (std::size_t code = 0; code < 256; ++code) {
        const EncodedGlyph& glyph = glyphTable(utf8)[code];
        table[code] = glyph.size == 1 && glyph.bytes[0] == ' ';
    }
    return table;
}
constexpr std::array<bool, 256> utf8Blanks = blanksOf(true);
constexpr std::array<bool, 256> asciiBlanks = blanksOf(false);

constexpr const std::array<bool, 256>& blankTable(bool utf8) { return utf8 ? utf8Blanks : asciiBlanks; }

// Whether a cell the terminal shows looks like the one wanted there: the same, or two codes
// drawn as blanks whose backgrounds and blink agree.
constexpr bool looksAlike(Cell shown, Cell wanted, const std::array<bool, 256>& blanks) {
    return shown == wanted ||
           (blanks[shown.code] && blanks[wanted.code] && sameBlankLook(shown.attribute, wanted.attribute));
}
