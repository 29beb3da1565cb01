// The real program in a tmux pane under a seeded storm of what users and the system do to
// it: keys, typed and pasted text, resizes, and now and then a signal, all at random
// moments. Every run must end, by itself or by the ending signal it was sent, and leave
// the terminal as it found it: the same modes, the cursor shown, the whole pane scrolling,
// and nothing on standard error (where a sanitizer reports).
//
// Some runs meet more than the keyboard. In every eighth the program starts with SIGHUP
// ignored, as under nohup, and the pane is killed under it at a random moment: it must end
// within a second with status 1 and the one line that says the terminal has gone. In
// another eighth its standard input is a fifo that stays silent or /dev/zero, so the dice
// count never comes: Ctrl+C at the pane must break it off with *Break* and status 0.
//
// `make test` runs 16 in each build; RTK_SOAK_RUNS=400 asks for more, and
// RTK_SOAK_FIRST=17 RTK_SOAK_RUNS=1 repeats run 17 alone.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/required_tool.hpp"
#include "tmux_session.hpp"

namespace {

using namespace std::chrono_literals;

const std::string programPath = RTK_E2E_PROGRAM;
const std::string launcherPath = RTK_FOREGROUND_JOB;

constexpr unsigned soakSeed = 20250317u;
constexpr int defaultRuns = 16;
constexpr unsigned workerCount = 8;

// A count from the environment, or `fallback` when it does not give one.
int environmentCount(const char* name, int fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return fallback;
    const int count = std::atoi(value);
    return count >= 0 ? count : fallback;
}

enum class StepKind {
    key,           // one key, by its tmux name
    text,          // a few characters typed
    paste,         // a long text pasted at once
    resize,        // the pane resized, which also sends SIGWINCH
    winch,         // SIGWINCH with the size unchanged
    stopContinue,  // SIGTSTP, a while stopped, then SIGCONT
    ending,        // a signal that ends the program: the last step of a run
    hangUp,        // the pane killed under a program that ignores SIGHUP: the last step of a run
};

// What the program starts with besides the pane.
enum class RunKind {
    plain,          // standard input the pane, SIGHUP at its default
    hangUpIgnored,  // SIGHUP ignored, so that the terminal can go away under the program
    silentInput,    // standard input a fifo that stays open and silent
    floodedInput,   // standard input /dev/zero
};

// A modest share of each, spread so that the default runs hold every kind.
RunKind kindFor(int index) {
    switch (index % 8) {
        case 3: return RunKind::hangUpIgnored;
        case 6: return index / 8 % 2 == 0 ? RunKind::silentInput : RunKind::floodedInput;
        default: return RunKind::plain;
    }
}

bool inputRedirected(RunKind kind) { return kind == RunKind::silentInput || kind == RunKind::floodedInput; }

// How soon the program must end once its pane has gone.
constexpr auto hangUpEnd = 1000ms;
// Long enough for a key that answers the return prompt to end the program before a
// hang-up, so that only the program's own pace can make them meet.
constexpr int pauseBeforeHangUpMs = 400;
const std::string lostTerminalLine = "rattletumblekin: the terminal has gone away\n";

struct Step {
    StepKind kind = StepKind::key;
    std::string text;  // key name, typed or pasted text
    int columns = 0;
    int rows = 0;
    int signal = 0;
    int stoppedMs = 0;
    int pauseMs = 0;  // the wait after the step
};

struct Plan {
    RunKind kind = RunKind::plain;
    std::string clock;
    // Some runs never press Enter, so that they stay with the line editor at the prompt and
    // end there, by the break and the return prompt; the others mostly go on to roll.
    bool atThePrompt = false;
    std::vector<Step> steps;
};

// Weighted towards what the program acts on: the dice count and Enter, so that most runs
// roll; Escape, so that some reach the credits; Ctrl+C, so that some break; and the
// editing, cursor, function and control keys that must do nothing harmful.
const std::vector<std::string> keyNames{"1",     "2",     "2",   "Enter", "Enter",  "Enter", "Escape", "C-c",
                                        "BSpace", "DC",   "Left", "Right", "Home",  "End",   "IC",     "Tab",
                                        "F1",    "F5",    "Up",  "NPage", "C-Left", "M-x",   "C-s",    "C-q",
                                        "C-z",   "Space", "x",   "0",     "."};
const std::vector<std::string> promptKeyNames = [] {
    std::vector<std::string> names;
    for (const std::string& name : keyNames) {
        if (name != "Enter") names.push_back(name);
    }
    return names;
}();

int pick(std::mt19937& generator, int low, int high) { return std::uniform_int_distribution<int>(low, high)(generator); }

std::string randomText(std::mt19937& generator, int length, const std::string& alphabet) {
    std::string text;
    for (int i = 0; i < length; ++i) text += alphabet[static_cast<std::size_t>(pick(generator, 0, static_cast<int>(alphabet.size()) - 1))];
    return text;
}

int randomPauseMs(std::mt19937& generator) {
    const int kind = pick(generator, 0, 99);
    if (kind < 45) return pick(generator, 0, 10);
    if (kind < 85) return pick(generator, 10, 150);
    return pick(generator, 150, 1500);  // long enough for a roll or the credits to play
}

Step randomStep(std::mt19937& generator, bool atThePrompt, RunKind runKind) {
    Step step;
    const int kind = pick(generator, 0, 99);
    if (kind < 45) {
        const std::vector<std::string>& names = atThePrompt ? promptKeyNames : keyNames;
        step.kind = StepKind::key;
        step.text = names[static_cast<std::size_t>(pick(generator, 0, static_cast<int>(names.size()) - 1))];
    } else if (kind < 57) {
        step.kind = StepKind::text;
        step.text = randomText(generator, pick(generator, 1, 6), "0123456789 .-+eE&Hx");
    } else if (kind < 64) {
        step.kind = StepKind::paste;
        step.text = randomText(generator, pick(generator, 1, 3000), atThePrompt ? "0123456789 abcxyz." : "0123456789 abcxyz.\n");
    } else if (kind < 76) {
        step.kind = StepKind::resize;
        const bool usual = pick(generator, 0, 3) == 0;
        step.columns = usual ? 80 : pick(generator, 20, 140);
        step.rows = usual ? 25 : pick(generator, 5, 50);
    } else if (kind < 84) {
        step.kind = StepKind::winch;
    } else if (kind < 92) {
        step.kind = StepKind::stopContinue;
        step.stoppedMs = pick(generator, 10, 400);
    } else if (kind < 96) {
        step.kind = StepKind::ending;
        static constexpr int endings[] = {SIGTERM, SIGHUP, SIGINT};
        step.signal = endings[pick(generator, 0, 2)];
        // Where the program ignores SIGHUP, the way it ends is the hang-up; where it reads
        // an input that never ends, the break.
        if (runKind == RunKind::hangUpIgnored) step.kind = StepKind::hangUp;
        if (inputRedirected(runKind)) {
            step.kind = StepKind::key;
            step.text = "C-c";
        }
    } else {
        // Escape once more, the way to the credits.
        step.kind = StepKind::key;
        step.text = "Escape";
    }
    step.pauseMs = randomPauseMs(generator);
    return step;
}

Plan planFor(int index) {
    std::mt19937 generator(soakSeed + static_cast<unsigned>(index));
    Plan plan;
    plan.kind = kindFor(index);
    char clock[32];
    const int hundredths = pick(generator, 0, 8639999);
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%02d", hundredths / 360000, hundredths / 6000 % 60,
                  hundredths / 100 % 60, hundredths % 100);
    plan.clock = clock;
    plan.atThePrompt = pick(generator, 0, 3) == 0;
    const int count = pick(generator, 4, 40);
    for (int i = 0; i < count; ++i) {
        plan.steps.push_back(randomStep(generator, plan.atThePrompt, plan.kind));
        if (plan.steps.back().kind == StepKind::ending || plan.steps.back().kind == StepKind::hangUp) break;
    }
    if (plan.kind == RunKind::hangUpIgnored) {
        if (plan.steps.back().kind != StepKind::hangUp) {
            Step last;
            last.kind = StepKind::hangUp;
            plan.steps.push_back(last);
        }
        if (plan.steps.size() >= 2) {
            int& pause = plan.steps[plan.steps.size() - 2].pauseMs;
            pause = std::max(pause, pauseBeforeHangUpMs);
        }
    }
    return plan;
}

std::string describeStep(const Step& step) {
    std::ostringstream out;
    switch (step.kind) {
        case StepKind::key: out << "key " << step.text; break;
        case StepKind::text: out << "text '" << step.text << "'"; break;
        case StepKind::paste: out << "paste of " << step.text.size() << " bytes"; break;
        case StepKind::resize: out << "resize " << step.columns << "x" << step.rows; break;
        case StepKind::winch: out << "SIGWINCH"; break;
        case StepKind::stopContinue: out << "SIGTSTP, " << step.stoppedMs << " ms, SIGCONT"; break;
        case StepKind::ending: out << "signal " << step.signal; break;
        case StepKind::hangUp: out << "pane killed"; break;
    }
    out << ", " << step.pauseMs << " ms";
    return out.str();
}

struct RunResult {
    std::string complaint;  // empty when the run ended as it may
    int endingSignal = 0;   // the signal that ended it; 0 when it ended by itself
    bool closedBySoak = false;  // the keys did not end it, and the closing SIGTERM did
    bool lostTerminal = false;  // it ended on the hang-up, status 1
    std::chrono::milliseconds afterHangUp{0};
    std::string log;        // the steps as done
};

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The glyphs and colours of the whole pane, to tell whether anything moves on it.
std::string paneSignature(const PaneCapture& capture) {
    std::string text;
    for (const std::vector<PaneCell>& row : capture.rows) {
        for (const PaneCell& cell : row) text += cell.glyph + std::to_string(cell.foreground) + ",";
    }
    return text;
}

bool showsCredits(const PaneCapture& capture) { return rowText(capture, 1).starts_with("Brought to you by"); }

// Tries to bring a run that no signal ended to its end by keys: Escape ends the roll loop
// through the credits and answers the return prompt, Ctrl+C breaks off the dice-count
// prompt. A stop is undone first, and again each time, in case a stop came in late. The
// pane gets back its usual size, so that no part of the grid that moves is cut off.
//
// Nothing is typed while the credits play: they end the program by themselves, and a
// Ctrl+C that meets the terminal as the program gives it back is the shell's SIGINT, as it
// would be for any program at its last moment (the terminal takes a key in the modes in
// force when it gets round to it, not when it was typed).
//
// Every key typed in the roll loop is a roll, and a paste queues up to 15 of its keys: a run
// seen rolling on and on while the keys are sent is working through what was typed ahead,
// which may take longer than a run can wait, and SIGTERM ends it. A run whose screen stands
// still meanwhile is stuck.
std::optional<int> endByKeys(const TmuxRun& run, int pid, int& sent, std::string& complaint) {
    resizePane(run, 80, 25);
    const auto deadline = Clock::now() + 10s;
    std::string lastScreen;
    auto lastChange = Clock::now();
    int busySamples = 0;
    while (Clock::now() < deadline && busySamples < 3) {
        if (const std::optional<int> status = exitStatusNow(run)) return status;
        ::kill(pid, SIGCONT);
        if (showsCredits(capturePane(run))) {
            if (const std::optional<int> status = waitForExitStatus(run, 400ms)) return status;
            continue;
        }
        sendKeys(run, {"Escape"});
        if (const std::optional<int> status = waitForExitStatus(run, 400ms)) return status;
        if (showsCredits(capturePane(run))) continue;
        sendKeys(run, {"C-c"});
        if (const std::optional<int> status = waitForExitStatus(run, 400ms)) return status;
        const PaneCapture capture = capturePane(run);
        if (showsCredits(capture)) continue;
        const std::string screen = paneSignature(capture);
        if (screen != lastScreen) {
            lastScreen = screen;
            lastChange = Clock::now();
            ++busySamples;
        } else {
            busySamples = 0;
            if (Clock::now() - lastChange > 3s) break;
        }
    }
    if (const std::optional<int> status = exitStatusNow(run)) return status;
    if (busySamples < 3) {
        complaint += "no key ended it, and it was not seen rolling on meanwhile:\n" + describe(capturePane(run)) + "\n";
    }
    ::kill(pid, SIGTERM);
    sent = SIGTERM;
    return waitForExitStatus(run, 10s);
}

// What every way out owes the user, whatever came before it.
std::string terminalComplaint(const TmuxRun& run) {
    std::string complaint;
    const std::string before = readRunFile(run, "stty.before");
    if (before.empty() || readRunFile(run, "stty.after") != before) complaint += "stty -g differs after the program; ";
    std::istringstream fields(paneFormat(run, "#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower} #{pane_height}"));
    int shown = -1;
    int upper = -1;
    int lower = -1;
    int height = -1;
    fields >> shown >> upper >> lower >> height;
    if (shown != 1) complaint += "cursor not shown; ";
    if (upper != 0 || lower != height - 1) {
        complaint += "scroll region " + std::to_string(upper) + "-" + std::to_string(lower) + " in a pane of " +
                     std::to_string(height) + " rows; ";
    }
    const std::string errors = readRunFile(run, "program.stderr");
    if (!errors.empty()) complaint += "standard error: " + errors.substr(0, 2000);
    return complaint;
}

bool paneShows(const PaneCapture& capture, std::string_view text) {
    for (int row = 1; row <= static_cast<int>(capture.rows.size()); ++row) {
        if (rowText(capture, row).find(text) != std::string::npos) return true;
    }
    return false;
}

// Whether the program may be about to end by itself, so that a hang-up now may come after
// its last look at the terminal: the credits end it, and so does a key at the return prompt.
bool mayEndByItself(const PaneCapture& capture) {
    return showsCredits(capture) || paneShows(capture, "Hit any key");
}

// Ctrl+C typed at the pane while the dice count is read from an input that never gives it:
// it must break the count off at once, flood or not. It is typed once the program reads
// the pane key by key, since before that, or while a continued program is taking the
// terminal back, the terminal itself would make it SIGINT; and once the pane's last resize
// has reached the terminal, or the program would end drawing for the size before it.
std::optional<int> breakOff(const TmuxRun& run, int pid, int& sent, std::string& complaint) {
    waitUntilKeyByKey(run, 5s);
    sendKeys(run, {"C-c"});
    if (const std::optional<int> status = waitForExitStatus(run, 5s)) return status;
    complaint += "Ctrl+C did not break off the redirected input:\n" + describe(capturePane(run)) + "\n";
    ::kill(pid, SIGTERM);
    sent = SIGTERM;
    return waitForExitStatus(run, 10s);
}

// After the hang-up nothing of the terminal is left to check: the program must have ended
// at once, with status 1 and the line that says why on standard error, which is a file
// here. Only a program that was ending by itself anyway may have missed the hang-up.
std::string hangUpComplaint(const TmuxRun& run, bool mayHaveEnded, RunResult& result) {
    const auto hungUp = Clock::now();
    std::optional<int> status = waitForExitStatus(run, hangUpEnd);
    result.afterHangUp = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - hungUp);
    if (!status) {
        status = waitForExitStatus(run, 10s);
        if (!status) return "still running 10 s after the hang-up";
        return "ended only " +
               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - hungUp).count()) +
               " ms after the hang-up";
    }
    const std::string errors = readRunFile(run, "program.stderr");
    if (*status == 1 && errors == lostTerminalLine) {
        result.lostTerminal = true;
        return "";
    }
    if (*status == 0 && errors.empty() && mayHaveEnded) return "";
    return "exit status " + std::to_string(*status) + " after the hang-up, standard error: '" + errors.substr(0, 2000) +
           "'";
}

RunResult soakRun(const Plan& plan) {
    RunResult result;
    TmuxRun run;
    RunOptions options{programPath, plan.clock, "", "", {}, launcherPath};
    options.ignoreHangUp = plan.kind == RunKind::hangUpIgnored;
    // The fifo is opened for reading and writing both, so that it neither waits for a writer
    // nor ever ends.
    if (plan.kind == RunKind::silentInput) options.inputPrefix = "mkfifo silent.fifo && 0<>silent.fifo";
    if (plan.kind == RunKind::floodedInput) options.inputPrefix = "< /dev/zero";
    const bool redirected = inputRedirected(plan.kind);
    std::string failure;
    if (!startRun(run, options, failure)) {
        stopRun(run);
        result.complaint = "could not start: " + failure;
        return result;
    }
    const std::optional<int> pid = waitForProgramPid(run, screenTimeout);
    if (!pid) {
        stopRun(run);
        result.complaint = "the wrapper never started the program";
        return result;
    }
    int sent = 0;
    bool breakDue = false;
    bool paneFull = true;  // at least 80 x 25, so that the whole grid shows
    // Keys typed before the program has the terminal meet the modes the shell left, where
    // Ctrl+C is the terminal's SIGINT and not a key: they wait for the program's first wait
    // for input. A program reading a flood of input never sits waiting; that it reads the
    // pane key by key says the same. The hang-up waits too, so that it meets a program
    // that has the terminal. Signals and resizes come at any moment, the very first included.
    bool keyboardTaken = false;
    for (const Step& step : plan.steps) {
        if (exitStatusNow(run)) break;
        const bool typed = step.kind == StepKind::key || step.kind == StepKind::text || step.kind == StepKind::paste;
        if ((typed || step.kind == StepKind::hangUp) && !keyboardTaken) {
            if (redirected) {
                waitUntilKeyByKey(run, 5s);
            } else {
                waitUntilWaitingForInput(*pid, 5s);
            }
            keyboardTaken = true;
        }
        result.log += describeStep(step) + "\n";
        // With redirected input a Ctrl+C is the last step: it is typed below, as the break
        // that must end the run.
        if (redirected && step.kind == StepKind::key && step.text == "C-c") {
            breakDue = true;
            break;
        }
        switch (step.kind) {
            case StepKind::key: sendKeys(run, {step.text}); break;
            case StepKind::text: sendText(run, step.text); break;
            case StepKind::paste: pasteText(run, step.text); break;
            case StepKind::resize:
                resizePane(run, step.columns, step.rows);
                paneFull = step.columns >= 80 && step.rows >= 25;
                break;
            case StepKind::winch: ::kill(*pid, SIGWINCH); break;
            case StepKind::stopContinue:
                ::kill(*pid, SIGTSTP);
                sleepMs(step.stoppedMs);
                ::kill(*pid, SIGCONT);
                break;
            case StepKind::ending:
                ::kill(*pid, step.signal);
                sent = step.signal;
                break;
            case StepKind::hangUp: {
                const bool mayHaveEnded = mayEndByItself(capturePane(run));
                killPane(run);
                result.complaint = hangUpComplaint(run, mayHaveEnded, result);
                stopRun(run);
                return result;
            }
        }
        if (sent != 0) break;
        sleepMs(step.pauseMs);
    }
    const bool signalPlanned = sent != 0;
    std::optional<int> status;
    if (signalPlanned) {
        status = waitForExitStatus(run, 10s);
    } else if (redirected) {
        // A run whose steps did not end on a Ctrl+C gets one, at the usual size and running.
        if (!breakDue) {
            resizePane(run, 80, 25);
            paneFull = true;
            ::kill(*pid, SIGCONT);
        }
        status = exitStatusNow(run);
        if (!status) status = breakOff(run, *pid, sent, result.complaint);
    } else {
        status = endByKeys(run, *pid, sent, result.complaint);
    }
    result.closedBySoak = !signalPlanned && sent != 0;
    if (!status) {
        result.complaint += "did not end\n" + describe(capturePane(run));
    } else if (*status == 0) {
        result.endingSignal = 0;
        // Nothing but the break ends a dice count that never comes.
        if (redirected && paneFull && !paneShows(capturePane(run), "*Break*")) {
            result.complaint += "ended without *Break* on the screen:\n" + describe(capturePane(run)) + "\n";
        }
    } else if (sent != 0 && *status == 128 + sent) {
        result.endingSignal = sent;
    } else {
        result.complaint += "exit status " + std::to_string(*status) + (sent != 0 ? " after signal " + std::to_string(sent) : "");
    }
    if (status) result.complaint += terminalComplaint(run);
    stopRun(run);
    return result;
}

TEST(Soak, KeysPastesResizesAndSignalsAtRandomMoments) {
    requireCommand("tmux", "tmux");
    if (IsSkipped() || HasFatalFailure()) return;
    const int first = environmentCount("RTK_SOAK_FIRST", 0);
    const int runs = environmentCount("RTK_SOAK_RUNS", defaultRuns);
    std::atomic<int> next{first};
    std::mutex lock;
    std::vector<std::string> failures;
    int endedByThemselves = 0;
    int endedBySignal[NSIG] = {};
    int closedBySoak = 0;
    int hangUps = 0;
    std::chrono::milliseconds slowestAfterHangUp{0};
    int brokenOff[2] = {};  // silent input, flooded input
    const auto started = Clock::now();
    auto worker = [&] {
        for (int index = next++; index < first + runs; index = next++) {
            const Plan plan = planFor(index);
            const RunResult result = soakRun(plan);
            const std::lock_guard<std::mutex> hold(lock);
            if (!result.complaint.empty()) {
                failures.push_back("run " + std::to_string(index) + " (seed " + std::to_string(soakSeed + static_cast<unsigned>(index)) +
                                   ", clock " + plan.clock + "): " + result.complaint + "\nsteps:\n" + result.log);
            } else if (result.lostTerminal) {
                ++hangUps;
                slowestAfterHangUp = std::max(slowestAfterHangUp, result.afterHangUp);
            } else if (result.endingSignal == 0 && inputRedirected(plan.kind)) {
                ++brokenOff[plan.kind == RunKind::silentInput ? 0 : 1];
            } else if (result.endingSignal == 0) {
                ++endedByThemselves;
            } else if (result.closedBySoak) {
                ++closedBySoak;
            } else {
                ++endedBySignal[result.endingSignal];
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < workerCount; ++i) workers.emplace_back(worker);
    for (std::thread& thread : workers) thread.join();
    const auto seconds = std::chrono::duration<double>(Clock::now() - started).count();

    EXPECT_EQ(failures.size(), 0u) << failures.size() << " of " << runs << " runs went wrong";
    for (std::size_t i = 0; i < failures.size() && i < 5; ++i) ADD_FAILURE() << failures[i];
    std::printf("%d runs in %.1f s: %d ended by themselves, by a signal at a random moment: SIGTERM %d, SIGHUP %d, "
                "SIGINT %d; %d by the closing SIGTERM; %d on the pane killed under an ignored SIGHUP (the slowest "
                "%lld ms after it); %d by Ctrl+C reading a silent fifo, %d reading /dev/zero\n",
                runs, seconds, endedByThemselves, endedBySignal[SIGTERM], endedBySignal[SIGHUP], endedBySignal[SIGINT],
                closedBySoak, hangUps, static_cast<long long>(slowestAfterHangUp.count()), brokenOff[0], brokenOff[1]);
}

}  // namespace
