#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "stops/stops.hpp"

// The 80 x 25 colour character grid the program draws on. Plain memory: the operations
// here only change it, and the terminal is a view of it kept up to date elsewhere.

using ColourNumber = std::uint8_t;  // 0-15 of the text palette

constexpr int screenRows = 25;
constexpr int screenColumns = 80;
constexpr int windowBottomRow = 24;  // rows 1-24 scroll; row 25 never does

struct Cell {
    std::uint8_t code = 32;       // CP437 code
    std::uint8_t attribute = 7;   // bits 0-3 foreground, 4-6 background, 7 blink
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The parts of an attribute, as Cell lays them out.
constexpr std::uint8_t foregroundBits = 0x0F;
constexpr std::uint8_t backgroundBits = 0x70;
constexpr std::uint8_t blinkBit = 0x80;
// All that a blank shows of its attribute: a foreground has nothing to colour. So a blank
// looks the same in two attributes whose background and blink agree.
constexpr std::uint8_t blankLookBits = backgroundBits | blinkBit;
constexpr bool sameBlankLook(std::uint8_t one, std::uint8_t other) { return ((one ^ other) & blankLookBits) == 0; }

enum class CursorShape : std::uint8_t { normal, insert };

struct TextScreen {
    std::array<std::array<Cell, screenColumns>, screenRows> cells{};  // [row - 1][column - 1]
    int cursorRow = 1;     // 1-25
    int cursorColumn = 1;  // 1-81; 81: column 80 was just written
    int foreground = 7;    // 0-31; 16-31 blink
    int background = 0;    // 0-7
    bool cursorVisible = true;
    bool keyLineShown = false;  // row 25 shows the function-key line of line input

    // Display state beyond the grid, for the terminal view.
    bool markForced = false;                  // line input shows the mark while it waits for a key
    CursorShape markShape = CursorShape::normal;
    bool used = false;                        // an operation that writes or moves the cursor has run
    int bellsPending = 0;                     // bells to sound at the next present
    std::uint64_t scrollCount = 0;            // text-window scrolls since start
    std::uint64_t clearCount = 0;             // clearScreens since start

    Cell& at(int row, int column) { return cells[static_cast<unsigned>(row - 1)][static_cast<unsigned>(column - 1)]; }
    const Cell& at(int row, int column) const {
        return cells[static_cast<unsigned>(row - 1)][static_cast<unsigned>(column - 1)];
    }
};

// The attribute given to every cell that an operation writes or blanks.
std::uint8_t currentAttribute(const TextScreen& screen);

void scrollWindow(TextScreen& screen);
void lineEnd(TextScreen& screen);
void putChar(TextScreen& screen, std::uint8_t code);
// putChar for each byte of text, in order; no line end.
void putText(TextScreen& screen, std::string_view text);
void printLine(TextScreen& screen, std::string_view text);
void clearScreen(TextScreen& screen);
// Raise "Illegal function call" for arguments out of range, before anything changes; the
// report names the statement that called them.
void setForeground(TextScreen& screen, int colour, CallSite where = CallSite::here());
void locate(TextScreen& screen, int row, int column, CallSite where = CallSite::here());

// Row 25 as the function-key line, or blank, in the current attribute.
void writeKeyLine(TextScreen& screen);
void eraseKeyLine(TextScreen& screen);
