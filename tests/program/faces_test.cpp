/*
 * Checks that drawing a die face changes the cells of that face and no others, and where it leaves
 * the cursor. A test fills the shared textScreen with a known pattern, sets the position in
 * programState, calls drawFace, then compares the cells inside with a picture and those outside
 * with the pattern. Position and colour reach drawFace through globals, not arguments, so they
 * must be set before the call. Loops that draw several times run SetUp again to wipe the previous
 * result.
 */
#include "program/faces.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/display.hpp"
#include "program/state.hpp"

namespace {

// The faces as a reader sees them; a die face is box lines and solid-block pips.
using Picture = std::array<std::string_view, 9>;

// Index 0 is the face for 1, so lookups use value - 1. Blanks belong to the picture and are
// compared like the lines and pips.
const std::array<Picture, 6> pictures{{
    {"┌──────────────────┐", "│                  │", "│                  │", "│                  │",
     "│        ██        │", "│                  │", "│                  │", "│                  │",
     "└──────────────────┘"},
    {"┌──────────────────┐", "│                  │", "│    ██            │", "│                  │",
     "│                  │", "│                  │", "│            ██    │", "│                  │",
     "└──────────────────┘"},
    {"┌──────────────────┐", "│                  │", "│    ██            │", "│                  │",
     "│        ██        │", "│                  │", "│            ██    │", "│                  │",
     "└──────────────────┘"},
    {"┌──────────────────┐", "│                  │", "│    ██      ██    │", "│                  │",
     "│                  │", "│                  │", "│    ██      ██    │", "│                  │",
     "└──────────────────┘"},
    {"┌──────────────────┐", "│                  │", "│    ██      ██    │", "│                  │",
     "│        ██        │", "│                  │", "│    ██      ██    │", "│                  │",
     "└──────────────────┘"},
    {"┌──────────────────┐", "│                  │", "│    ██      ██    │", "│                  │",
     "│    ██      ██    │", "│                  │", "│    ██      ██    │", "│                  │",
     "└──────────────────┘"},
}};

// The picture's characters as the CP437 codes the screen holds.
std::vector<std::uint8_t> cp437(std::string_view utf8) {
    struct Glyph {
        std::string_view text;
        std::uint8_t code;
    };
    constexpr std::array<Glyph, 8> glyphs{{{"┌", 0xDA}, {"┐", 0xBF}, {"└", 0xC0}, {"┘", 0xD9},
                                          {"─", 0xC4}, {"│", 0xB3}, {"█", 0xDB}, {" ", 0x20}}};
    std::vector<std::uint8_t> codes;
    // Box and block characters take three bytes in UTF-8 and a blank takes one, so the text is
    // consumed glyph by glyph; its size in bytes is not its width in columns.
    while (!utf8.empty()) {
        bool matched = false;
        for (const Glyph& glyph : glyphs) {
            if (utf8.starts_with(glyph.text)) {
                codes.push_back(glyph.code);
                utf8.remove_prefix(glyph.text.size());
                matched = true;
                break;
            }
        }
        if (!matched) {
            // Nothing was removed from the text in this pass, so going on would loop for ever.
            ADD_FAILURE() << "picture holds an unknown character";
            return codes;
        }
    }
    return codes;
}

// A cell no face ever holds, different at every position, so a stray write shows.
Cell patternCell(int row, int column) {
    // The letter moves on by 1 per column and by 7 per row, modulo 26, so a shift by one cell
    // shows; 1, 1 holds 'i' with attribute 0x12. Attributes run from 0x10 to 0x6F, clear of the
    // drawing colours 11 and 14.
    return Cell{static_cast<std::uint8_t>('a' + (row * 7 + column) % 26), static_cast<std::uint8_t>(0x10 + (row + column) % 96)};
}

class FaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        textScreen = TextScreen{};
        for (int row = 1; row <= screenRows; ++row) {
            for (int column = 1; column <= screenColumns; ++column) textScreen.at(row, column) = patternCell(row, column);
        }
        setForeground(14);
        locate(1, 1);
    }

    static void place(int row, int column) {
        // SetUp does not reset programState, so a position stays in force until the next call of
        // this helper.
        programState.faceRow = row;
        programState.faceColumn = column;
    }

    // Every cell of the grid: the face where it was drawn, the pattern everywhere else.
    static void expectFaceAt(int row, int column, const Picture& picture, std::uint8_t attribute) {
        for (int offset = 0; offset < 9; ++offset) {
            const std::vector<std::uint8_t> codes = cp437(picture[static_cast<std::size_t>(offset)]);
            // Guards the indexing of codes below. A failed ASSERT leaves this helper but not the
            // test that called it.
            ASSERT_EQ(codes.size(), 20u);
            for (int index = 0; index < 20; ++index) {
                const Cell& cell = textScreen.at(row + offset, column + index);
                EXPECT_EQ(cell.code, codes[static_cast<std::size_t>(index)]) << "offset " << offset << " column " << index;
                EXPECT_EQ(cell.attribute, attribute) << "offset " << offset << " column " << index;
            }
        }
    }
};

struct Box {
    int row, column;
    // The far edges are exclusive: a box at 3, 14 covers rows 3 to 11 and columns 14 to 33.
    bool holds(int r, int c) const { return r >= row && r < row + 9 && c >= column && c < column + 20; }
};

void expectPatternOutside(const std::vector<Box>& boxes) {
    // Strays are counted so that a scrolled screen gives one message, not hundreds. With no boxes
    // the whole screen must still hold the pattern.
    int stray = 0;
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            bool inside = false;
            for (const Box& box : boxes) inside = inside || box.holds(row, column);
            if (!inside && !(textScreen.at(row, column) == patternCell(row, column))) ++stray;
        }
    }
    EXPECT_EQ(stray, 0) << "cells outside the faces changed";
}

// The one-die place and the two places of the two-dice layout.
constexpr std::array<Box, 3> places{{{9, 30}, {3, 14}, {15, 44}}};

TEST_F(FaceTest, EveryFaceAtEveryPlaceIsExactlyItsPicture) {
    for (const Box& at : places) {
        for (int value = 1; value <= 6; ++value) {
            SCOPED_TRACE(testing::Message() << "value " << value << " at " << at.row << "," << at.column);
            SetUp();
            place(at.row, at.column);
            const std::uint64_t scrolls = textScreen.scrollCount;
            drawFace(value);
            expectFaceAt(at.row, at.column, pictures[static_cast<std::size_t>(value - 1)], 14);
            expectPatternOutside({at});
            // The cursor ends in column 1 of the row just under the face, whatever the face's
            // column: 9 + 9 = 18 for the one-die place.
            EXPECT_EQ(textScreen.cursorRow, at.row + 9);
            EXPECT_EQ(textScreen.cursorColumn, 1);
            EXPECT_EQ(textScreen.scrollCount, scrolls);
            EXPECT_EQ(textScreen.foreground, 14);
        }
    }
}

TEST_F(FaceTest, LowerFaceEndsOnRow23AndLeavesTheCursorOnRow24WithoutScrolling) {
    place(15, 44);
    drawFace(6);
    EXPECT_EQ(textScreen.cursorRow, 24);
    EXPECT_EQ(textScreen.cursorColumn, 1);
    EXPECT_EQ(textScreen.scrollCount, 0u);
    // Row 24 keeps what it held: nothing scrolled into it.
    for (int column = 1; column <= screenColumns; ++column) EXPECT_EQ(textScreen.at(24, column), patternCell(24, column));
}

TEST_F(FaceTest, SecondFaceOfTheTwoDiceLayoutLeavesTheFirstAlone) {
    setForeground(11);
    place(3, 14);
    drawFace(5);
    place(15, 44);
    drawFace(2);
    // The first face is compared after the second is drawn, so damage done by the second would
    // show here.
    expectFaceAt(3, 14, pictures[4], 11);
    expectFaceAt(15, 44, pictures[1], 11);
    expectPatternOutside({{3, 14}, {15, 44}});
}

TEST_F(FaceTest, ValueThatIsNoDieDrawsNothing) {
    // The match has to be exact: 2.5 is not rounded to a die, and 1.0000001 is stored as the next
    // Single above 1, not as 1.
    for (const Single value : {Single{0.0}, Single{7.0}, Single{2.5}, Single{-1.0}, Single{1.0000001}}) {
        SCOPED_TRACE(testing::Message() << "value " << static_cast<double>(value));
        SetUp();
        // Has to follow SetUp, which puts the cursor at 1, 1. Starting from 2, 5 makes a move to
        // column 1 or to the row under the face visible.
        locate(2, 5);
        place(9, 30);
        drawFace(value);
        expectPatternOutside({});
        EXPECT_EQ(textScreen.cursorRow, 2);
        EXPECT_EQ(textScreen.cursorColumn, 5);
    }
}

}  // namespace
