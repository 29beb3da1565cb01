#include "program/program.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "numbers/random.hpp"
#include "program/state.hpp"
#include "stops/stops.hpp"
#include "support/console_streams.hpp"
#include "support/piped_input.hpp"
#include "support/screen_text.hpp"
#include "terminal/terminal.hpp"

namespace {

// Where the faces stand: the top-left corner of each is the box's corner character.
constexpr std::uint8_t faceCorner = 218;

struct FacePlace {
    int row;
    int column;
};
constexpr FacePlace oneDieFace{9, 30};
constexpr FacePlace firstOfTwo{3, 14};
constexpr FacePlace secondOfTwo{15, 44};
// The second face's far corner lies outside the one-die face, which covers (15, 44).
constexpr FacePlace secondOfTwoEnd{23, 63};

const Cell& cellAt(FacePlace place) { return textScreen.at(place.row, place.column); }

// This test program reads the time of day from RTK_TEST_CLOCK (linked in from the end-to-end
// tests), and each run starts from the generator as the program loads it, so the clock alone
// decides the rolls. The first roll is then (2,2) from doubleClock and (5,2) from otherClock.
constexpr const char* doubleClock = "09:15:30.25";
constexpr const char* otherClock = "12:34:56.38";

void setClock(const char* reading) { ::setenv("RTK_TEST_CLOCK", reading, 1); }

// Runs the program from its first statement with standard input a pipe holding `input`,
// as when it is redirected, until it stops.
class FlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        textScreen = TextScreen{};
        programState = ProgramState{};
        keyQueue.clear();
        setConsoleStreamsForTest(false, false);
        randomGenerator = RandomGenerator{};
        setClock(otherClock);
    }

    void TearDown() override {
        pipedInput.reset();
        setConsoleStreamsForTest(false, false);
        keyQueue.clear();
    }

    ProgramStop runWithInput(const std::string& input) {
        pipedInput.emplace(input);
        setConsoleStreamsForTest(false, false);
        return runToStop();
    }

    // Keys as the keyboard would queue them; with no terminal, nothing else ever comes.
    ProgramStop runWithKeys(const std::vector<KeyStroke>& keys) {
        keyQueue.assign(keys.begin(), keys.end());
        setConsoleStreamsForTest(true, false);
        return runToStop();
    }

    static ProgramStop runToStop() {
        try {
            runProgram();
        } catch (const ProgramStop& stop) {
            return stop;
        }
    }

    std::optional<PipedStandardInput> pipedInput;
};

struct ModeCase {
    const char* line;
    bool twoDice;
    double diceCount;
    bool rollsDouble = false;  // run from doubleClock, else from otherClock
};

const ModeCase modeCases[] = {
    {"2\n", true, 2, true}, {"2.0\n", true, 2},       {"1.99999999\n", true, 2, true},
    {"1\n", false, 1},      {"0\n", false, 0},        {"3\n", false, 3, true},
    {"-2\n", false, -2},    {"1.5\n", false, 1.5},    {"\n", false, 0},
};

// After the first roll the input runs out at the key read: the program ends there, with
// the roll's faces still on the screen.
TEST_F(FlowTest, OnlyExactlyTwoGivesTwoDice) {
    for (const ModeCase& row : modeCases) {
        SCOPED_TRACE(std::string("typed ") + row.line + (row.rollsDouble ? " at the double's clock" : ""));
        SetUp();
        if (row.rollsDouble) setClock(doubleClock);
        const ProgramStop stop = runWithInput(row.line);
        TearDown();
        EXPECT_EQ(stop.kind, StopKind::normalEnd);
        EXPECT_EQ(static_cast<double>(programState.diceCount), row.diceCount);
        const int dieOne = static_cast<int>(programState.dieOne);
        const int dieTwo = static_cast<int>(programState.dieTwo);
        ASSERT_EQ(dieOne == dieTwo, row.rollsDouble) << "the clock no longer rolls what the case needs: " << dieOne
                                                     << "," << dieTwo;
        if (row.twoDice) {
            // A double in light cyan, any other pair in yellow.
            const std::uint8_t colour = row.rollsDouble ? 11 : 14;
            EXPECT_EQ(cellAt(firstOfTwo), (Cell{faceCorner, colour}));
            EXPECT_EQ(cellAt(secondOfTwo), (Cell{faceCorner, colour}));
            EXPECT_EQ(cellAt(secondOfTwoEnd), (Cell{217, colour}));
            EXPECT_NE(cellAt(oneDieFace).code, faceCorner);
        } else {
            // The second die is drawn but not shown, so a double of it changes no colour.
            EXPECT_EQ(cellAt(oneDieFace), (Cell{faceCorner, 14}));
            EXPECT_EQ(cellAt(firstOfTwo).code, 32);
            EXPECT_EQ(cellAt(secondOfTwoEnd).code, 32);
        }
        // Both dice are drawn in either mode.
        EXPECT_GE(dieTwo, 1);
        EXPECT_LE(dieTwo, 6);
        EXPECT_EQ(programState.dieTwo.value, std::floor(programState.dieTwo.value));
    }
}

TEST(ModeChoiceTest, ExactEqualityWithTwo) {
    EXPECT_TRUE(wantsTwoDice(2.0));
    for (const double other : {1.0, 0.0, 3.0, -2.0, 1.5, 1.9999998807907104, 2.0000002384185791, -0.0}) {
        EXPECT_FALSE(wantsTwoDice(other)) << other;
    }
}

TEST_F(FlowTest, TitleScreenBeforeThePrompt) {
    // An entry the parser refuses leaves the title in place and asks again; the end of
    // input then stops the program in the middle of the second line.
    const ProgramStop stop = runWithInput("two\n");
    EXPECT_EQ(stop.kind, StopKind::fatalError);
    EXPECT_EQ(stop.number, errorNumber::inputPastEndOfFile);

    struct Line {
        int row;
        int column;
        std::string text;
        int colour;
    };
    const std::string rule(22, '\xC4');
    const std::vector<Line> lines{
        {5, 1, std::string(28, ' ') + "\xDA" + rule + "\xBF", 14},
        {6, 1, std::string(28, ' ') + "\xB3    Rattletumblekin   \xB3 ", 15},
        {7, 1, std::string(28, ' ') + "\xC0" + rule + "\xD9", 14},
        {11, 4, "     After this screen, every key press will yield a roll of the dice, ", 13},
        {12, 1, "           except for the ESC key, which will result in program exit.    ", 13},
        {14, 1, "                Please note that when using two dice, doubles will", 9},
        {15, 1, "                              be displayed in blue.", 9},
        {18, 1, std::string(diceCountPrompt) + "two", 12},
        {20, 1, "Redo from start", 12},
        {21, 1, std::string(diceCountPrompt), 12},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE("row " + std::to_string(line.row));
        const int lastColumn = line.column + static_cast<int>(line.text.size()) - 1;
        EXPECT_EQ(rowText(textScreen, line.row, line.column, lastColumn), line.text);
        for (int column = line.column; column <= lastColumn; ++column) {
            ASSERT_EQ(textScreen.at(line.row, column).attribute, line.colour) << "column " << column;
        }
        EXPECT_EQ(rowText(textScreen, line.row, lastColumn + 1, 80), std::string(static_cast<std::size_t>(80 - lastColumn), ' '));
    }
    for (const int blankRow : {1, 2, 3, 4, 8, 9, 10, 13, 16, 17, 19, 22, 23, 24, 25}) {
        EXPECT_EQ(rowText(textScreen, blankRow, 1, 80), std::string(80, ' ')) << "row " << blankRow;
    }
}

// Every key rolls again, whatever its text: an extended key, a break code that readKey
// drops (so the next key is taken with it), Ctrl+C. Only Escape leads to the credits.
TEST_F(FlowTest, EveryKeyButEscapeRollsAgain) {
    const std::vector<KeyStroke> keys{
        {'2', 0}, {13, 0},  // the dice count
        {0, 72},            // Up
        {0, 0}, {3, 0},     // the break code, dropped, then Ctrl+C
        {'x', 0},
        {27, 0},
    };
    const ProgramStop stop = runWithKeys(keys);
    EXPECT_EQ(stop.kind, StopKind::normalEnd);
    EXPECT_EQ(programState.key, "\x1b");
    // The title, then per roll a clear in the roll and one after its key, except after the
    // last, whose key (Escape) leads to the credits and their clear: four rolls.
    EXPECT_EQ(textScreen.clearCount, 1u + 4u * 2u);
    EXPECT_EQ(rowText(textScreen, 1, 1, 18), "Brought to you by ");
    EXPECT_EQ(textScreen.cursorRow, 15);
    EXPECT_TRUE(keyQueue.empty());
}

TEST_F(FlowTest, EscapeFromRedirectedInputEndsInTheCredits) {
    const ProgramStop stop = runWithInput("1\n\x1b");
    EXPECT_EQ(stop.kind, StopKind::normalEnd);
    EXPECT_EQ(rowText(textScreen, 1, 1, 50), "Brought to you by R.M. Pellicant (rmp@example.org)");
    EXPECT_EQ(textScreen.clearCount, 1u + 1u + 1u);
}

}  // namespace
