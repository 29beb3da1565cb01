#include "screen/size_notice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/render.hpp"
#include "screen/screen.hpp"

namespace {

// A model with something in every cell, so that a cell the notice should have left alone
// shows when it changed.
TextScreen filledScreen() {
    TextScreen screen;
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            screen.at(row, column) = Cell{static_cast<std::uint8_t>('a' + (row + column) % 26), 0x0E};
        }
    }
    screen.used = true;
    return screen;
}

struct SizeCase {
    int rows;
    int columns;
    int noticeRow;  // the grid row the notice stands on; 0: none
    const char* notice;
};

TEST(SizeNoticeTest, BelowEightyByTwentyFourTheLastGridRowShowsTheSizes) {
    const std::vector<SizeCase> cases{
        {25, 80, 0, ""},
        {24, 80, 0, ""},  // row 25 holds nothing the program draws
        {60, 200, 0, ""},
        {23, 80, 23, " Terminal 80 x 23: needs 80 x 24 "},
        {25, 79, 25, " Terminal 79 x 25: needs 80 x 24 "},
        {20, 60, 20, " Terminal 60 x 20: needs 80 x 24 "},
        {40, 60, 25, " Terminal 60 x 40: needs 80 x 24 "},  // below the grid: its last row
        {1, 10, 1, " Terminal 10 x 1: needs 80 x 24 "},
    };
    const TextScreen model = filledScreen();
    for (const SizeCase& row : cases) {
        SCOPED_TRACE(std::to_string(row.columns) + " x " + std::to_string(row.rows));
        EXPECT_EQ(terminalTooSmall(row.rows, row.columns), row.noticeRow != 0);
        if (row.noticeRow == 0) continue;
        EXPECT_EQ(sizeNotice(row.rows, row.columns), row.notice);
        const TextScreen shown = withSizeNotice(model, row.rows, row.columns);
        const std::string notice = row.notice;
        for (int r = 1; r <= screenRows; ++r) {
            for (int column = 1; column <= screenColumns; ++column) {
                const bool inNotice = r == row.noticeRow && column <= static_cast<int>(notice.size());
                const Cell wanted = inNotice ? Cell{static_cast<std::uint8_t>(notice[static_cast<std::size_t>(column - 1)]), 0x70}
                                             : model.at(r, column);
                ASSERT_EQ(shown.at(r, column), wanted) << "row " << r << " column " << column;
            }
        }
        EXPECT_EQ(shown.cursorRow, model.cursorRow);
        EXPECT_EQ(shown.cursorColumn, model.cursorColumn);
        EXPECT_EQ(shown.scrollCount, model.scrollCount);
    }
}

// What the terminal gets: the notice while it is small, the model alone once a repaint finds
// it large enough.
TEST(SizeNoticeTest, RenderedWhileSmallAndGoneAfterARepaintAtFullSize) {
    TextScreen model;
    clearScreen(model);
    printLine(model, "hello");
    TerminalView view = makeTerminalView(20, 60);
    const std::string small = renderScreen(view, withSizeNotice(model, 20, 60), RenderOptions{});
    EXPECT_NE(small.find("Terminal 60 x 20: needs 80 x 24"), std::string::npos) << small;
    forgetView(view, 25, 80);
    const std::string full = renderScreen(view, model, RenderOptions{});
    EXPECT_EQ(full.find("Terminal"), std::string::npos) << full;
    EXPECT_NE(full.find("hello"), std::string::npos) << full;
    EXPECT_NE(full.find("\x1b[2J"), std::string::npos) << "a repaint blanks the notice with the rest";
}

}  // namespace
