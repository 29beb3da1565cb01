#include "console/line_input.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "keys/key_codes.hpp"
#include "stops/stops.hpp"
#include "support/console_streams.hpp"
#include "support/key_strokes.hpp"
#include "support/piped_input.hpp"
#include "support/screen_text.hpp"
#include "terminal/terminal.hpp"

namespace {

// The dice-count prompt: 56 bytes.
const std::string dicePrompt = std::string(25, ' ') + "Enter number of dice (1 or 2): ";

// inputNumber on the global screen, with a prompt on row 18 in colour 12, its keys either
// from standard input (a pipe in place of fd 0) or queued as the keyboard would queue them.
class InputNumberTest : public ::testing::Test {
protected:
    void SetUp() override { freshScreen(); }
    void TearDown() override {
        pipedInput.reset();
        setConsoleStreamsForTest(false, false);
        keyQueue.clear();
    }

    void freshScreen() {
        textScreen = TextScreen{};
        for (int row = 1; row <= screenRows; ++row) {
            for (int column = 1; column <= screenColumns; ++column) {
                textScreen.at(row, column) = Cell{static_cast<std::uint8_t>('a' + (row - 1)), 0x1E};
            }
        }
        locate(textScreen, 18, 1);
        setForeground(textScreen, 12);
        keyQueue.clear();
    }

    void giveInput(std::string_view bytes) {
        pipedInput.emplace(bytes);
        setConsoleStreamsForTest(false, false);
    }

    void queueKeys(const std::vector<KeyStroke>& keys) {
        keyQueue.assign(keys.begin(), keys.end());
        setConsoleStreamsForTest(true, false);
    }

    // The stop that ends inputNumber when it does not return.
    ProgramStop stopOf() {
        try {
            inputNumber(dicePrompt);
        } catch (const ProgramStop& stop) {
            return stop;
        }
        ADD_FAILURE() << "inputNumber returned";
        return ProgramStop{StopKind::normalEnd, 0, 0, 0};
    }

    std::string row(int r, int from = 1, int to = 80) { return rowText(textScreen, r, from, to); }
    std::string untouched(int r) { return std::string(80, static_cast<char>('a' + (r - 1))); }

    std::optional<PipedStandardInput> pipedInput;
};

TEST_F(InputNumberTest, ANumberOnTheDicePromptRow) {
    giveInput("2\r");
    EXPECT_EQ(double{inputNumber(dicePrompt)}, 2.0);
    EXPECT_EQ(row(18, 1, 57), dicePrompt + "2");
    EXPECT_EQ(textScreen.at(18, 57), (Cell{'2', 12}));
    EXPECT_EQ(textScreen.at(18, 1).attribute, 12);
    EXPECT_EQ(row(18, 58, 80), untouched(18).substr(57));
    EXPECT_EQ(row(19), untouched(19));
    EXPECT_EQ(textScreen.cursorRow, 19);
    EXPECT_EQ(textScreen.cursorColumn, 1);
    EXPECT_FALSE(textScreen.markForced);
}

TEST_F(InputNumberTest, LinesAndTheirValues) {
    using namespace std::string_literals;
    struct Case {
        std::string input;
        double value;
    };
    const std::vector<Case> cases = {
        {"\r"s, 0.0},                  // an empty line
        {"\n"s, 0.0},                  // a line feed ends a line too
        {"1.5\n"s, 1.5},
        {"12\x1b" "3\r"s, 3.0},       // Escape empties the line
        {"1\x00" "2\r"s, 12.0},       // the byte 0 types nothing
        {"1234567890123456789\b\b\r"s, double{Single(12345678901234567.0)}},  // a group of 16, more, then Backspace
        {"19\x02" "2\r"s, 29.0},      // Ctrl+B back over the word, then overwrite
        {"1\x12" "\x0b" "5\r"s, 5.0},   // Ctrl+R, Ctrl+K: Home ends insert mode again
        {"5\x12\x1d" "2\r"s, 2.0},   // Ctrl+R, Ctrl+]: Left ends it too
        {"5\x1d\x12" "2\r"s, 25.0},  // Ctrl+], Ctrl+R: inserts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        freshScreen();
        giveInput(c.input);
        EXPECT_EQ(double{inputNumber(dicePrompt)}, c.value);
        EXPECT_EQ(textScreen.cursorRow, 19);
        EXPECT_EQ(textScreen.cursorColumn, 1);
    }
}

TEST_F(InputNumberTest, RefusalsAskAgainOnTheRowsBelow) {
    struct Case {
        std::string input;
        std::string message;  // empty: a plain refusal
    };
    const std::vector<Case> cases = {
        {"two\r2\r", ""},
        {"two\n2\n", ""},
        {"two\r\n2\r\n", ""},  // CR LF is one line end
        {"1E39\r2\r", "Overflow"},
        {"1.5%\r2\r", "Type mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        freshScreen();
        giveInput(c.input);
        EXPECT_EQ(double{inputNumber(dicePrompt)}, 2.0);
        const std::string typed = c.input.substr(0, c.input.find_first_of("\r\n"));
        EXPECT_EQ(row(18, 1, 56 + static_cast<int>(typed.size())), dicePrompt + typed);
        EXPECT_EQ(row(19), untouched(19));
        int next = 20;
        if (!c.message.empty()) {
            EXPECT_EQ(row(next, 1, static_cast<int>(c.message.size())), c.message);
            EXPECT_EQ(textScreen.at(next, 1).attribute, 12);
            EXPECT_EQ(textScreen.at(next, static_cast<int>(c.message.size()) + 1), (Cell{'a' + 19, 0x1E}));
            ++next;
        }
        EXPECT_EQ(row(next, 1, 15), "Redo from start");
        EXPECT_EQ(textScreen.at(next, 15).attribute, 12);
        EXPECT_EQ(row(next + 1, 1, 57), dicePrompt + "2");
        EXPECT_EQ(textScreen.cursorRow, next + 2);
        EXPECT_EQ(textScreen.cursorColumn, 1);
    }
}

TEST_F(InputNumberTest, EndOfInputInsideTheNumberIsError62) {
    giveInput("12");
    const ProgramStop stop = stopOf();
    EXPECT_EQ(stop.kind, StopKind::fatalError);
    EXPECT_EQ(stop.number, errorNumber::inputPastEndOfFile);
    EXPECT_EQ(row(18, 57, 58), "12");
    EXPECT_EQ(textScreen.cursorRow, 18);
    EXPECT_EQ(textScreen.cursorColumn, 59);

    // The cursor goes after the last byte even when the line was being edited elsewhere.
    freshScreen();
    giveInput("123\x0b");  // Ctrl+K: home
    EXPECT_EQ(stopOf().number, errorNumber::inputPastEndOfFile);
    EXPECT_EQ(textScreen.cursorColumn, 60);
}

TEST_F(InputNumberTest, BreakStopsWithTheCursorAfterTheTypedText) {
    giveInput("12\x0b\x03" "9\r");
    const ProgramStop stop = stopOf();
    EXPECT_EQ(stop.kind, StopKind::breakStop);
    EXPECT_EQ(row(18, 57, 59), "12" + untouched(18).substr(58, 1));
    EXPECT_EQ(textScreen.cursorRow, 18);
    EXPECT_EQ(textScreen.cursorColumn, 59);
    EXPECT_FALSE(textScreen.markForced);

    for (const KeyStroke breakKey : {typedKey(3), extendedKey(keyCode::ctrlBreak)}) {
        freshScreen();
        queueKeys({typedKey('1'), typedKey('2'), homeKey, breakKey, typedKey('9'), enterKey});
        EXPECT_EQ(stopOf().kind, StopKind::breakStop);
        EXPECT_EQ(textScreen.cursorColumn, 59);
    }
}

TEST_F(InputNumberTest, CursorWaitsAfterThePrompt) {
    // With no keyboard, the wait for a key that cannot come ends the program.
    queueKeys({});
    EXPECT_EQ(stopOf().kind, StopKind::normalEnd);
    EXPECT_EQ(textScreen.cursorRow, 18);
    EXPECT_EQ(textScreen.cursorColumn, 57);
    EXPECT_TRUE(textScreen.markForced);

    freshScreen();
    queueKeys({typedKey('t'), typedKey('w'), typedKey('o'), enterKey});
    EXPECT_EQ(stopOf().kind, StopKind::normalEnd);
    EXPECT_EQ(textScreen.cursorRow, 21);
    EXPECT_EQ(textScreen.cursorColumn, 57);
}

TEST_F(InputNumberTest, KeyboardKeysAndPastedGroups) {
    queueKeys({typedKey('t'), typedKey('w'), typedKey('o'), enterKey, typedKey('1'), typedKey('2'), leftKey, insKey, typedKey('5'), enterKey});
    EXPECT_EQ(double{inputNumber(dicePrompt)}, 152.0);
    EXPECT_EQ(row(20, 1, 15), "Redo from start");
    EXPECT_EQ(row(21, 57, 59), "152");
    EXPECT_EQ(textScreen.markShape, CursorShape::normal);  // Enter ended insert mode

    // A paste goes in 16 keys at a time; the group that would pass 255 bytes is refused whole.
    for (const std::size_t pasted : {std::size_t{255}, std::size_t{256}}) {
        SCOPED_TRACE(pasted);
        freshScreen();
        std::vector<KeyStroke> keys(pasted, typedKey('0'));
        keys.push_back(enterKey);
        queueKeys(keys);
        EXPECT_EQ(double{inputNumber(dicePrompt)}, 0.0);
        const std::size_t kept = pasted == 255 ? 255 : 240;
        std::string shown;
        for (int r = 18; r <= 24 && shown.size() < 56 + kept; ++r) shown += row(r);
        ASSERT_GE(shown.size(), 56 + kept);
        EXPECT_EQ(shown.substr(56, kept), std::string(kept, '0'));
        if (pasted == 256) {
            EXPECT_NE(shown[56 + kept], '0');
        }
    }
}

TEST(RefusalMessage, OnlyTypeMismatchAndOverflowHaveOne) {
    EXPECT_EQ(refusalMessage(ParseOutcome::typeMismatch), errorNumber::typeMismatch);
    EXPECT_EQ(refusalMessage(ParseOutcome::overflow), errorNumber::overflow);
    EXPECT_EQ(refusalMessage(ParseOutcome::notANumber), 0);
}

}  // namespace
