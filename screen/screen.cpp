/*
 * Applies a stream of CP437 bytes to a grid of cells and a cursor. putText feeds putChar, which
 * acts on control codes or stores a glyph; full rows and line breaks both go through lineEnd,
 * which steps down or scrolls the text window. Nothing is sent to a terminal here: renderScreen
 * later compares the cells, guided by scrollCount and clearCount.
 */
#include "screen/screen.hpp"

#include "stops/stops.hpp"

namespace {

// An operation that writes or moves the cursor hides the mark from then on.
void markUsed(TextScreen& screen) {
    // Only the first use hides the mark, so a cursorVisible set later outlives further output.
    if (!screen.used) {
        screen.used = true;
        screen.cursorVisible = false;
    }
}

void fillRow(TextScreen& screen, int row, std::uint8_t attribute) {
    for (Cell& cell : screen.cells[static_cast<unsigned>(row - 1)]) cell = Cell{32, attribute};
}

void writeGlyph(TextScreen& screen, std::uint8_t code) {
    // Column 81 means a full row. The wrap waits for the next glyph, so 80 characters and a line
    // end advance one row, not two.
    if (screen.cursorColumn == 81) lineEnd(screen);
    screen.at(screen.cursorRow, screen.cursorColumn) = Cell{code, currentAttribute(screen)};
    ++screen.cursorColumn;
}

}  // namespace

std::uint8_t currentAttribute(const TextScreen& screen) {
    int attribute = screen.background * 16 + screen.foreground % 16;
    // Foregrounds 16-31 are 0-15 plus blink: 20 on background 1 gives 16 + 4 + 128 = 148.
    if (screen.foreground >= 16) attribute += 128;
    return static_cast<std::uint8_t>(attribute);
}

void scrollWindow(TextScreen& screen) {
    for (int row = 1; row < windowBottomRow; ++row) {
        screen.cells[static_cast<unsigned>(row - 1)] = screen.cells[static_cast<unsigned>(row)];
    }
    fillRow(screen, windowBottomRow, currentAttribute(screen));
    // renderScreen replays the growth of this count as line feeds.
    ++screen.scrollCount;
}

void lineEnd(TextScreen& screen) {
    markUsed(screen);
    screen.cursorColumn = 1;
    if (screen.cursorRow == 25) screen.cursorRow = 24;
    if (screen.cursorRow == windowBottomRow) {
        scrollWindow(screen);
    } else {
        ++screen.cursorRow;
    }
}

void putChar(TextScreen& screen, std::uint8_t code) {
    markUsed(screen);
    switch (code) {
    case 7:
        ++screen.bellsPending;
        return;
    case 9:
        // At least one space is written: column 1 goes to 9, and 9 to 17.
        do {
            writeGlyph(screen, 32);
        } while ((screen.cursorColumn - 1) % 8 != 0);
        return;
    case 10:
    case 13:
        lineEnd(screen);
        return;
    case 11:
        screen.cursorRow = 1;
        screen.cursorColumn = 1;
        return;
    case 12:
        clearScreen(screen);
        return;
    case 28:
        // Column 81 counts as the row's end too. On the window's bottom row the cursor stays, as
        // this move never scrolls.
        if (screen.cursorColumn >= 80) {
            if (screen.cursorRow < windowBottomRow) {
                ++screen.cursorRow;
                screen.cursorColumn = 1;
            }
        } else {
            ++screen.cursorColumn;
        }
        return;
    case 29:
        if (screen.cursorColumn == 1) {
            if (screen.cursorRow != 1 && screen.cursorRow != 25) {
                --screen.cursorRow;
                screen.cursorColumn = 80;
            }
        } else {
            --screen.cursorColumn;
        }
        return;
    case 30:
        if (screen.cursorRow != 1 && screen.cursorRow != 25) --screen.cursorRow;
        return;
    case 31:
        if (screen.cursorRow < windowBottomRow) ++screen.cursorRow;
        return;
    default:
        writeGlyph(screen, code);
        return;
    }
}

void putText(TextScreen& screen, std::string_view text) {
    for (const char byte : text) putChar(screen, static_cast<std::uint8_t>(byte));
}

void printLine(TextScreen& screen, std::string_view text) {
    markUsed(screen);
    // From column 71, 81 - 71 = 10 bytes fit and 11 start a new row; at column 1 a longer text
    // just wraps.
    if (static_cast<int>(text.size()) > 81 - screen.cursorColumn && screen.cursorColumn > 1) lineEnd(screen);
    putText(screen, text);
    lineEnd(screen);
}

void clearScreen(TextScreen& screen) {
    markUsed(screen);
    const std::uint8_t attribute = currentAttribute(screen);
    for (int row = 1; row <= screenRows; ++row) fillRow(screen, row, attribute);
    // The fill above blanked row 25 too.
    if (screen.keyLineShown) writeKeyLine(screen);
    screen.cursorRow = 1;
    screen.cursorColumn = 1;
    ++screen.clearCount;
}

void setForeground(TextScreen& screen, int colour, CallSite where) {
    if (colour < 0 || colour > 31) reportFatalError(errorNumber::illegalFunctionCall, where);
    screen.foreground = colour;
}

void locate(TextScreen& screen, int row, int column, CallSite where) {
    // Row 25 can be located only while the key line is hidden.
    const int lastRow = screen.keyLineShown ? 24 : 25;
    if (row < 1 || row > lastRow || column < 1 || column > 80) reportFatalError(errorNumber::illegalFunctionCall, where);
    markUsed(screen);
    screen.cursorRow = row;
    screen.cursorColumn = column;
}

void writeKeyLine(TextScreen& screen) {
    const std::uint8_t attribute = currentAttribute(screen);
    fillRow(screen, 25, attribute);
    // Labels stand 8 columns apart, so 3 lands in column 17. Setting only the code keeps fillRow's
    // attribute.
    for (int number = 1; number <= 9; ++number) {
        screen.at(25, 1 + 8 * (number - 1)).code = static_cast<std::uint8_t>('0' + number);
    }
    screen.at(25, 73).code = '1';
    screen.at(25, 74).code = '0';
}

void eraseKeyLine(TextScreen& screen) { fillRow(screen, 25, currentAttribute(screen)); }
