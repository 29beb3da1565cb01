// The terminal goes away under the running program: its window closed, an ssh link dropped.
// Started as under nohup (SIGHUP ignored), the program must notice it by itself wherever it
// is, and end at once with status 1 and one line on standard error; with SIGHUP at its
// default, that signal ends it as before.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "own_terminal.hpp"
#include "tmux_session.hpp"

namespace {

using namespace std::chrono_literals;

const std::string programPath = RTK_E2E_PROGRAM;
const std::string lostTerminalLine = "rattletumblekin: the terminal has gone away\n";
// Well under a second, with room for a loaded machine and a sanitizer build.
constexpr std::chrono::milliseconds promptEnd{500};

// Where the program is when the terminal goes.
enum class Phase {
    prompt,             // the dice count typed at the terminal
    tumble,             // the bars of a roll
    facesWait,          // the wait for a key after a roll
    credits,            // the twinkle
    returnPrompt,       // "Hit any key to return to system" after Ctrl+C
    promptFromPipe,     // the dice count read from a pipe that stays silent
    keyReadFromPipe,    // the byte after a key press, read from a pipe that stays silent
};

struct LostCase {
    const char* name;
    Phase phase;
    bool ignoreHangUp;
};

void PrintTo(const LostCase& row, std::ostream* out) { *out << row.name; }

const std::string bar = "\xE2\x96\x84";  // the tumble's lower half block, in UTF-8

class LostTerminalTest : public ::testing::TestWithParam<LostCase> {
protected:
    void TearDown() override { stopOwnTerminal(run); }

    // The program leads the session, so that the hang-up's SIGHUP reaches it as it reaches
    // a shell.
    void start(const LostCase& row) {
        OwnTerminalOptions options;
        options.argv = {programPath};
        options.env = ownTerminalEnvironment();
        options.foregroundJob = false;
        options.ignoreHangUp = row.ignoreHangUp;
        if (row.phase == Phase::promptFromPipe) options.pipedInput = "";
        if (row.phase == Phase::keyReadFromPipe) options.pipedInput = "1\n";
        std::string failure;
        ASSERT_TRUE(startOnOwnTerminal(run, options, failure)) << failure;
    }

    void expectOutput(const std::string& text) {
        seen = waitForOutput(run, text, seen);
        ASSERT_NE(seen, std::string::npos) << "never shown: " << text;
    }

    void expectWaiting() {
        ASSERT_TRUE(waitUntilWaitingForInput(run.programPid, 20000ms)) << "the program never waited for input";
    }

    void rollOnce() {
        typeAt(run, "1\r");
        ASSERT_NO_FATAL_FAILURE(expectOutput(bar));
        ASSERT_NO_FATAL_FAILURE(expectWaiting());
    }

    // Drives the program to the phase. False when the credits were over before the program
    // could be caught in them; the run is then of no use.
    bool reach(Phase phase) {
        expectOutput("Enter number of dice");
        if (HasFatalFailure()) return false;
        switch (phase) {
            case Phase::prompt:
            case Phase::promptFromPipe:
                expectWaiting();
                break;
            case Phase::tumble:
                typeAt(run, "1\r");
                expectOutput(bar);
                break;
            case Phase::facesWait:
                rollOnce();
                break;
            case Phase::keyReadFromPipe:
                expectOutput(bar);
                if (HasFatalFailure()) return false;
                expectWaiting();
                if (HasFatalFailure()) return false;
                // The key ends the wait; the program then waits for the pipe's next byte.
                typeAt(run, "k");
                std::this_thread::sleep_for(200ms);
                expectWaiting();
                break;
            case Phase::returnPrompt:
                typeAt(run, "12\x03");
                expectOutput("Hit any key to return to system");
                if (HasFatalFailure()) return false;
                expectWaiting();
                break;
            case Phase::credits:
                return reachCredits();
        }
        return !HasFatalFailure();
    }

    // The twinkle may be over in a few milliseconds: the program is stopped as soon as the
    // credits show, and the run counts only when it was stopped before their end, which shows
    // the cursor again.
    bool reachCredits() {
        rollOnce();
        if (HasFatalFailure()) return false;
        typeAt(run, "\x1b");
        expectOutput("Brought to you by");
        if (HasFatalFailure()) return false;
        ::kill(run.programPid, SIGSTOP);
        for (int tries = 0; tries < 1000 && processState(run.programPid) != 'T'; ++tries) std::this_thread::sleep_for(1ms);
        drainOutput(run, 100ms);
        return run.output.find("\x1b[?25h", seen) == std::string::npos;
    }

    OwnTerminal run;
    std::size_t seen = 0;
};

TEST_P(LostTerminalTest, EndsPromptly) {
    const LostCase& row = GetParam();
    bool reached = false;
    for (int attempt = 0; attempt < 5 && !reached; ++attempt) {
        stopOwnTerminal(run);
        seen = 0;
        ASSERT_NO_FATAL_FAILURE(start(row));
        reached = reach(row.phase);
        ASSERT_FALSE(HasFatalFailure());
    }
    ASSERT_TRUE(reached) << "the credits were always over before the program could be stopped in them";

    const int pid = run.programPid;
    const auto hungUp = std::chrono::steady_clock::now();
    hangUp(run);
    // A program stopped in the credits goes on once the hang-up has continued it.
    if (row.phase == Phase::credits) ::kill(pid, SIGCONT);
    const std::optional<ProgramEnd> end = waitForProgramEnd(run, 5000ms);
    const auto afterHangUp = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - hungUp);
    ASSERT_TRUE(end.has_value()) << "still running 5 s after the hang-up";
    const std::string errors = readErrors(run);
    if (row.ignoreHangUp) {
        EXPECT_TRUE(end->exited) << "ended by signal " << end->signal;
        EXPECT_EQ(end->status, 1);
        EXPECT_EQ(errors, lostTerminalLine);
    } else {
        EXPECT_FALSE(end->exited) << "exited with status " << end->status;
        EXPECT_EQ(end->signal, SIGHUP);
        EXPECT_EQ(errors, "");
    }
    EXPECT_LT(afterHangUp, promptEnd);
    RecordProperty("ms_after_hang_up", static_cast<int>(afterHangUp.count()));
    std::printf("%s: ended %lld ms after the hang-up\n", row.name, static_cast<long long>(afterHangUp.count()));
}

INSTANTIATE_TEST_SUITE_P(
    Phases, LostTerminalTest,
    ::testing::Values(LostCase{"prompt", Phase::prompt, true}, LostCase{"tumble", Phase::tumble, true},
                      LostCase{"facesWait", Phase::facesWait, true}, LostCase{"credits", Phase::credits, true},
                      LostCase{"returnPrompt", Phase::returnPrompt, true},
                      LostCase{"promptFromPipe", Phase::promptFromPipe, true},
                      LostCase{"keyReadFromPipe", Phase::keyReadFromPipe, true},
                      LostCase{"promptHangUpSignal", Phase::prompt, false},
                      LostCase{"tumbleHangUpSignal", Phase::tumble, false}),
    [](const ::testing::TestParamInfo<LostCase>& row) { return std::string(row.param.name); });

}  // namespace
