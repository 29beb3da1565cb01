#include "program/roll.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "console/display.hpp"
#include "numbers/random.hpp"
#include "program/state.hpp"

namespace {

// The generator written out again from its constants, so that the expectations below do
// not take the program's word for any number.
constexpr std::uint32_t stateMask = 0xFFFFFF;
constexpr std::uint32_t multiplier = 16598013;
constexpr std::uint32_t increment = 12820163;

std::uint32_t stepAfter(std::uint32_t state) {
    return static_cast<std::uint32_t>((std::uint64_t{state} * multiplier + increment) % 16777216);
}

// The multiplier is odd, so it has an inverse modulo 2^24 (Newton's iteration doubles the
// correct low bits each time: 3, 6, 12, 24).
std::uint32_t stepBefore(std::uint32_t state) {
    std::uint32_t inverse = multiplier;
    for (int round = 0; round < 4; ++round) inverse *= 2u - multiplier * inverse;
    return ((state - increment) * inverse) & stateMask;
}

std::uint32_t stepsBefore(std::uint32_t state, int steps) {
    for (int step = 0; step < steps; ++step) state = stepBefore(state);
    return state;
}

double valueOf(std::uint32_t state) { return static_cast<double>(state) / 16777216.0; }

struct ExpectedRoll {
    int dieOne = 0;
    int dieTwo = 0;
    float barTotal = 0;
    std::vector<int> barColours;  // one per bar, in order
    int counterAfter = 0;
    std::uint32_t stateAfter = 0;
};

// A roll as the rules give it: the draws in their order, the bar total stored as a float,
// and each bar's colour worked out in closed form rather than by stepping a counter. With
// the counter at c when the roll starts, the colour has moved on before bar k (from 0) once
// for every multiple of 23 among c+1 .. c+k.
ExpectedRoll expectRoll(std::uint32_t state, int counter) {
    const auto draw = [&state] {
        state = stepAfter(state);
        return valueOf(state);
    };
    ExpectedRoll roll;
    roll.dieOne = static_cast<int>(std::floor(draw() * 6 + 1));
    draw();  // the first pause
    roll.dieTwo = static_cast<int>(std::floor(draw() * 6 + 1));
    roll.barTotal = static_cast<float>(draw() * 111 + 111);
    const int bars = static_cast<int>(std::floor(roll.barTotal));
    for (int bar = 0; bar < bars; ++bar) {
        draw();  // the pause before the bar
        roll.barColours.push_back(1 + (counter + bar) / 23 % 15);
    }
    roll.counterAfter = (counter + bars) % 23;
    roll.stateAfter = state;
    return roll;
}

int foregroundOf(const Cell& cell) { return cell.attribute & 0x0F; }

class RollTest : public ::testing::Test {
protected:
    void SetUp() override {
        textScreen = TextScreen{};
        programState = ProgramState{};
        clearScreen();
    }

    void startAt(std::uint32_t state, int counter) {
        randomGenerator.state = state;
        programState.barCounter = counter;
    }

    // The tumble starts at the home position, so its first 23 bars fill rows 1-23 and every
    // later one scrolls the window once; rows 1-23 end up holding the last 23 bars.
    void expectTumbleShown(const ExpectedRoll& expected, std::uint64_t scrollsBefore) {
        const int bars = static_cast<int>(expected.barColours.size());
        EXPECT_EQ(textScreen.scrollCount - scrollsBefore, static_cast<std::uint64_t>(bars - 23));
        for (int row = 1; row <= 23; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            const int colour = expected.barColours[static_cast<std::size_t>(bars - 24 + row)];
            for (int column = 1; column <= 46; ++column) {
                const Cell& cell = textScreen.at(row, column);
                ASSERT_EQ(cell.code, column >= 33 ? 220 : 32) << "column " << column;
                ASSERT_EQ(foregroundOf(cell), colour) << "column " << column;
            }
        }
        EXPECT_EQ(textScreen.cursorRow, 24);
        EXPECT_EQ(textScreen.cursorColumn, 1);
        EXPECT_EQ(textScreen.foreground, expected.barColours.back());
    }

    void expectState(const ExpectedRoll& expected) {
        EXPECT_EQ(static_cast<double>(programState.dieOne), expected.dieOne);
        EXPECT_EQ(static_cast<double>(programState.dieTwo), expected.dieTwo);
        EXPECT_EQ(programState.barTotal.value, expected.barTotal);
        EXPECT_EQ(static_cast<double>(programState.barCounter), expected.counterAfter);
        EXPECT_EQ(randomGenerator.state, expected.stateAfter);
    }
};

TEST(RollModelTest, StepBeforeUndoesAStep) {
    for (const std::uint32_t state : {0u, 1u, 0x58E500u, stateMask}) {
        EXPECT_EQ(stepAfter(stepBefore(state)), state);
        EXPECT_EQ(stepBefore(stepAfter(state)), state);
    }
}

struct RollCase {
    const char* name;
    std::uint32_t state;
    int counter;
    int bars;  // 0: whatever the draws give
};

// The fourth draw is the bar total: its largest value is stored as exactly 222.0 and gives
// 222 bars, the value 0 gives the fewest, 111.
const RollCase rollCases[] = {
    {"seeded at noon", 0x58E500, 0, 0},
    {"counter at 10: first colour lasts 13 bars", 0x123456, 10, 0},
    {"counter at 22: the colour moves on after the first bar", 0x0A0B0C, 22, 0},
    {"largest bar total", stepsBefore(stateMask, 4), 0, 222},
    {"bar total from 0", stepsBefore(0, 4), 5, 111},
};

TEST_F(RollTest, DrawsDiceAndPlaysTheBarsTheRulesGive) {
    for (const RollCase& row : rollCases) {
        SCOPED_TRACE(row.name);
        SetUp();
        startAt(row.state, row.counter);
        const ExpectedRoll expected = expectRoll(row.state, row.counter);
        if (row.bars != 0) {
            ASSERT_EQ(static_cast<int>(expected.barColours.size()), row.bars);
        }
        const std::uint64_t scrollsBefore = textScreen.scrollCount;
        rollAndTumble();
        expectState(expected);
        expectTumbleShown(expected, scrollsBefore);
        EXPECT_GE(programState.dieOne.value, 1.0f);
        EXPECT_LE(programState.dieOne.value, 6.0f);
    }
}

TEST_F(RollTest, LargestTotalIsStoredAsExactly222) {
    startAt(stepsBefore(stateMask, 4), 0);
    rollAndTumble();
    EXPECT_EQ(programState.barTotal.value, 222.0f);
    EXPECT_EQ(textScreen.scrollCount, 222u - 23u);
}

TEST_F(RollTest, CounterAtTenGivesTheFirstColourThirteenBars) {
    const std::uint32_t start = 0x123456;
    const ExpectedRoll expected = expectRoll(start, 10);
    const int bars = static_cast<int>(expected.barColours.size());
    // Row 25 never scrolls, so a tumble begun there keeps its first bar in sight.
    startAt(start, 10);
    locate(25, 1);
    rollAndTumble();
    EXPECT_EQ(textScreen.at(25, 40).code, 220);
    EXPECT_EQ(foregroundOf(textScreen.at(25, 40)), 1);
    // Rows 1-23 show the last 23 bars, and exactly one change of colour among them. With the
    // first colour 13 bars long and every later one 23, the change falls on a bar 13 + 23m
    // (counted from 0), into colour m + 2.
    int changes = 0;
    for (int row = 2; row <= 23; ++row) {
        const int colour = foregroundOf(textScreen.at(row, 40));
        if (colour == foregroundOf(textScreen.at(row - 1, 40))) continue;
        ++changes;
        const int bar = bars - 24 + row;
        EXPECT_EQ(bar % 23, 13) << "row " << row;
        EXPECT_EQ(colour, bar / 23 + 2) << "row " << row;
    }
    EXPECT_EQ(changes, 1);
    expectState(expected);
}

TEST_F(RollTest, EndsWithAClearScreenInTheLastBarsColour) {
    startAt(0x58E500, 0);
    const ExpectedRoll expected = expectRoll(0x58E500, 0);
    const std::uint64_t clearsBefore = textScreen.clearCount;
    rollDice();
    EXPECT_EQ(textScreen.clearCount, clearsBefore + 1);
    EXPECT_EQ(textScreen.cursorRow, 1);
    EXPECT_EQ(textScreen.cursorColumn, 1);
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            ASSERT_EQ(textScreen.at(row, column), (Cell{32, static_cast<std::uint8_t>(expected.barColours.back())}))
                << "row " << row << " column " << column;
        }
    }
    expectState(expected);
}

// The counter carries over from roll to roll, the colour starts again at 1.
TEST_F(RollTest, SecondRollContinuesTheCounterAndRestartsTheColour) {
    const std::uint32_t start = 0x3FF000;
    startAt(start, 0);
    const ExpectedRoll first = expectRoll(start, 0);
    rollDice();
    expectState(first);
    const ExpectedRoll second = expectRoll(first.stateAfter, first.counterAfter);
    const std::uint64_t scrollsBefore = textScreen.scrollCount;
    rollAndTumble();
    expectState(second);
    expectTumbleShown(second, scrollsBefore);
}

}  // namespace
