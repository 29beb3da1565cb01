#include "program/credits.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "console/display.hpp"
#include "numbers/random.hpp"
#include "program/state.hpp"
#include "stops/stops.hpp"
#include "support/screen_text.hpp"

namespace {

std::uint32_t stepsAfter(std::uint32_t state, int steps) {
    for (int step = 0; step < steps; ++step) {
        state = static_cast<std::uint32_t>((std::uint64_t{state} * 16598013 + 12820163) % 16777216);
    }
    return state;
}

class CreditsTest : public ::testing::Test {
protected:
    void SetUp() override {
        textScreen = TextScreen{};
        programState = ProgramState{};
        // Something on the screen, and a colour of its own for the blanks of the clear.
        for (int row = 1; row <= screenRows; ++row) {
            for (int column = 1; column <= screenColumns; ++column) textScreen.at(row, column) = Cell{'x', 0x1E};
        }
        setForeground(12);
    }

    ProgramStop runCredits() {
        try {
            showCredits();
        } catch (const ProgramStop& stop) {
            return stop;
        }
        ADD_FAILURE() << "showCredits returned";
        return {};
    }
};

TEST_F(CreditsTest, EndsNormallyWithTheNameInBrightWhiteAndTheCursorOnRow15) {
    constexpr std::uint32_t start = 0x2A5F01;
    randomGenerator.state = start;
    const ProgramStop stop = runCredits();
    EXPECT_EQ(stop.kind, StopKind::normalEnd);
    // 200 passes of 13 characters, one number each.
    EXPECT_EQ(randomGenerator.state, stepsAfter(start, 2600));

    const std::string line = "Brought to you by R.M. Pellicant (rmp@example.org)";
    EXPECT_EQ(rowText(textScreen, 1), line + std::string(80 - line.size(), ' '));
    for (int column = 1; column <= screenColumns; ++column) {
        SCOPED_TRACE("column " + std::to_string(column));
        const bool written = column <= static_cast<int>(line.size());
        EXPECT_EQ(textScreen.at(1, column).attribute, written ? 15 : 12);
    }
    EXPECT_EQ(rowText(textScreen, 1).substr(18, 14), "R.M. Pellicant");
    for (int row = 2; row <= screenRows; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        for (int column = 1; column <= screenColumns; ++column) {
            ASSERT_EQ(textScreen.at(row, column), (Cell{32, 12})) << "column " << column;
        }
    }
    EXPECT_EQ(textScreen.cursorRow, 15);
    EXPECT_EQ(textScreen.cursorColumn, 1);
    EXPECT_EQ(textScreen.foreground, 15);
    EXPECT_EQ(textScreen.scrollCount, 0u);
    EXPECT_EQ(static_cast<double>(programState.creditsPass), 201.0);
}

// The twinkle is paced only where someone watches it: with no terminal its passes take no
// time.
TEST_F(CreditsTest, TakesNoTimeWithoutATerminal) {
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(runCredits().kind, StopKind::normalEnd);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
}

}  // namespace

// The twinkle's colour is the generator value scaled to 7-14 and rounded, ties to even;
// the final rewrite in bright white covers it on the screen, so it is checked here.
TEST(TwinkleColourTest, ScalesTheDrawToSevenToFourteen) {
    struct Case {
        double draw;
        std::int16_t colour;
    };
    const Case cases[] = {{0.0, 7}, {0.25, 9}, {0.5, 10}, {0.75, 12}, {1.0 - 1.0 / 16777216.0, 14}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.draw);
        EXPECT_EQ(twinkleColour(row.draw), row.colour);
    }
}
