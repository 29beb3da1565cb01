/*
 * Checks the text screen model by itself, without a terminal: printing, scrolling, clearing, the
 * key line, cursor moves, colours and the refusal of bad arguments. Most tests start from a screen
 * full of dots, run one operation and then look at cells, cursor and counters; the dots that
 * remain show what was left alone. Rows and columns count from 1 on a grid of 25 by 80. Rows 1 to
 * 24 scroll while row 25 stands apart, and many expected values follow from that.
 */
#include "screen/screen.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "stops/messages.hpp"
#include "stops/stops.hpp"
#include "support/screen_text.hpp"

namespace {

// Neither a blank nor one of the letters the print cases write, so the three kinds of cell can be
// counted apart.
constexpr std::uint8_t filler = '.';

// A screen whose every cell holds a dot, so that blanks made by an operation show.
TextScreen dottedScreen() {
    TextScreen screen;
    for (auto& row : screen.cells) row.fill(Cell{filler, 7});
    return screen;
}

// Looks at the character code alone; a cell counts whatever its attribute.
int countCells(const TextScreen& screen, std::uint8_t code) {
    int count = 0;
    for (const auto& row : screen.cells)
        for (const Cell& cell : row) count += cell.code == code ? 1 : 0;
    return count;
}

// Everything an operation could change.
void expectSameScreen(const TextScreen& a, const TextScreen& b) {
    EXPECT_EQ(a.cells, b.cells);
    EXPECT_EQ(a.cursorRow, b.cursorRow);
    EXPECT_EQ(a.cursorColumn, b.cursorColumn);
    EXPECT_EQ(a.foreground, b.foreground);
    EXPECT_EQ(a.background, b.background);
    EXPECT_EQ(a.cursorVisible, b.cursorVisible);
    EXPECT_EQ(a.used, b.used);
    EXPECT_EQ(a.scrollCount, b.scrollCount);
    EXPECT_EQ(a.clearCount, b.clearCount);
}

// One printLine call: start position and text length, then where text and cursor must end up.
struct PrintCase {
    const char* name;
    int row;
    int column;
    int length;
    // Where the text's first and last characters end up; row 0: the text is empty.
    int firstRow, firstColumn, lastRow, lastColumn;
    int cursorRow, cursorColumn;
    int scrolls;
    int blanks;  // cells blanked by the scrolls and not written again
};

TEST(ScreenTest, PrintLinePlacesTextWrapsAndScrolls) {
    // A text that does not fit in the rest of a row moves whole to a fresh row, unless it already
    // starts in column 1; there it runs on. So 11 characters at column 70 fill 70 to 80, and 12 go
    // to the next row. In the case of 100 at row 24, two scrolls blank 160 cells and the last 20
    // characters fill some again, which leaves 140.
    const std::vector<PrintCase> cases{
        {"empty line on row 10", 10, 1, 0, 0, 0, 0, 0, 11, 1, 0, 0},
        {"on row 24: scrolls, text on 23", 24, 1, 3, 23, 1, 23, 3, 24, 1, 1, 80},
        {"on row 25: stays there, rows 1-24 scroll", 25, 1, 3, 25, 1, 25, 3, 24, 1, 1, 80},
        {"exact fit to column 80: one line end", 5, 1, 80, 5, 1, 5, 80, 6, 1, 0, 0},
        {"exact fit on row 24: one scroll", 24, 1, 80, 23, 1, 23, 80, 24, 1, 1, 80},
        {"11 at column 70 stays on the row", 3, 70, 11, 3, 70, 3, 80, 4, 1, 0, 0},
        {"12 at column 70 starts a fresh row", 3, 70, 12, 4, 1, 4, 12, 5, 1, 0, 0},
        {"20 at column 70 starts a fresh row", 3, 70, 20, 4, 1, 4, 20, 5, 1, 0, 0},
        {"100 at row 5 runs on into row 6", 5, 1, 100, 5, 1, 6, 20, 7, 1, 0, 0},
        {"100 at row 24 scrolls twice", 24, 1, 100, 22, 1, 23, 20, 24, 1, 2, 140},
        {"100 at column 50 of row 24: a fresh row first", 24, 50, 100, 22, 1, 23, 20, 24, 1, 3, 140},
    };
    for (const PrintCase& row : cases) {
        SCOPED_TRACE(row.name);
        TextScreen screen = dottedScreen();
        locate(screen, row.row, row.column);
        std::string text;
        // Cycling letters make a lost, doubled or swapped character show in the comparison.
        for (int k = 0; k < row.length; ++k) text += static_cast<char>('A' + k % 26);
        printLine(screen, text);

        EXPECT_EQ(screen.cursorRow, row.cursorRow);
        EXPECT_EQ(screen.cursorColumn, row.cursorColumn);
        EXPECT_EQ(screen.scrollCount, static_cast<std::uint64_t>(row.scrolls));
        // Every character once, in reading order from the first position on, and nothing else.
        std::string read;
        if (row.firstRow != 0) {
            // Cuts the text back out of the rows: the first from its start column, the last up to
            // its end column, those between in full. For 100 at row 5 that is 80 characters of row
            // 5 and 20 of row 6.
            for (int r = row.firstRow; r <= row.lastRow; ++r) {
                const std::string line = rowText(screen, r);
                const int from = r == row.firstRow ? row.firstColumn : 1;
                const int to = r == row.lastRow ? row.lastColumn : 80;
                read += line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
            }
        }
        EXPECT_EQ(read, text);
        EXPECT_EQ(countCells(screen, ' '), row.blanks);
        // The grid has 25 x 80 = 2000 cells, and each must be text, blank or dot. A stray write
        // anywhere upsets the sum.
        EXPECT_EQ(countCells(screen, filler), 2000 - row.length - row.blanks);
        // The line end comes after the text, so a scroll leaves row 24 empty.
        if (row.scrolls > 0) {
            EXPECT_EQ(rowText(screen, 24), std::string(80, ' '));
        }
        // Scrolling must not touch row 25; only the case that prints there may change it.
        if (row.row != 25) {
            EXPECT_EQ(rowText(screen, 25), std::string(80, '.'));
        }
    }
}

TEST(ScreenTest, WritesAndScrollBlanksTakeTheCurrentAttribute) {
    TextScreen screen = dottedScreen();
    // 20 is 16 + 4: the 16 becomes the blink bit 128 of the attribute and the 4 stays as the
    // colour.
    setForeground(screen, 20);  // red, blinking
    locate(screen, 24, 1);
    printLine(screen, "A");
    // The line end on row 24 has scrolled the letter up to row 23.
    EXPECT_EQ(screen.at(23, 1), (Cell{'A', 128 + 4}));
    setForeground(screen, 12);
    // A second scroll, now under colour 12: the new row 24 must take 12 while the letter moves to
    // row 22 with its old attribute.
    printLine(screen, "");
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(screen.at(24, column), (Cell{' ', 12}));
    // Cells already there keep their colours.
    EXPECT_EQ(screen.at(22, 1), (Cell{'A', 128 + 4}));
    EXPECT_EQ(currentAttribute(screen), 12);
}

TEST(ScreenTest, ClearScreenBlanksAllRowsOrKeepsTheKeyLine) {
    for (const bool keyLine : {false, true}) {
        SCOPED_TRACE(keyLine ? "key line shown" : "no key line");
        TextScreen screen = dottedScreen();
        setForeground(screen, 9);
        locate(screen, 12, 40);
        // Sets the flag without drawing anything, so the labels found on row 25 later can only
        // come from clearScreen.
        screen.keyLineShown = keyLine;
        clearScreen(screen);
        EXPECT_EQ(screen.cursorRow, 1);
        EXPECT_EQ(screen.cursorColumn, 1);
        EXPECT_EQ(screen.foreground, 9);
        EXPECT_EQ(screen.clearCount, 1U);
        for (int row = 1; row <= 24; ++row) EXPECT_EQ(rowText(screen, row), std::string(80, ' '));
        std::string lastRow(80, ' ');
        if (keyLine) {
            // Labels stand eight columns apart, key n at index 8 * (n - 1), so 9 is at 64. The 10
            // takes two cells, 72 and 73, and is put in by hand.
            for (int n = 1; n <= 9; ++n) lastRow[static_cast<std::size_t>(8 * (n - 1))] = static_cast<char>('0' + n);
            lastRow[72] = '1';
            lastRow[73] = '0';
        }
        EXPECT_EQ(rowText(screen, 25), lastRow);
        // Row 25 takes the current attribute in both cases, labels or not.
        for (int column = 1; column <= 80; ++column) ASSERT_EQ(screen.at(25, column).attribute, 9);
    }
}

TEST(ScreenTest, KeyLineComesAndGoesInTheCurrentAttribute) {
    TextScreen screen = dottedScreen();
    setForeground(screen, 3);
    locate(screen, 4, 4);
    writeKeyLine(screen);
    EXPECT_EQ(rowText(screen, 25).substr(0, 18), "1       2       3 ");
    // The last two labels, from column 65 to the right edge.
    EXPECT_EQ(rowText(screen, 25).substr(64, 16), "9       10      ");
    EXPECT_EQ(screen.at(25, 2).attribute, 3);
    eraseKeyLine(screen);
    EXPECT_EQ(rowText(screen, 25), std::string(80, ' '));
    // Drawing and erasing the key line both leave the cursor where it was.
    EXPECT_EQ(screen.cursorRow, 4);
    EXPECT_EQ(screen.cursorColumn, 4);
}

// The foreground cases use only the first number and leave the second at 0.
struct ArgumentCase {
    int first;
    int second;
    bool accepted;
};

// Runs the operation and expects the fatal stop for an illegal function call, with the screen as
// it was before. ADD_FAILURE does not leave the function, so the screen is compared even when the
// argument was wrongly accepted.
void expectIllegalFunctionCall(TextScreen& screen, auto operation) {
    const TextScreen before = screen;
    try {
        operation(screen);
        ADD_FAILURE() << "accepted";
    } catch (const ProgramStop& stop) {
        EXPECT_EQ(stop.kind, StopKind::fatalError);
        EXPECT_EQ(stop.number, errorNumber::illegalFunctionCall);
    }
    expectSameScreen(screen, before);
}

TEST(ScreenTest, LocateChecksItsArgumentsBeforeAnythingChanges) {
    const std::vector<ArgumentCase> cases{{25, 80, true}, {1, 1, true},   {0, 1, false},  {26, 1, false},
                                          {1, 0, false},  {1, 81, false}, {-1, 1, false}, {25, 0, false}};
    for (const ArgumentCase& row : cases) {
        SCOPED_TRACE(std::to_string(row.first) + "," + std::to_string(row.second));
        TextScreen screen;  // unused: a refused locate must not hide the mark either
        if (row.accepted) {
            locate(screen, row.first, row.second);
            EXPECT_EQ(screen.cursorRow, row.first);
            EXPECT_EQ(screen.cursorColumn, row.second);
        } else {
            expectIllegalFunctionCall(screen, [&](TextScreen& s) { locate(s, row.first, row.second); });
        }
    }
    // The key line takes row 25 away.
    TextScreen screen = dottedScreen();
    screen.keyLineShown = true;
    expectIllegalFunctionCall(screen, [](TextScreen& s) { locate(s, 25, 1); });
    // The key line costs only row 25; the last cell of row 24 can still be reached.
    locate(screen, 24, 80);
    EXPECT_EQ(screen.cursorRow, 24);
}

TEST(ScreenTest, SetForegroundChecksItsArgumentAndRecoloursNothing) {
    const std::vector<ArgumentCase> cases{{0, 0, true}, {31, 0, true}, {32, 0, false}, {-1, 0, false}};
    for (const ArgumentCase& row : cases) {
        SCOPED_TRACE(row.first);
        TextScreen screen = dottedScreen();
        // No case passes 5, so both an accepted change and a wrong one after a refusal would show.
        screen.foreground = 5;
        if (row.accepted) {
            setForeground(screen, row.first);
            EXPECT_EQ(screen.foreground, row.first);
            // The new colour applies to later writes; cells already on the screen keep their 7.
            EXPECT_EQ(countCells(screen, filler), 2000);
            EXPECT_EQ(screen.at(1, 1).attribute, 7);
        } else {
            expectIllegalFunctionCall(screen, [&](TextScreen& s) { setForeground(s, row.first); });
        }
    }
}

// The report's location names the statement that passed the bad argument, not the check.
TEST(ScreenTest, RefusalIsReportedWhereTheCallStands) {
    TextScreen screen;
    std::optional<ProgramStop> refused;
    unsigned callLine = 0;
    try {
        // This must stay directly above the call: __LINE__ + 1 names the very next line, and
        // anything put between the two breaks the test. The same holds for the second call below.
        callLine = __LINE__ + 1;
        locate(screen, 0, 1);
    } catch (const ProgramStop& stop) {
        // Copied out, because the caught object is gone once the handler ends.
        refused = stop;
    }
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->locationLine, callLine);
    // Without this the second half could pass on the stop left over from the first.
    refused.reset();
    try {
        callLine = __LINE__ + 1;
        setForeground(screen, 32);
    } catch (const ProgramStop& stop) {
        refused = stop;
    }
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->locationLine, callLine);
}

// One control byte: the cursor before and after it, and how many cells it blanks.
struct ControlCase {
    std::uint8_t code;
    int row, column;              // before
    int cursorRow, cursorColumn;  // after
    int blanks;                   // cells written with a blank
};

TEST(ScreenTest, ControlBytesMoveTheCursorAndWriteNoGlyph) {
    // Byte 9 writes blanks up to the next stop, eight columns apart: from column 12 to 17 is 5
    // blanks. Column 81 means the row is full and the line end still due, so a tab there first
    // goes to row 6 and then blanks 8 cells. Bytes 28 to 31 move right, left, up and down; they
    // scroll nothing and do not leave row 25.
    const std::vector<ControlCase> cases{
        {7, 5, 5, 5, 5, 0},
        {9, 5, 1, 5, 9, 8},     {9, 5, 9, 5, 17, 8},   {9, 5, 12, 5, 17, 5},  {9, 5, 80, 5, 81, 1},
        {9, 5, 81, 6, 9, 8},    {10, 5, 30, 6, 1, 0},  {13, 25, 30, 24, 1, 80}, {11, 9, 9, 1, 1, 0},
        {28, 5, 5, 5, 6, 0},    {28, 5, 80, 6, 1, 0},  {28, 5, 81, 6, 1, 0},  {28, 24, 80, 24, 80, 0},
        {28, 25, 80, 25, 80, 0}, {29, 5, 5, 5, 4, 0},  {29, 5, 1, 4, 80, 0},  {29, 1, 1, 1, 1, 0},
        {29, 25, 1, 25, 1, 0},  {29, 5, 81, 5, 80, 0}, {30, 5, 5, 4, 5, 0},   {30, 1, 5, 1, 5, 0},
        {30, 25, 5, 25, 5, 0},  {31, 5, 5, 6, 5, 0},   {31, 24, 5, 24, 5, 0}, {31, 25, 5, 25, 5, 0},
    };
    for (const ControlCase& row : cases) {
        SCOPED_TRACE("byte " + std::to_string(row.code) + " at " + std::to_string(row.row) + "," +
                     std::to_string(row.column));
        TextScreen screen = dottedScreen();
        // Set directly, since locate refuses column 81.
        screen.cursorRow = row.row;
        screen.cursorColumn = row.column;
        putChar(screen, row.code);
        EXPECT_EQ(screen.cursorRow, row.cursorRow);
        EXPECT_EQ(screen.cursorColumn, row.cursorColumn);
        EXPECT_EQ(countCells(screen, ' '), row.blanks);
        EXPECT_EQ(screen.bellsPending, row.code == 7 ? 1 : 0);
    }
    // 12 clears the screen.
    TextScreen screen = dottedScreen();
    locate(screen, 3, 3);
    putChar(screen, 12);
    EXPECT_EQ(countCells(screen, ' '), 2000);
    EXPECT_EQ(screen.cursorRow, 1);
    EXPECT_EQ(screen.clearCount, 1U);
    // The other bytes below 32, 8 among them, are glyphs.
    for (const int code : {0, 1, 8, 27, 127}) {
        SCOPED_TRACE(code);
        TextScreen glyph = dottedScreen();
        locate(glyph, 2, 2);
        putChar(glyph, static_cast<std::uint8_t>(code));
        // The code is stored as it is, and the cursor steps on by one as for a letter.
        EXPECT_EQ(glyph.at(2, 2).code, code);
        EXPECT_EQ(glyph.cursorColumn, 3);
    }
}

TEST(ScreenTest, FirstOperationHidesTheMarkAndNoneShowsItAgain) {
    TextScreen screen;
    EXPECT_TRUE(screen.cursorVisible);
    // Setting a colour does not count as using the screen, so the mark stays and used is still
    // false.
    setForeground(screen, 3);  // moves nothing
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_FALSE(screen.used);
    clearScreen(screen);
    EXPECT_FALSE(screen.cursorVisible);
    EXPECT_TRUE(screen.used);
    // By now used is true, so the operations that follow must leave the mark as line input set it.
    screen.cursorVisible = true;  // line input shows it
    locate(screen, 3, 3);
    printLine(screen, "x");
    EXPECT_TRUE(screen.cursorVisible);
}

}  // namespace
