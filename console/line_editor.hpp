#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "keys/key_stroke.hpp"
#include "screen/screen.hpp"

// The line editor of line input. Pure: it changes a LineEditor and a TextScreen model and
// nothing else, so it can be driven by scripted keys; where the keys come from and when the
// screen is shown is the line input's.

constexpr std::size_t lineCapacity = 255;

struct LineEditor {
    std::string buffer;         // the line so far; every byte 1-255
    std::size_t position = 0;   // index of the byte under the cursor; buffer.size() after the last
    bool insertMode = false;
    int startRow = 1;           // where buffer[0] is shown; moves up when the window scrolls
    int startColumn = 1;
    // The screen row of the line's second row. It is startRow + 1, except for a line begun on
    // row 25: that row never scrolls, so its continuation goes into the window below it.
    int continueRow = 2;
    // Cells from the line's first one on that the last display wrote; the ones the line no
    // longer covers are blanked at the next.
    std::size_t shownLength = 0;
};

enum class EditOutcome { keepEditing, lineEnded, breakRequested };

// Starts a fresh line at the cursor: a cursor in column 81 (just past column 80) starts it
// in column 1 of the next row, scrolling when that row is below the window.
void beginEditing(LineEditor& editor, TextScreen& screen);

// Whether the key is one that types a byte as itself, and which; such keys are gathered into
// groups. Tab and Right type blanks too, but as keys of their own.
bool typedByte(KeyStroke key, std::uint8_t& byte);

// Handles one key, then brings the screen up to date. A break request has moved the
// position to the end of the line; stopping is the caller's.
EditOutcome editKey(LineEditor& editor, TextScreen& screen, KeyStroke key);

// Puts a group of typed bytes in at the position, all or nothing: a group that would make the
// line longer than lineCapacity is refused with one bell. Then brings the screen up to date.
void typeBytes(LineEditor& editor, TextScreen& screen, std::string_view bytes);

// The display rule: the line from its first cell on (startRow and startColumn, wrapping after
// column 80 into continueRow and on, scrolling the window as writing there would), stale cells
// blanked, the cursor on the cell of the position and never in column 81, the mark's shape
// matching the mode.
void showLine(LineEditor& editor, TextScreen& screen);
