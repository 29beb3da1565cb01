// The real program in a real terminal: tmux runs it in an 80 x 25 pane, the test types at
// it with send-keys and reads the cells back with their colours.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "dice_prediction.hpp"
#include "program_screens.hpp"
#include "support/required_tool.hpp"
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

// Row 1 of the credits. The address is the program's own choice, in a domain kept for examples.
const std::regex creditsLine(R"(Brought to you by R\.M\. Pellicant \([^ ()@]+@([^ ()]+\.)?example(\.(com|net|org))?\))");

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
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
    for (std::size_t i = dicePrompt.size(); i < glyphs.size(); ++i) text += glyphs[i];
    return trimRight(text);
}

class TerminalRunTest : public ::testing::Test {
protected:
    void SetUp() override { requireCommand("tmux", "tmux"); }

    void TearDown() override {
        if (!run.directory.empty() && !errorsChecked) {
            // Whatever the test saw, the program must not have complained on its error stream
            // (a sanitizer report lands there).
            const std::string errors = readRunFile(run, "program.stderr");
            EXPECT_EQ(errors, "") << "the program wrote to standard error";
        }
        stopRun(run);
    }

    void start(const std::string& clock, const std::string& inputPrefix = "", const std::string& outputRedirect = "",
               const std::string& launcher = "") {
        RunOptions options{programPath, clock, inputPrefix, outputRedirect, {}, launcher};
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
    bool errorsChecked = false;  // the test holds standard error to what it expects there itself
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
    EXPECT_TRUE(std::regex_match(first, creditsLine)) << "row 1: '" << first << "'";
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

// Keys typed while the program draws are read only after the tumble, in one go, and told
// apart by when they came: an Escape and a key typed soon after it are two keys, not Alt
// with that key. Neither ends the wait after the roll; the next key does, and readKey then
// gives the Escape.
TEST_F(TerminalRunTest, EscapeTypedDuringTheTumbleLeadsToTheCreditsAtTheNextKey) {
    ASSERT_NO_FATAL_FAILURE(start(twoDiceClock));
    ASSERT_NO_FATAL_FAILURE(expectTitleScreen());
    sendText(run, "1");
    sendKeys(run, {"Enter"});
    const std::string tumbling = waitForPane(run, [](const PaneCapture& c) {
        for (int row = 1; row <= 24; ++row) {
            if (rowText(c, row).find("▄") != std::string::npos) return std::string{};
        }
        return std::string{"no bar shown"};
    });
    ASSERT_TRUE(tumbling.empty()) << tumbling;
    // The first roll's 206 bars take over a second: both keys come while it draws.
    sendKeys(run, {"Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    sendText(run, "x");
    // One key after the roll leads to the credits and the end; it is sent again in case it
    // came before the wait began, when it only queues behind the others.
    std::optional<int> status;
    for (int attempt = 0; attempt < 10 && !status; ++attempt) {
        sendText(run, "y");
        status = waitForExitStatus(run, std::chrono::milliseconds(3000));
    }
    ASSERT_TRUE(status.has_value()) << "no credits after the Escape\n" << describe(capturePane(run));
    EXPECT_EQ(*status, 0);
    const std::string first = trimRight(rowText(capturePane(run), 1));
    EXPECT_TRUE(std::regex_match(first, creditsLine)) << "row 1: '" << first << "'";
}

struct PasteCase {
    const char* name;
    std::size_t length;
};

void PrintTo(const PasteCase& row, std::ostream* out) { *out << row.name; }

class TypedAheadPasteTest : public TerminalRunTest, public ::testing::WithParamInterface<PasteCase> {};

// Each key press after a roll takes the oldest key queued, so every key pasted ahead costs a
// roll before an Escape gets its turn. While the program waits for roll keys the queue holds
// 15 and drops what comes beyond, however long the paste, with one bell: a few more than 15
// presses of Escape reach the credits, not one press per byte pasted.
TEST_P(TypedAheadPasteTest, EscapeReachesTheCreditsWithinSixteenPresses) {
    const PasteCase& row = GetParam();
    const std::vector<PredictedRoll> rolls = predictRolls(twoDiceClock, 1);
    ASSERT_EQ(rolls.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(start(twoDiceClock));
    ASSERT_NO_FATAL_FAILURE(expectTitleScreen());
    sendText(run, "1");
    sendKeys(run, {"Enter"});
    ASSERT_NO_FATAL_FAILURE(expectScreen(rollScreen(rolls[0], 1), -1, -1, false));
    ASSERT_TRUE(waitUntilWaitingForInput(programPid, screenTimeout));
    const auto pasted = Clock::now();
    pasteText(run, std::string(row.length, 'a'));
    constexpr auto quietFor = std::chrono::milliseconds(500);
    ASSERT_TRUE(waitUntilInputRead(run, quietFor, std::chrono::seconds(60))) << "the paste was never read whole";
    const auto readWithin = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pasted - quietFor);

    const auto rollOrEnd = [&](const PaneCapture& capture) {
        if (exitStatusNow(run)) return std::string{};
        for (int line = 1; line <= 24; ++line) {
            if (rowText(capture, line).find("▄") != std::string::npos) return std::string{};
        }
        return std::string{"neither a roll nor the end"};
    };
    int presses = 0;
    while (!exitStatusNow(run) && presses < 40) {
        // Each press once the program waits for it, after the roll that the one before made.
        ASSERT_TRUE(waitUntilWaitingForInput(programPid, screenTimeout) || exitStatusNow(run));
        if (exitStatusNow(run)) break;
        sendKeys(run, {"Escape"});
        ++presses;
        waitForPane(run, rollOrEnd, std::chrono::milliseconds(3000));
    }
    std::printf("%s pasted: read within %lld ms, then %d presses of Escape to the credits\n", row.name,
                static_cast<long long>(readWithin.count()), presses);
    RecordProperty("presses", presses);
    ASSERT_NO_FATAL_FAILURE(expectExitStatus(0));
    EXPECT_LE(presses, 16);
    const std::string first = trimRight(rowText(capturePane(run), 1));
    EXPECT_TRUE(std::regex_match(first, creditsLine)) << "row 1: '" << first << "'";
}

INSTANTIATE_TEST_SUITE_P(Pastes, TypedAheadPasteTest,
                         ::testing::Values(PasteCase{"20 keys", 20}, PasteCase{"5 MB", std::size_t{5} << 20}),
                         [](const ::testing::TestParamInfo<PasteCase>& row) {
                             return row.param.length == 20 ? std::string("TwentyKeys") : std::string("FiveMegabytes");
                         });

// The name twinkles long enough to be seen: the credits stand from their first draw to the
// end of the program for a second or two, in colours other than the final bright white.
TEST_F(TerminalRunTest, CreditsTwinkleLastsASecondOrTwo) {
    const std::vector<PredictedRoll> rolls = predictRolls(anyClock, 1);
    ASSERT_EQ(rolls.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(start(anyClock));
    ASSERT_NO_FATAL_FAILURE(expectTitleScreen());
    sendText(run, "1");
    sendKeys(run, {"Enter"});
    ASSERT_NO_FATAL_FAILURE(expectScreen(rollScreen(rolls[0], 1), -1, -1, false));
    ASSERT_TRUE(waitUntilWaitingForInput(programPid, screenTimeout));
    sendKeys(run, {"Escape"});

    std::optional<Clock::time_point> shown;
    bool twinkleSeen = false;
    const auto deadline = Clock::now() + screenTimeout;
    while (!exitStatusNow(run) && Clock::now() < deadline) {
        const PaneCapture capture = capturePane(run);
        if (!rowText(capture, 1).starts_with("Brought to you by")) continue;
        if (!shown) shown = Clock::now();
        // The name stands in columns 19-32; column 23 is its blank.
        for (std::size_t column = 18; column < 32 && !capture.rows.empty(); ++column) {
            if (column != 22 && capture.rows[0][column].foreground != 97) twinkleSeen = true;
        }
    }
    const auto ended = Clock::now();
    ASSERT_TRUE(exitStatusNow(run).has_value()) << "the program did not end";
    ASSERT_TRUE(shown.has_value()) << "the credits were never seen";
    const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds>(ended - *shown);
    std::printf("the credits twinkle lasted %lld ms\n", static_cast<long long>(lasted.count()));
    EXPECT_GE(lasted, std::chrono::milliseconds(1000));
    EXPECT_LE(lasted, std::chrono::milliseconds(4000));
    EXPECT_TRUE(twinkleSeen) << "the name was never seen in a twinkling colour";
    EXPECT_EQ(*exitStatusNow(run), 0);
}

TEST_F(TerminalRunTest, CtrlCAfterTwelveBreaksWithTheReturnPrompt) {
    ASSERT_NO_FATAL_FAILURE(typeTwelveThenBreak());
    // The colours of the report are not the program's to choose; only the text is compared.
    const std::string complaint = waitForPane(run, [&](const PaneCapture& c) {
        return trimRight(rowText(c, 18)) == trimRight(dicePrompt + "12*Break*") &&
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
    EXPECT_EQ(trimRight(rowText(capture, 18)), trimRight(dicePrompt + "12*Break*"));
    EXPECT_EQ(trimRight(rowText(capture, 19)), "Hit any key to return to system");
    EXPECT_EQ(capture.cursorY, 19) << "a line end after the key";
    EXPECT_TRUE(capture.cursorShown);
}

TEST_F(TerminalRunTest, CtrlCWithOutputToAFileWritesTheBreakMarkThereAndEndsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(breakWithOutputElsewhere("> out.txt"));
    EXPECT_EQ(readRunFile(run, "out.txt"), "*Break*\n");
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
    EXPECT_EQ(trimRight(rowText(capture, 18)), trimRight(dicePrompt + "2")) << describe(capture);
    const std::string report = trimRight(rowText(capture, 19));
    const std::regex shape(R"(Input past end of file in module RTLKN    at address [0-9A-F]{4}:[0-9A-F]{4})");
    EXPECT_TRUE(std::regex_match(report, shape)) << "row 19: '" << report << "'";
    EXPECT_EQ(trimRight(rowText(capture, 20)), "") << "no return prompt with piped input";
    EXPECT_TRUE(capture.cursorShown);
}

// GNU nohup gives a program whose standard input is the terminal an unreadable one instead
// (/dev/null, open only for writing) and sends its output to nohup.out. That input holds no
// keys and has no end: the keyboard is still the terminal, and the game is played there.
TEST_F(TerminalRunTest, UnderNohupTheGameIsPlayedAtTheTerminal) {
    requireCommand("nohup", "coreutils");
    const std::vector<PredictedRoll> rolls = predictRolls(anyClock, 1);
    ASSERT_EQ(rolls.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(start(anyClock, "", "", "nohup"));
    ASSERT_NO_FATAL_FAILURE(expectTitleScreen());
    sendText(run, "1");
    sendKeys(run, {"Enter"});
    ASSERT_NO_FATAL_FAILURE(expectScreen(rollScreen(rolls[0], 1), -1, -1, false));
    ASSERT_NO_FATAL_FAILURE(pressKeyWhenWaiting("\x1b"));
    ASSERT_NO_FATAL_FAILURE(expectExitStatus(0));
    expectTerminalModesRestored();
    const std::string first = trimRight(rowText(capturePane(run), 1));
    EXPECT_TRUE(std::regex_match(first, creditsLine)) << "row 1: '" << first << "'";
    EXPECT_EQ(readRunFile(run, "nohup.out"), "") << "a report instead of the game";
    // nohup's own notice, and nothing of the program's.
    errorsChecked = true;
    const std::string errors = readRunFile(run, "program.stderr");
    EXPECT_TRUE(errors.starts_with("nohup: ")) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
}

// A standard input that cannot be read (here a directory) has not ended: no "Input past end
// of file", but one line on standard error with the system's reason, status 1, and the
// terminal given back.
TEST_F(TerminalRunTest, UnreadableStandardInputIsReportedNotTakenForItsEnd) {
    ASSERT_NO_FATAL_FAILURE(start(anyClock, "", "< /"));
    ASSERT_NO_FATAL_FAILURE(expectExitStatus(1));
    expectTerminalModesRestored();
    const PaneCapture capture = capturePane(run);
    EXPECT_EQ(trimRight(rowText(capture, 18)), trimRight(dicePrompt)) << describe(capture);
    EXPECT_EQ(trimRight(rowText(capture, 19)), "") << describe(capture);
    EXPECT_TRUE(capture.cursorShown);
    errorsChecked = true;
    EXPECT_EQ(readRunFile(run, "program.stderr"),
              "rattletumblekin: cannot read standard input: " + std::string(std::strerror(EISDIR)) + "\n");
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
    ASSERT_NO_FATAL_FAILURE(expectScreen(refusedLineScreen("two"), 56, 20, true));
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

// Only the roll loop's type-ahead is bounded: a paste of a whole line at the prompt, all 255
// characters a line holds, types whole, wrapping over the rows below it.
TEST_F(TerminalRunTest, APasteOfAWholeLineTypesWholeAtThePrompt) {
    ASSERT_NO_FATAL_FAILURE(start(anyClock));
    ASSERT_NO_FATAL_FAILURE(expectTitleScreen());
    std::string line;
    for (int index = 0; index < 255; ++index) line += static_cast<char>('0' + index % 10);
    pasteText(run, line);
    const std::string complaint = waitForPane(run, [&](const PaneCapture& c) {
        std::string shown = typedLine(c, 18);
        for (int row = 19; row <= 21; ++row) shown += trimRight(rowText(c, row));
        if (shown != line) return "typed " + std::to_string(shown.size()) + " of 255: '" + shown + "'";
        // 24 on the prompt row, 80 on each of the next two, 71 on the last.
        if (c.cursorX != 71 || c.cursorY != 20) {
            return "cursor x=" + std::to_string(c.cursorX) + " y=" + std::to_string(c.cursorY);
        }
        return std::string{};
    });
    ASSERT_TRUE(complaint.empty()) << complaint;
}

// Standard input from a fifo that the wrapper holds open for writing and never writes to.
const std::string silentFifo = "mkfifo silent; exec 3<> silent;";
const std::string fromSilentFifo = "< silent 3>&-";

struct RedirectedBreakCase {
    const char* name;
    std::string inputPrefix;
    std::string redirection;  // of standard input, after the program's name
    bool silent;
};

// The keyboard's break works whatever standard input is: with the count read from a fifo that
// stays silent or from an endless flood, Ctrl+C typed at the terminal is the break stop, as
// typed at the prompt, with no return prompt since standard input is not the terminal. Other
// keys typed there are not typed into the line. Waiting on the silent fifo costs no processor
// time.
TEST_F(TerminalRunTest, CtrlCAtTheTerminalBreaksTheCountReadFromRedirectedInput) {
    const std::vector<RedirectedBreakCase> cases{
        {"silent fifo", silentFifo, fromSilentFifo, true},
        {"flood from /dev/zero", "", "< /dev/zero", false},
    };
    for (const RedirectedBreakCase& row : cases) {
        SCOPED_TRACE(row.name);
        stopRun(run);
        ASSERT_NO_FATAL_FAILURE(start(anyClock, row.inputPrefix, row.redirection));
        ASSERT_NO_FATAL_FAILURE(expectTitleScreen());
        if (row.silent) {
            ASSERT_TRUE(waitUntilWaitingForInput(programPid, screenTimeout));
            const long before = cpuTicks(programPid).value();
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            EXPECT_LE(cpuTicks(programPid).value() - before, 2) << "busy while waiting for input that does not come";
        }
        sendText(run, "x");
        sendKeys(run, {"C-c"});
        ASSERT_NO_FATAL_FAILURE(expectExitStatus(0, std::chrono::milliseconds(5000)));
        expectTerminalModesRestored();
        const PaneCapture capture = capturePane(run);
        EXPECT_EQ(trimRight(rowText(capture, 18)), trimRight(dicePrompt + "*Break*"));
        EXPECT_EQ(trimRight(rowText(capture, 19)), "") << "no return prompt with redirected input";
        EXPECT_TRUE(capture.cursorShown);
        EXPECT_EQ(readRunFile(run, "program.stderr"), "");
    }
}

// A key typed at the terminal while the count comes from a fifo is queued like a key typed
// during a roll: it does not end the wait after the roll, the next key does, and the byte
// read then is the fifo's.
TEST_F(TerminalRunTest, KeysTypedWhileTheCountComesFromAFifoStayQueued) {
    const std::vector<PredictedRoll> rolls = predictRolls(twoDiceClock, 2);
    ASSERT_EQ(rolls.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(start(twoDiceClock, silentFifo, fromSilentFifo));
    ASSERT_NO_FATAL_FAILURE(expectTitleScreen());
    std::ofstream fifo(run.directory / "silent", std::ios::binary);
    ASSERT_TRUE(fifo.is_open());
    sendText(run, "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fifo << "1\n" << std::flush;
    ASSERT_NO_FATAL_FAILURE(expectScreen(rollScreen(rolls[0], 1), -1, -1, false));
    ASSERT_TRUE(waitUntilWaitingForInput(programPid, screenTimeout));
    fifo << "z" << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(joined(differences(capturePane(run), rollScreen(rolls[0], 1), false)), "")
        << "the key typed during the count ended the wait after the roll";
    ASSERT_NO_FATAL_FAILURE(pressKeyWhenWaiting("k"));
    ASSERT_NO_FATAL_FAILURE(expectScreen(rollScreen(rolls[1], 1), -1, -1, false));
}

// The row a terminal too small for the grid shows its notice on, and the notice.
struct SmallSize {
    int columns;
    int rows;
    int noticeRow;  // 0: large enough, no notice
};

std::string noticeFor(const SmallSize& size) {
    return "Terminal " + std::to_string(size.columns) + " x " + std::to_string(size.rows) + ": needs 80 x 24";
}

// A terminal smaller than 80 x 24 says so on its last grid row while it is too small; the
// program goes on underneath, and once the terminal is large again the repaint shows the grid
// exactly as the program drew it, notice gone.
TEST_F(TerminalRunTest, SmallTerminalShowsItsSizeUntilMadeLargeEnough) {
    const std::vector<PredictedRoll> rolls = predictRolls(anyClock, 1);
    ASSERT_EQ(rolls.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(start(anyClock));
    ASSERT_NO_FATAL_FAILURE(expectTitleScreen());
    const std::vector<SmallSize> sizes{{60, 20, 20}, {79, 25, 25}, {80, 23, 23}, {80, 24, 0}, {60, 20, 20}};
    for (const SmallSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        resizePane(run, size.columns, size.rows);
        const std::string complaint = waitForPane(run, [&](const PaneCapture& c) -> std::string {
            for (int row = 1; row <= static_cast<int>(c.rows.size()); ++row) {
                const bool noticeHere = rowText(c, row).find("needs 80 x 24") != std::string::npos;
                if (noticeHere != (row == size.noticeRow)) return "notice on row " + std::to_string(row);
            }
            if (size.noticeRow != 0 && trimRight(rowText(c, size.noticeRow)) != " " + noticeFor(size)) {
                return "row " + std::to_string(size.noticeRow) + ": '" + rowText(c, size.noticeRow) + "'";
            }
            return trimRight(rowText(c, 18)) == trimRight(dicePrompt) ? "" : "the prompt row changed";
        });
        ASSERT_TRUE(complaint.empty()) << complaint;
    }
    resizePane(run, 80, 25);
    ASSERT_NO_FATAL_FAILURE(expectTitleScreen());

    // A roll on the small terminal, seen whole once it is large again.
    resizePane(run, 60, 20);
    sendText(run, "1");
    sendKeys(run, {"Enter"});
    const std::string rolled = waitForPane(run, [&](const PaneCapture& c) {
        return rowText(c, 9).find("┌") != std::string::npos && trimRight(rowText(c, 20)) == " " + noticeFor({60, 20, 20})
                   ? std::string{}
                   : std::string{"no face under the notice"};
    });
    ASSERT_TRUE(rolled.empty()) << rolled;
    resizePane(run, 80, 25);
    ASSERT_NO_FATAL_FAILURE(expectScreen(rollScreen(rolls[0], 1), -1, -1, false));
}

}  // namespace
