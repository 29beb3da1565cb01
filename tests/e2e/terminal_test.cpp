// The real program in a real terminal: tmux runs it in an 80 x 25 pane, the test types at
// it with send-keys and reads the cells back with their colours.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>
#include <vector>

#include "dice_prediction.hpp"
#include "tmux_session.hpp"

namespace {

const std::string programPath = RTK_E2E_PROGRAM;

// Clock readings the runs start from, chosen for what the rolls then show (the prediction
// tests below hold them to it):
// - 12:34:56.38 rolls (5,2) (4,4) (5,6) (2,3), with 206, 185, 203 and 210 bars: an
//   ordinary roll first, then a double, and no two rolls in a row alike, so each roll's
//   screen is told from the one before. (From 32768 s on, the seed changes only every
//   1/32 s: 12:34:56.38 to .40 all seed alike.)
// - 09:15:30.25 is any other reading; its first roll is (2,2).
constexpr const char* twoDiceClock = "12:34:56.38";
constexpr int twoDiceRolls = 4;
constexpr const char* anyClock = "09:15:30.25";

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

const std::string prompt = repeated(" ", 25) + "Enter number of dice (1 or 2): ";

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

ExpectedScreen titleScreen() {
    ExpectedScreen screen;
    place(screen, 5, 29, "┌" + repeated("─", 22) + "┐", 93);
    place(screen, 6, 29, "│    Rattletumblekin   │", 97);
    place(screen, 7, 29, "└" + repeated("─", 22) + "┘", 93);
    place(screen, 11, 9, "After this screen, every key press will yield a roll of the dice,", 95);
    place(screen, 12, 12, "except for the ESC key, which will result in program exit.", 95);
    place(screen, 14, 17, "Please note that when using two dice, doubles will", 94);
    place(screen, 15, 31, "be displayed in blue.", 94);
    place(screen, 18, 1, prompt, 91);
    return screen;
}

// A complaint about the screen, or empty when it is as expected and the cursor is at
// (x, y), 0-based, in the state asked for.
std::string screenComplaint(const PaneCapture& capture, const ExpectedScreen& expected, int cursorX, int cursorY,
                            bool cursorShown) {
    std::vector<std::string> found = differences(capture, expected, true);
    if (cursorX >= 0 && (capture.cursorX != cursorX || capture.cursorY != cursorY)) {
        found.push_back("cursor at x=" + std::to_string(capture.cursorX) + " y=" + std::to_string(capture.cursorY) +
                        ", expected x=" + std::to_string(cursorX) + " y=" + std::to_string(cursorY));
    }
    if (cursorX >= 0 && capture.cursorShown != cursorShown) {
        found.push_back(std::string("cursor ") + (capture.cursorShown ? "shown" : "hidden") + ", expected " +
                        (cursorShown ? "shown" : "hidden"));
    }
    return joined(found);
}

// The prompt row's text after the prompt, as the line editor shows it.
std::string typedLine(const PaneCapture& capture, int row) {
    const std::vector<std::string> glyphs = glyphsOf(rowText(capture, row));
    std::string text;
    for (std::size_t i = prompt.size(); i < glyphs.size(); ++i) text += glyphs[i];
    return trimRight(text);
}

class TerminalRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    }

    void TearDown() override {
        if (!run.directory.empty()) {
            // Whatever the test saw, the program must not have complained on its error stream
            // (a sanitizer report lands there).
            const std::string errors = readRunFile(run, "program.stderr");
            EXPECT_EQ(errors, "") << "the program wrote to standard error";
        }
        stopRun(run);
    }

    void start(const std::string& clock, const std::string& inputPrefix = "", const std::string& outputRedirect = "") {
        RunOptions options{programPath, clock, inputPrefix, outputRedirect};
        std::string failure;
        ASSERT_TRUE(startRun(run, options, failure)) << failure;
        const std::optional<int> pid = waitForProgramPid(run, screenTimeout);
        ASSERT_TRUE(pid.has_value()) << "the wrapper never started the program";
        programPid = *pid;
    }

    void expectScreen(const ExpectedScreen& expected, int cursorX, int cursorY, bool cursorShown,
                      std::chrono::milliseconds timeout = screenTimeout) {
        const std::string complaint = waitForPane(
            run,
            [&](const PaneCapture& capture) { return screenComplaint(capture, expected, cursorX, cursorY, cursorShown); },
            timeout);
        ASSERT_TRUE(complaint.empty()) << complaint;
    }

    void expectTitleScreen() { ASSERT_NO_FATAL_FAILURE(expectScreen(titleScreen(), 56, 17, true)); }

    // Sends a key once the program sits in its wait for one, so that the key ends that wait
    // rather than arriving just before it began.
    void pressKeyWhenWaiting(const std::string& text) {
        ASSERT_TRUE(waitUntilWaitingForInput(programPid, screenTimeout)) << "the program never waited for a key";
        sendText(run, text);
    }

    void expectExitStatus(int expected, std::chrono::milliseconds timeout = screenTimeout) {
        const std::optional<int> status = waitForExitStatus(run, timeout);
        ASSERT_TRUE(status.has_value()) << "the program did not end\n" << describe(capturePane(run));
        EXPECT_EQ(*status, expected);
    }

    void expectTerminalModesRestored() {
        const std::string before = readRunFile(run, "stty.before");
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(readRunFile(run, "stty.after"), before) << "stty -g differs after the program";
    }

    // Starts the program, types 12 at the prompt and then Ctrl+C.
    void typeTwelveThenBreak(const std::string& outputRedirect = "") {
        ASSERT_NO_FATAL_FAILURE(start(anyClock, "", outputRedirect));
        ASSERT_NO_FATAL_FAILURE(expectTitleScreen());
        sendText(run, "12");
        const std::string typed =
            waitForPane(run, [](const PaneCapture& c) { return typedLine(c, 18) == "12" ? "" : "12 not shown"; });
        ASSERT_TRUE(typed.empty()) << typed;
        sendKeys(run, {"C-c"});
    }

    // Ctrl+C after 12 with standard output somewhere other than the terminal: no return
    // prompt on the screen, and the end at once.
    void breakWithOutputElsewhere(const std::string& redirection) {
        ASSERT_NO_FATAL_FAILURE(typeTwelveThenBreak(redirection));
        ASSERT_NO_FATAL_FAILURE(expectExitStatus(0, std::chrono::milliseconds(5000)));
        expectTerminalModesRestored();
        const PaneCapture capture = capturePane(run);
        EXPECT_EQ(typedLine(capture, 18), "12");
        EXPECT_EQ(trimRight(rowText(capture, 19)), "") << "no return prompt on the screen";
        EXPECT_TRUE(capture.cursorShown);
    }

    TmuxRun run;
    int programPid = -1;
};

// The harness reads colours as tmux writes them: the state carries over line ends, a
// reset returns to the defaults, and 256-colour indexes 0-15 count as the 16 colours.
TEST(PaneCaptureParser, ColoursCarryAcrossRowsAndFoldIndexedColours) {
    const PaneCapture capture =
        parseCapture("\x1b[93m\x1b[40mab\n\xe2\x94\x8c\x1b[38;5;14;48;5;0mc\x1b[0md\n\x1b[39;49m", 4);
    ASSERT_EQ(capture.rows.size(), 2u);
    ASSERT_EQ(capture.rows[1].size(), 4u);
    EXPECT_EQ(capture.rows[0][1].glyph, "b");
    EXPECT_EQ(capture.rows[0][1].foreground, 93);
    EXPECT_EQ(capture.rows[1][0].glyph, "┌");
    EXPECT_EQ(capture.rows[1][0].foreground, 93);
    EXPECT_EQ(capture.rows[1][0].background, 40);
    EXPECT_EQ(capture.rows[1][1].foreground, 96);
    EXPECT_EQ(capture.rows[1][1].background, 40);
    EXPECT_EQ(capture.rows[1][2].foreground, defaultForeground);
    EXPECT_EQ(capture.rows[1][3].glyph, " ");
    EXPECT_EQ(rowText(capture, 2), "┌cd ");
}

TEST(DicePrediction, ChosenClockRollsADoubleAmongDistinctRolls) {
    const std::vector<PredictedRoll> rolls = predictRolls(twoDiceClock, twoDiceRolls);
    ASSERT_EQ(rolls.size(), static_cast<std::size_t>(twoDiceRolls));
    bool sawDouble = false;
    bool sawOther = false;
    for (std::size_t i = 0; i < rolls.size(); ++i) {
        SCOPED_TRACE("roll " + std::to_string(i + 1));
        EXPECT_GE(rolls[i].dieOne, 1);
        EXPECT_LE(rolls[i].dieOne, 6);
        EXPECT_GE(rolls[i].dieTwo, 1);
        EXPECT_LE(rolls[i].dieTwo, 6);
        EXPECT_GE(rolls[i].bars, 111);
        EXPECT_LE(rolls[i].bars, 222);
        (rolls[i].isDouble() ? sawDouble : sawOther) = true;
        if (i > 0) {
            EXPECT_FALSE(rolls[i].dieOne == rolls[i - 1].dieOne && rolls[i].dieTwo == rolls[i - 1].dieTwo);
        }
    }
    EXPECT_TRUE(sawDouble);
    EXPECT_TRUE(sawOther);
}

TEST_F(TerminalRunTest, TitleScreenCellByCell) {
    ASSERT_NO_FATAL_FAILURE(start(anyClock));
    ASSERT_NO_FATAL_FAILURE(expectTitleScreen());
}

TEST_F(TerminalRunTest, TwoDiceRollsMatchThePredictionThenSigtermRestoresTheTerminal) {
    const std::vector<PredictedRoll> rolls = predictRolls(twoDiceClock, twoDiceRolls);
    ASSERT_EQ(rolls.size(), static_cast<std::size_t>(twoDiceRolls));
    ASSERT_NO_FATAL_FAILURE(start(twoDiceClock));
    ASSERT_NO_FATAL_FAILURE(expectTitleScreen());
    sendText(run, "2");
    sendKeys(run, {"Enter"});
    for (std::size_t i = 0; i < rolls.size(); ++i) {
        SCOPED_TRACE("roll " + std::to_string(i + 1) + ": " + std::to_string(rolls[i].dieOne) + "," +
                     std::to_string(rolls[i].dieTwo));
        if (i > 0) {
            ASSERT_NO_FATAL_FAILURE(pressKeyWhenWaiting("x"));
        }
        ASSERT_NO_FATAL_FAILURE(expectScreen(rollScreen(rolls[i], 2), -1, -1, false));
        EXPECT_FALSE(capturePane(run).cursorShown);
    }
    // Ended by a signal while it waits for the next key: the terminal as it was, the cursor
    // shown again, and the signal passed on as the cause of the end.
    ASSERT_TRUE(waitUntilWaitingForInput(programPid, screenTimeout));
    ASSERT_EQ(kill(programPid, SIGTERM), 0);
    ASSERT_NO_FATAL_FAILURE(expectExitStatus(128 + SIGTERM));
    expectTerminalModesRestored();
    EXPECT_TRUE(capturePane(run).cursorShown);
}

TEST_F(TerminalRunTest, OneDieRunThenEscapeEndsWithTheCredits) {
    const std::vector<PredictedRoll> rolls = predictRolls(twoDiceClock, 2);
    ASSERT_EQ(rolls.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(start(twoDiceClock));
    ASSERT_NO_FATAL_FAILURE(expectTitleScreen());
    sendText(run, "1");
    sendKeys(run, {"Enter"});
    ASSERT_NO_FATAL_FAILURE(expectScreen(rollScreen(rolls[0], 1), -1, -1, false));
    ASSERT_NO_FATAL_FAILURE(pressKeyWhenWaiting(" "));
    ASSERT_NO_FATAL_FAILURE(expectScreen(rollScreen(rolls[1], 1), -1, -1, false));

    ASSERT_TRUE(waitUntilWaitingForInput(programPid, screenTimeout));
    sendKeys(run, {"Escape"});
    ASSERT_NO_FATAL_FAILURE(expectExitStatus(0));
    expectTerminalModesRestored();

    const PaneCapture capture = capturePane(run);
    const std::string first = trimRight(rowText(capture, 1));
    // The address is the program's own choice, in a domain kept for examples.
    const std::regex credits(R"(Brought to you by R\.M\. Pellicant \([^ ()@]+@([^ ()]+\.)?example(\.(com|net|org))?\))");
    EXPECT_TRUE(std::regex_match(first, credits)) << "row 1: '" << first << "'";
    ASSERT_GE(capture.rows.size(), 25u);
    for (std::size_t column = 0; column < glyphsOf(first).size(); ++column) {
        SCOPED_TRACE("row 1 column " + std::to_string(column + 1));
        EXPECT_EQ(capture.rows[0][column].foreground, 97);  // the name and all the rest in bright white
    }
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(trimRight(rowText(capture, row)), "") << "row " << row;
    EXPECT_EQ(capture.cursorX, 0);
    EXPECT_EQ(capture.cursorY, 14);
    EXPECT_TRUE(capture.cursorShown);
}

TEST_F(TerminalRunTest, CtrlCAfterTwelveBreaksWithTheReturnPrompt) {
    ASSERT_NO_FATAL_FAILURE(typeTwelveThenBreak());
    // The colours of the report are not the program's to choose; only the text is compared.
    const std::string complaint = waitForPane(run, [&](const PaneCapture& c) {
        return trimRight(rowText(c, 18)) == trimRight(prompt + "12*Break*") &&
                       rowText(c, 19).starts_with("Hit any key to return to system")
                   ? std::string{}
                   : std::string{"break report not shown"};
    });
    ASSERT_TRUE(complaint.empty()) << complaint;
    EXPECT_FALSE(exitStatusNow(run).has_value()) << "ended without waiting for a key";
    // Keys typed during the pause before the wait are thrown away, so the key is sent again
    // until one is taken.
    std::optional<int> status;
    for (int attempt = 0; attempt < 20 && !status; ++attempt) {
        sendText(run, "k");
        status = waitForExitStatus(run, std::chrono::milliseconds(1000));
    }
    ASSERT_TRUE(status.has_value()) << "no key ended the return prompt";
    EXPECT_EQ(*status, 0);
    expectTerminalModesRestored();
    const PaneCapture capture = capturePane(run);
    EXPECT_EQ(trimRight(rowText(capture, 18)), trimRight(prompt + "12*Break*"));
    EXPECT_EQ(trimRight(rowText(capture, 19)), "Hit any key to return to system");
    EXPECT_EQ(capture.cursorY, 19) << "a line end after the key";
    EXPECT_TRUE(capture.cursorShown);
}

TEST_F(TerminalRunTest, CtrlCWithOutputToAFileWritesTheBreakMarkThereAndEndsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(breakWithOutputElsewhere("> out.txt"));
    EXPECT_EQ(readRunFile(run, "out.txt"), "*Break*");
}

// A closed standard output must not become the terminal the program opens next.
TEST_F(TerminalRunTest, CtrlCWithOutputClosedEndsAtOnceWithoutAReturnPrompt) {
    ASSERT_NO_FATAL_FAILURE(breakWithOutputElsewhere(">&-"));
}

TEST_F(TerminalRunTest, PipedInputEndingInsideTheNumberIsAFatalReport) {
    ASSERT_NO_FATAL_FAILURE(start(anyClock, "printf 2 |"));
    ASSERT_NO_FATAL_FAILURE(expectExitStatus(1));
    expectTerminalModesRestored();
    const PaneCapture capture = capturePane(run);
    EXPECT_EQ(trimRight(rowText(capture, 18)), trimRight(prompt + "2")) << describe(capture);
    const std::string report = trimRight(rowText(capture, 19));
    const std::regex shape(R"(Input past end of file in module RTLKN    at address [0-9A-F]{4}:[0-9A-F]{4})");
    EXPECT_TRUE(std::regex_match(report, shape)) << "row 19: '" << report << "'";
    EXPECT_EQ(trimRight(rowText(capture, 20)), "") << "no return prompt with piped input";
    EXPECT_TRUE(capture.cursorShown);
}

TEST_F(TerminalRunTest, PipedInputEndingAtAKeyReadEndsWithoutTheCredits) {
    const std::vector<PredictedRoll> rolls = predictRolls(twoDiceClock, 1);
    ASSERT_EQ(rolls.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(start(twoDiceClock, "printf '2\\n' |"));
    ASSERT_NO_FATAL_FAILURE(expectScreen(rollScreen(rolls[0], 2), -1, -1, false));
    // The wait after the roll is for the keyboard, even with standard input a pipe.
    ASSERT_TRUE(waitUntilWaitingForInput(programPid, screenTimeout));
    EXPECT_FALSE(exitStatusNow(run).has_value()) << "ended before a key was pressed";
    sendText(run, "x");
    ASSERT_NO_FATAL_FAILURE(expectExitStatus(0, std::chrono::milliseconds(5000)));
    expectTerminalModesRestored();
    const PaneCapture capture = capturePane(run);
    EXPECT_EQ(joined(differences(capture, rollScreen(rolls[0], 2), false)), "") << "the faces stay, no credits";
    EXPECT_TRUE(capture.cursorShown);
}

// tmux passes keypad Enter on as a line feed (as alacritty sends it): typed on the number
// pad, the count must still be entered.
TEST_F(TerminalRunTest, KeypadEnterEntersTheDiceCount) {
    const std::vector<PredictedRoll> rolls = predictRolls(anyClock, 1);
    ASSERT_EQ(rolls.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(start(anyClock));
    ASSERT_NO_FATAL_FAILURE(expectTitleScreen());
    sendKeys(run, {"KP2", "KPEnter"});
    ASSERT_NO_FATAL_FAILURE(expectScreen(rollScreen(rolls[0], 2), -1, -1, false));
}

TEST_F(TerminalRunTest, RefusedLineAsksAgainBelow) {
    ASSERT_NO_FATAL_FAILURE(start(anyClock));
    ASSERT_NO_FATAL_FAILURE(expectTitleScreen());
    sendText(run, "two");
    sendKeys(run, {"Enter"});
    ExpectedScreen expected = titleScreen();
    place(expected, 18, 57, "two", 91);
    place(expected, 20, 1, "Redo from start", 91);
    place(expected, 21, 1, prompt, 91);
    ASSERT_NO_FATAL_FAILURE(expectScreen(expected, 56, 20, true));
}

TEST_F(TerminalRunTest, EditingKeysReachTheLineEditor) {
    const std::vector<PredictedRoll> rolls = predictRolls(anyClock, 1);
    ASSERT_EQ(rolls.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(start(anyClock));
    ASSERT_NO_FATAL_FAILURE(expectTitleScreen());

    struct Step {
        std::string text;               // typed literally, when not empty
        std::vector<std::string> keys;  // then these tmux key names
        std::string line;               // the line shown after the prompt
        int cursorColumn;               // 1-based
    };
    // The prompt ends in column 56, so the line starts in column 57.
    const std::vector<Step> steps{
        {"123", {}, "123", 60},
        {"", {"Home"}, "123", 57},
        {"9", {}, "923", 58},           // overwrite
        {"", {"BSpace"}, "23", 57},     // the byte before the cursor
        {"", {"Escape"}, "", 57},       // empties the line
        {"123", {"Home", "IC"}, "123", 57},
        {"9", {}, "9123", 58},          // insert
        {"", {"Left"}, "9123", 57},
        {"", {"Escape"}, "", 57},
        {"", {"F1"}, "", 57},           // nothing at all
        {"2", {}, "2", 58},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("after '" + step.text + "' and " + std::to_string(step.keys.size()) + " keys, line '" + step.line +
                     "'");
        if (!step.text.empty()) sendText(run, step.text);
        for (const std::string& key : step.keys) sendKeys(run, {key});
        const std::string complaint = waitForPane(run, [&](const PaneCapture& c) {
            if (typedLine(c, 18) != step.line) return "line '" + typedLine(c, 18) + "'";
            if (c.cursorY != 17 || c.cursorX != step.cursorColumn - 1 || !c.cursorShown) {
                return "cursor x=" + std::to_string(c.cursorX) + " y=" + std::to_string(c.cursorY);
            }
            return std::string{};
        });
        ASSERT_TRUE(complaint.empty()) << complaint;
    }
    // F1 typed nothing: the 2 stands alone, and Enter takes it as two dice.
    sendKeys(run, {"Enter"});
    ASSERT_NO_FATAL_FAILURE(expectScreen(rollScreen(rolls[0], 2), -1, -1, false));
}

}  // namespace
