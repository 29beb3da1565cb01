#include "screen/cursor_moves.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "screen/screen.hpp"
#include "screen/terminal_view.hpp"

namespace {

// How the cells between the cursor and its target show on the terminal, which decides
// whether writing them again is a way there.
enum class Shown : std::uint8_t {
    sgrUnknown,               // the terminal's colours are not known: nothing can be written again
    inTheSgr,                 // in the colours the terminal writes with now
    inAnotherColour,          // text in another foreground than the one set now
    blanksInAnotherColour,    // blanks in another foreground: they look the same written again
    inDefaultBackground,      // erased by a terminal that fills with its own default background
};

constexpr std::uint8_t currentSgr = 0x0E;

struct MoveCase {
    const char* name;
    int fromRow;  // 0: the row is not known
    int fromColumn;  // 0: the column is not known
    int toRow;
    int toColumn;
    std::string rowText;  // what the target row shows from column 1 on (CP437); blanks beyond
    Shown shown;
    bool utf8;
    bool scrollRegionSet;
    std::string bytes;
};

TerminalView viewFor(const MoveCase& row) {
    TerminalView view;
    view.rows = 25;
    view.columns = 80;
    view.known = true;
    view.cursorRow = row.fromRow;
    view.cursorColumn = row.fromColumn;
    view.scrollRegionSet = row.scrollRegionSet;
    view.sgrKnown = row.shown != Shown::sgrUnknown;
    view.sgr = currentSgr;
    std::uint8_t attribute = currentSgr;
    if (row.shown == Shown::inAnotherColour || row.shown == Shown::blanksInAnotherColour) attribute = 0x0C;
    auto& cells = view.cells[static_cast<std::size_t>(row.toRow - 1)];
    for (std::size_t column = 0; column < cells.size(); ++column) {
        const std::uint8_t code = column < row.rowText.size() ? static_cast<std::uint8_t>(row.rowText[column]) : 32;
        cells[column] = Cell{code, attribute};
    }
    if (row.shown == Shown::inDefaultBackground) view.defaultBackground[static_cast<std::size_t>(row.toRow - 1)].set();
    return view;
}

const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string blanks(40, ' ');
const std::string boxLine(40, '\xC4');  // three bytes each in UTF-8, one as an ASCII stand-in

// Each row is the cheapest way there, and where two ways cost the same, the one the
// planner tries first: a cost off by one anywhere picks another row's bytes.
TEST(CursorMovesTest, TheFewestBytesFromWhereTheCursorIsKnownToBe) {
    using enum Shown;
    const std::vector<MoveCase> cases{
        {"already there", 5, 10, 5, 10, letters, inTheSgr, true, false, ""},
        // Nothing known: the absolute position, its parameters left out where they are 1.
        {"unknown cursor", 0, 0, 5, 10, letters, inTheSgr, true, false, "\x1b[5;10H"},
        {"unknown cursor to column 1", 0, 0, 5, 1, letters, inTheSgr, true, false, "\x1b[5H"},
        {"unknown cursor to the corner", 0, 0, 1, 1, letters, inTheSgr, true, false, "\x1b[H"},
        // Right on the same row: the glyphs on the way written again, while they are fewer
        // bytes than CSI n C, and only where writing them changes nothing.
        {"one right, colours unknown", 5, 10, 5, 11, letters, sgrUnknown, true, false, "\x1b[C"},
        {"one right over a glyph", 5, 10, 5, 11, letters, inTheSgr, true, false, "j"},
        {"three right over glyphs", 5, 10, 5, 13, letters, inTheSgr, true, false, "jkl"},
        {"four right: CSI 4 C, as cheap and tried first", 5, 10, 5, 14, letters, inTheSgr, true, false, "\x1b[4C"},
        {"over text in another colour", 5, 10, 5, 12, letters, inAnotherColour, true, false, "\x1b[2C"},
        {"over blanks in another colour", 5, 10, 5, 12, blanks, blanksInAnotherColour, true, false, "  "},
        {"over blanks in the default background", 5, 10, 5, 12, blanks, inDefaultBackground, true, false,
         "\x1b[2C"},
        {"over UTF-8 box lines", 5, 10, 5, 12, boxLine, inTheSgr, true, false, "\x1b[2C"},
        {"over their ASCII stand-ins", 5, 10, 5, 12, boxLine, inTheSgr, false, false, "--"},
        {"far right", 5, 10, 5, 70, letters, sgrUnknown, true, false, "\x1b[60C"},
        // Left: backspaces while they are fewer than CSI n D.
        {"one left", 5, 10, 5, 9, letters, inTheSgr, true, false, "\b"},
        {"three left", 5, 10, 5, 7, letters, inTheSgr, true, false, "\b\b\b"},
        {"four left: CSI 4 D, as cheap and tried first", 5, 10, 5, 6, letters, inTheSgr, true, false, "\x1b[4D"},
        // Near column 1: a carriage return, then right or the glyphs from column 1.
        {"to column 1", 5, 30, 5, 1, letters, sgrUnknown, true, false, "\r"},
        {"to column 2: CHA, as cheap as CR and CSI C", 5, 30, 5, 2, letters, sgrUnknown, true, false, "\x1b[2G"},
        {"to column 2 over a glyph", 5, 30, 5, 2, letters, inTheSgr, true, false, "\ra"},
        {"to column 3", 5, 30, 5, 3, letters, sgrUnknown, true, false, "\x1b[3G"},
        {"to column 3 over glyphs", 5, 30, 5, 3, letters, inTheSgr, true, false, "\rab"},
        {"to column 4 over glyphs: CHA, as cheap and tried first", 5, 30, 5, 4, letters, inTheSgr, true, false,
         "\x1b[4G"},
        {"to column 5 over glyphs: CHA is shorter", 5, 30, 5, 5, letters, inTheSgr, true, false, "\x1b[5G"},
        // The column is unknown after the last column was written: no relative move across.
        {"unknown column to column 1", 5, 0, 5, 1, letters, inTheSgr, true, false, "\r"},
        {"unknown column", 5, 0, 5, 10, letters, sgrUnknown, true, false, "\x1b[10G"},
        // Up and down.
        {"one up", 10, 5, 9, 5, letters, inTheSgr, true, false, "\x1b[A"},
        {"three up: CSI 3 A, as cheap as VPA and tried first", 10, 5, 7, 5, letters, inTheSgr, true, false,
         "\x1b[3A"},
        {"down", 3, 5, 12, 5, letters, inTheSgr, true, false, "\x1b[9B"},
        {"far up: VPA", 20, 5, 2, 5, letters, inTheSgr, true, false, "\x1b[2d"},
        {"down out of the text window", 20, 5, 25, 5, letters, inTheSgr, true, false, "\x1b[5B"},
        {"down out of the scroll region: VPA", 20, 5, 25, 5, letters, inTheSgr, true, true, "\x1b[25d"},
        {"down within the scroll region", 20, 5, 24, 5, letters, inTheSgr, true, true, "\x1b[4B"},
        // Both at once: the row first, then the column.
        {"to the start of the next row", 10, 10, 11, 1, letters, inTheSgr, true, false, "\x1b[B\r"},
        {"one down and one right over a glyph", 10, 10, 11, 11, letters, inTheSgr, true, false, "\x1b[Bj"},
        {"down one, back two: a byte less than CUP", 5, 10, 6, 8, letters, inTheSgr, true, false, "\x1b[B\b\b"},
        {"down one, back three: CUP, as cheap", 5, 10, 6, 7, letters, inTheSgr, true, false, "\x1b[6;7H"},
        {"far in both: CUP", 10, 10, 20, 40, letters, sgrUnknown, true, false, "\x1b[20;40H"},
        {"far down to column 1: CUP", 10, 10, 20, 1, letters, sgrUnknown, true, false, "\x1b[20H"},
        {"unknown row: CUP", 0, 10, 20, 11, letters, inTheSgr, true, false, "\x1b[20;11H"},
    };
    for (const MoveCase& row : cases) {
        SCOPED_TRACE(row.name);
        TerminalView view = viewFor(row);
        std::string out;
        moveCursor(view, row.toRow, row.toColumn, row.utf8, out);
        EXPECT_EQ(out, row.bytes) << ::testing::PrintToString(out);
        EXPECT_EQ(view.cursorRow, row.toRow);
        EXPECT_EQ(view.cursorColumn, row.toColumn);
    }
}

// Glyphs written again are in the colours set now, which the view must then record: a blank
// in another foreground takes the current one.
TEST(CursorMovesTest, GlyphsWrittenAgainTakeTheCurrentColoursInTheView) {
    const MoveCase row{"", 5, 10, 5, 12, blanks, Shown::blanksInAnotherColour, true, false, "  "};
    TerminalView view = viewFor(row);
    std::string out;
    moveCursor(view, 5, 12, true, out);
    ASSERT_EQ(out, "  ");
    EXPECT_EQ(view.cells[4][9], (Cell{' ', currentSgr}));
    EXPECT_EQ(view.cells[4][10], (Cell{' ', currentSgr}));
    EXPECT_EQ(view.cells[4][11], (Cell{' ', 0x0C}));
}

// What a line feed needs: the row, whatever the column becomes.
TEST(CursorMovesTest, ToARowKeepsTheColumnWhateverItIs) {
    struct RowCase {
        int fromRow;  // 0: not known
        int fromColumn;
        int toRow;
        std::string bytes;
    };
    const std::vector<RowCase> cases{
        {24, 7, 24, ""},
        {0, 7, 24, "\x1b[24d"},
        {23, 7, 24, "\x1b[B"},
        {14, 7, 24, "\x1b[10B"},  // as cheap as VPA, and tried first
        {12, 0, 3, "\x1b[9A"},
        {20, 7, 2, "\x1b[2d"},
    };
    for (const RowCase& row : cases) {
        SCOPED_TRACE(::testing::Message() << "from row " << row.fromRow << " to " << row.toRow);
        TerminalView view;
        view.rows = 25;
        view.columns = 80;
        view.cursorRow = row.fromRow;
        view.cursorColumn = row.fromColumn;
        std::string out;
        moveCursorToRow(view, row.toRow, out);
        EXPECT_EQ(out, row.bytes) << ::testing::PrintToString(out);
        EXPECT_EQ(view.cursorRow, row.toRow);
        EXPECT_EQ(view.cursorColumn, row.fromColumn);
    }
}

}  // namespace
