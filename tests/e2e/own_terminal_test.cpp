// The program on a terminal that the test owns whole: one that stops taking output, one
// that says it can neither move the cursor nor show colours, and one whose foreground a
// stand-in shell holds while the program is a job in the background.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "child_process.hpp"
#include "own_terminal.hpp"
#include "tmux_session.hpp"

namespace {

using namespace std::chrono_literals;

const std::string programPath = RTK_E2E_PROGRAM;
const std::string probePath = RTK_RESTORE_PROBE;

// A signal handler that waits on nothing ends the program in a few milliseconds; this
// leaves room for a loaded machine and a sanitizer build.
constexpr auto promptEnd = 100ms;

class OwnTerminalTest : public ::testing::Test {
protected:
    void TearDown() override { stopOwnTerminal(run); }

    void start(const std::vector<std::string>& argv, const char* term = "xterm-256color") {
        OwnTerminalOptions options;
        options.argv = argv;
        options.env = ownTerminalEnvironment(term);
        std::string failure;
        ASSERT_TRUE(startOnOwnTerminal(run, options, failure)) << failure;
    }

    // Starts the program and lets the terminal stall: it sits at the prompt, and every
    // resize signal makes it paint the whole grid again into a terminal nobody reads.
    void startAndStall() {
        ASSERT_NO_FATAL_FAILURE(start({programPath}));
        ASSERT_TRUE(waitUntilWaitingForInput(run.programPid, 10s)) << "the program never reached the prompt";
        ASSERT_TRUE(stallTerminal(run, SIGWINCH, 2ms, 20s)) << "the terminal never stalled";
    }

    // Sends `signal` and expects the program to end by it within promptEnd, with the modes
    // it found.
    void expectEndBy(int signal) {
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(run.programPid, signal), 0);
        const std::optional<ProgramEnd> end = waitForProgramEnd(run, 5s);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sent);
        ASSERT_TRUE(end.has_value()) << "still running 5 s after signal " << signal;
        EXPECT_FALSE(end->exited) << "exit status " << end->status;
        EXPECT_EQ(end->signal, signal);
        EXPECT_LT(took, promptEnd) << "took " << took.count() << " us";
        std::printf("signal %d to end on a stalled terminal: %.1f ms\n", signal, static_cast<double>(took.count()) / 1000);
        EXPECT_EQ(modesNow(run), run.modesBefore);
    }

    OwnTerminal run;
};

TEST_F(OwnTerminalTest, EndingSignalsEndAtOnceOnAStalledTerminal) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        ASSERT_NO_FATAL_FAILURE(startAndStall());
        ASSERT_NO_FATAL_FAILURE(expectEndBy(signal));
        stopOwnTerminal(run);
    }
}

TEST_F(OwnTerminalTest, StopAndContinueOnAStalledTerminal) {
    ASSERT_NO_FATAL_FAILURE(startAndStall());
    const std::string raw = modesNow(run);
    ASSERT_NE(raw, run.modesBefore);

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(run.programPid, SIGTSTP), 0);
    while (processState(run.programPid) != 'T' && std::chrono::steady_clock::now() - sent < 5s) {
        std::this_thread::sleep_for(1ms);
    }
    const auto took = std::chrono::steady_clock::now() - sent;
    ASSERT_EQ(processState(run.programPid), 'T') << "not stopped 5 s after SIGTSTP";
    EXPECT_LT(took, promptEnd);
    EXPECT_EQ(modesNow(run), run.modesBefore) << "stopped with the terminal still raw";

    // Continued, it takes the terminal back, and its repaint stalls again.
    ASSERT_EQ(::kill(run.programPid, SIGCONT), 0);
    const auto continued = std::chrono::steady_clock::now();
    while (modesNow(run) != raw && std::chrono::steady_clock::now() - continued < 5s) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(modesNow(run), raw) << "raw input not taken back";
    ASSERT_NO_FATAL_FAILURE(expectEndBy(SIGTERM));
}

// The terminal stalls just as the program gives it back at its end.
TEST_F(OwnTerminalTest, EndingSignalEndsTheRestoreOfAStalledTerminal) {
    const std::filesystem::path ready =
        std::filesystem::temp_directory_path() / ("rtk-stall-" + std::to_string(::getpid()));
    std::filesystem::remove(ready);
    ASSERT_NO_FATAL_FAILURE(start({probePath, ready.string(), "stall"}));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    std::filesystem::remove(ready);
    bool stalled = false;
    while (!stalled && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        stalled = blockedInWrite(run.programPid);
    }
    ASSERT_TRUE(stalled) << "the probe never stalled in its restore";
    ASSERT_NO_FATAL_FAILURE(expectEndBy(SIGTERM));
}

// TERM=dumb is refused before anything reaches the terminal; any other type, none
// included, is drawn on as an ANSI terminal.
TEST_F(OwnTerminalTest, DumbTerminalIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* term;  // nullptr: TERM unset
        bool refused;
    };
    for (const Case& row : {Case{"dumb", true}, Case{nullptr, false}, Case{"xterm-256color", false}}) {
        SCOPED_TRACE(std::string("TERM=") + (row.term != nullptr ? row.term : "(unset)"));
        ASSERT_NO_FATAL_FAILURE(start({programPath}, row.term));
        if (row.refused) {
            const std::optional<ProgramEnd> end = waitForProgramEnd(run, 5s);
            ASSERT_TRUE(end.has_value()) << "still running";
            EXPECT_TRUE(end->exited) << "signal " << end->signal;
            EXPECT_EQ(end->status, 1);
            const std::string errors = readErrors(run);
            EXPECT_NE(errors.find("dumb"), std::string::npos) << errors;
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
            drainOutput(run, 200ms);
            EXPECT_EQ(run.output, "") << "written to the terminal";
        } else {
            EXPECT_NE(waitForOutput(run, "\x1b[", 0, 5s), std::string_view::npos) << "nothing drawn: " << run.output;
            EXPECT_FALSE(waitForProgramEnd(run, 0ms).has_value()) << "ended at the prompt";
            ASSERT_EQ(::kill(run.programPid, SIGTERM), 0);
            const std::optional<ProgramEnd> end = waitForProgramEnd(run, 5s);
            ASSERT_TRUE(end.has_value());
            EXPECT_EQ(end->signal, SIGTERM);
            EXPECT_EQ(readErrors(run), "");
        }
        EXPECT_EQ(modesNow(run), run.modesBefore);
        stopOwnTerminal(run);
    }
}

struct BackgroundCase {
    const char* name;
    bool ignoreTerminalStops;  // as `trap "" TTIN TTOU` leaves them, or at their default
};

void PrintTo(const BackgroundCase& row, std::ostream* out) { *out << row.name; }

class BackgroundJobTest : public ::testing::TestWithParam<BackgroundCase> {
protected:
    void TearDown() override { stopOwnTerminal(run); }

    // The terminal is the shell's while the program is in the background: the program neither
    // sets its modes nor draws on it, and what the user types at the shell (which reads it)
    // is no loss of the terminal to it. With the stops at their default it stops, as the
    // system stops such a job; ignoring them, it waits.
    void expectTerminalLeftToTheShell() {
        const std::size_t drawn = run.output.size();
        std::this_thread::sleep_for(300ms);
        typeAt(run, "true\r");
        std::this_thread::sleep_for(300ms);
        drainOutput(run, 100ms);
        EXPECT_EQ(run.output.substr(drawn), "") << "drawn from the background";
        EXPECT_EQ(modesNow(run), run.shellModes) << "the shell's modes changed from the background";
        EXPECT_FALSE(waitForProgramEnd(run, 0ms).has_value()) << "ended in the background";
        EXPECT_EQ(readErrors(run), "");
        EXPECT_EQ(processState(run.programPid), GetParam().ignoreTerminalStops ? 'S' : 'T');
    }

    void expectModes(const std::string& modes, const char* what) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (modesNow(run) != modes && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        EXPECT_EQ(modesNow(run), modes) << what;
    }

    OwnTerminal run;
};

// Started with & (and then after a stop, continued with bg), the program leaves the terminal
// alone until fg gives it the foreground: then it takes the modes it finds there, the
// terminal's own rather than the shell's line editor's, draws, and plays on to an end that
// gives those modes back.
TEST_P(BackgroundJobTest, LeavesTheTerminalToTheShellUntilGivenTheForeground) {
    OwnTerminalOptions options;
    options.argv = {programPath};
    options.env = ownTerminalEnvironment();
    options.startInBackground = true;
    options.ignoreTerminalStops = GetParam().ignoreTerminalStops;
    std::string failure;
    ASSERT_TRUE(startOnOwnTerminal(run, options, failure)) << failure;
    {
        SCOPED_TRACE("started in the background");
        ASSERT_NO_FATAL_FAILURE(expectTerminalLeftToTheShell());
    }

    ASSERT_TRUE(tellShell(run, ShellCommand::foreground));
    std::size_t seen = waitForOutput(run, "Enter number of dice", 0);
    ASSERT_NE(seen, std::string::npos) << "nothing drawn in the foreground";
    ASSERT_NE(modesNow(run), run.modesBefore) << "not key by key in the foreground";
    const std::string raw = modesNow(run);
    ASSERT_TRUE(waitUntilWaitingForInput(run.programPid, 10s));
    typeAt(run, "1\r");
    seen = waitForOutput(run, "\xE2\x94\x8C", seen);  // the die's top left corner
    ASSERT_NE(seen, std::string::npos) << "no roll";
    ASSERT_TRUE(waitUntilWaitingForInput(run.programPid, 10s));

    // Stopped, it gives the terminal back as it found it, and the shell takes it.
    ASSERT_EQ(::kill(run.programPid, SIGTSTP), 0);
    for (int tries = 0; tries < 5000 && processState(run.programPid) != 'T'; ++tries) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(processState(run.programPid), 'T');
    EXPECT_EQ(modesNow(run), run.modesBefore);
    drainOutput(run, 100ms);  // the bytes that gave the terminal back
    ASSERT_TRUE(tellShell(run, ShellCommand::takeTerminal));
    ASSERT_TRUE(tellShell(run, ShellCommand::background));
    {
        SCOPED_TRACE("continued in the background");
        ASSERT_NO_FATAL_FAILURE(expectTerminalLeftToTheShell());
    }

    // fg: the modes taken again, and the grid drawn again over what the shell showed.
    seen = run.output.size();
    ASSERT_TRUE(tellShell(run, ShellCommand::foreground));
    expectModes(raw, "not key by key again in the foreground");
    ASSERT_NE(waitForOutput(run, "\xE2\x94\x8C", seen), std::string::npos) << "not repainted";
    ASSERT_TRUE(waitUntilWaitingForInput(run.programPid, 10s));
    typeAt(run, "\x1b");
    const std::optional<ProgramEnd> end = waitForProgramEnd(run, 20s);
    ASSERT_TRUE(end.has_value()) << "no end after Escape";
    EXPECT_TRUE(end->exited) << "signal " << end->signal;
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(modesNow(run), run.modesBefore) << "the modes given back are not those found in the foreground";
    EXPECT_EQ(readErrors(run), "");
}

INSTANTIATE_TEST_SUITE_P(TerminalStops, BackgroundJobTest,
                         ::testing::Values(BackgroundCase{"ignored", true}, BackgroundCase{"atTheirDefault", false}),
                         [](const ::testing::TestParamInfo<BackgroundCase>& row) { return std::string(row.param.name); });

// Without a terminal there is nothing to draw on, so nothing to refuse: the program reads
// its input as always.
TEST(NoTerminal, DumbTerminalTypeRunsAsAlways) {
    ChildRequest request;
    request.argv = {programPath};
    request.env = ownTerminalEnvironment("dumb");
    request.input = "1\n";
    request.newSession = true;
    const ChildResult result = runChild(request);
    ASSERT_TRUE(result.started);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "");
}

}  // namespace
