// Ends a drawing program by signals inside a real terminal (a tmux pane) and checks that
// the terminal is given back as it was found.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "support/required_tool.hpp"

#ifndef RESTORE_PROBE
#error "RESTORE_PROBE names the probe program"
#endif

namespace {

using namespace std::chrono_literals;

std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        ::pclose(pipe);
    }
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string whole = text.str();
    while (!whole.empty() && whole.back() == '\n') whole.pop_back();
    return whole;
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

char processState(const std::string& pid) {
    const std::string stat = readWhole("/proc/" + pid + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

class TerminalRestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        requireCommand("tmux", "tmux");
        if (IsSkipped() || HasFatalFailure()) return;
        char pattern[] = "/tmp/rtk-restore-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }

    void TearDown() override {
        if (dir.empty()) return;
        if (HasFailure() && !shellErrors().empty()) std::fprintf(stderr, "pane stderr:\n%s\n", shellErrors().c_str());
        run(tmux("kill-server") + " 2>/dev/null");
        // A probe that outlived its signals must not outlive the test.
        if (!pid.empty() && readWhole("/proc/" + pid + "/cmdline").find("restore_probe") != std::string::npos) {
            run("kill -s KILL " + pid);
        }
        std::filesystem::remove_all(dir);
    }

    std::string tmux(const std::string& arguments) const {
        return "tmux -S '" + (dir / "socket").string() + "' -f /dev/null " + arguments;
    }

    std::string format(const std::string& name) const { return run(tmux("display -p -t probe '#{" + name + "}'")); }

    // Starts the probe in a fresh 80 x 25 pane, behind a shell that records the modes
    // before and after it and how it ended, and waits until it has drawn.
    void startProbe(const std::string& mode, const std::string& redirections = "") {
        {
            std::ofstream script(dir / "run.sh");
            script << "exec 2>errors\n"
                   << "ulimit -c 0\n"
                   << "stty -g > before\n"
                   << "'" RESTORE_PROBE "' ready " << mode << " " << redirections << "\n"
                   << "status=$?\n"
                   << "stty -g > after\n"
                   << "if [ $status -gt 128 ]; then end=$(kill -l $status); else end=\"exit $status\"; fi\n"
                   << "echo \"$end\" > status.tmp && mv status.tmp status\n"
                   << "exec sleep 600\n";
        }
        run(tmux("new-session -d -s probe -x 80 -y 25 -c '" + dir.string() + "' 'sh run.sh'"));
        run(tmux("set -s escape-time 0"));
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "ready"); })) << "the probe never drew";
        std::istringstream ready(readWhole(dir / "ready"));
        ready >> pid >> streamsAreTerminal;
        std::string output;
        ready >> output;
        streamsAreTerminal += " " + output;
        ASSERT_FALSE(pid.empty());
        paneTty = format("pane_tty");
        ASSERT_FALSE(paneTty.empty());
        found = readWhole(dir / "before");
        ASSERT_FALSE(found.empty());
    }

    void send(const std::string& name) const { ASSERT_EQ(run("kill -s " + name + " " + pid + " && echo sent"), "sent"); }

    std::string modes() const { return run("stty -F '" + paneTty + "' -g"); }
    std::string readableModes() const { return run("stty -F '" + paneTty + "' -a"); }
    // The text of one row of the pane, 1-based.
    std::string paneRow(int row) const {
        std::istringstream lines(run(tmux("capture-pane -p -t probe")));
        std::string line;
        for (int at = 1; at <= row; ++at) {
            if (!std::getline(lines, line)) return "";
        }
        return line;
    }

    std::string shellErrors() const { return readWhole(dir / "errors"); }

    void expectRaw() const {
        EXPECT_NE(modes(), found);
        std::string all = " " + readableModes() + " ";
        for (char& c : all) c = c == '\n' ? ' ' : c;
        for (const char* flag : {"-icanon", "-echo", "-isig", "-ixon", "-icrnl", "-opost"}) {
            EXPECT_NE(all.find(std::string(" ") + flag + " "), std::string::npos) << flag << " in " << all;
        }
    }

    // What every way out owes the user: the modes found, the cursor shown where the grid's
    // cursor was, and the whole screen scrolling again.
    // After SIGCONT the probe takes raw input back and repaints, hiding the cursor again.
    void expectTakenBackOnContinue() const {
        send("CONT");
        EXPECT_TRUE(eventually([&] { return modes() != found; })) << "raw input not taken back";
        expectRaw();
        EXPECT_TRUE(eventually([&] { return format("cursor_flag") == "0"; })) << "not repainted";
    }

    void expectGivenBack() const {
        EXPECT_EQ(modes(), found);
        EXPECT_EQ(format("cursor_flag"), "1");
        EXPECT_EQ(format("scroll_region_upper"), "0");
        EXPECT_EQ(format("scroll_region_lower"), "24");
    }

    // The name of the signal that ended the probe, as its shell saw it, or "exit <status>".
    std::string endedBy() const {
        if (!eventually([&] { return std::filesystem::exists(dir / "status"); })) return "still running";
        return readWhole(dir / "status");
    }

    std::filesystem::path dir;
    std::string pid;
    std::string streamsAreTerminal;  // "1 1": standard input and output are the terminal
    std::string paneTty;
    std::string found;  // the pane's modes before the probe ran
};

struct EndingCase {
    const char* name;
    const char* crash;  // how the probe ends itself on SIGUSR1; empty: it is sent the signal
};

void PrintTo(const EndingCase& row, std::ostream* out) { *out << row.name << ' ' << row.crash; }

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr bool sanitized = true;  // a sanitizer reports a real fault and ends the process its own way
#else
constexpr bool sanitized = false;
#endif

class EndingSignalTest : public TerminalRestoreTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndingSignalTest, RestoresTheTerminalAndEndsBySameSignal) {
    const EndingCase& signal = GetParam();
    const bool crash = *signal.crash != '\0';
    startProbe(crash ? signal.crash : "wait");
    // The probe has the terminal: raw input, the mark hidden, rows 1-24 as the text window.
    expectRaw();
    EXPECT_EQ(format("cursor_flag"), "0");
    EXPECT_EQ(format("scroll_region_lower"), "23");
    EXPECT_EQ(streamsAreTerminal, "1 1");

    send(crash ? "USR1" : signal.name);
    const std::string end = endedBy();
    if (sanitized && std::string(signal.crash) == "fault") {
        EXPECT_NE(end, "still running");
    } else {
        EXPECT_EQ(end, signal.name);
    }
    EXPECT_EQ(readWhole(dir / "after"), found);
    expectGivenBack();
    // The cursor stands at the grid's cursor, row 24 column 1, for the shell's prompt.
    EXPECT_EQ(format("cursor_y"), "23");
    EXPECT_EQ(format("cursor_x"), "0");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest,
                         ::testing::Values(EndingCase{"TERM", ""}, EndingCase{"HUP", ""}, EndingCase{"INT", ""},
                                           EndingCase{"QUIT", ""}, EndingCase{"PIPE", ""}, EndingCase{"USR1", ""},
                                           EndingCase{"ALRM", ""}, EndingCase{"XCPU", ""},
                                           EndingCase{"SEGV", "raise"}, EndingCase{"SEGV", "fault"}),
                         [](const ::testing::TestParamInfo<EndingCase>& row) {
                             return std::string(row.param.name) + (*row.param.crash ? "_" : "") + row.param.crash;
                         });

TEST_F(TerminalRestoreTest, StopGivesTheTerminalBackAndContinueTakesItAgain) {
    startProbe("wait");
    expectRaw();

    send("TSTP");
    ASSERT_TRUE(eventually([&] { return processState(pid) == 'T'; })) << "the probe did not stop";
    expectGivenBack();

    expectTakenBackOnContinue();

    send("TERM");
    EXPECT_EQ(endedBy(), "TERM");
    EXPECT_EQ(readWhole(dir / "after"), found);
    expectGivenBack();
}

// Redirected streams are not the terminal, and the grid is drawn on the terminal all the same.
TEST_F(TerminalRestoreTest, RedirectedStreamsAreNotTheTerminal) {
    startProbe("wait", "< /dev/null > output");
    EXPECT_EQ(streamsAreTerminal, "0 0");
    expectRaw();
    EXPECT_EQ(format("cursor_flag"), "0");
    send("TERM");
    EXPECT_EQ(endedBy(), "TERM");
    expectGivenBack();
    EXPECT_EQ(readWhole(dir / "output"), "");
}

// A terminal, but not the one that controls the program: output there is not the console.
TEST_F(TerminalRestoreTest, AnotherTerminalIsNotTheConsole) {
    run(tmux("new-session -d -s other -x 80 -y 25 'sleep 600'"));
    const std::string otherTty = run(tmux("display -p -t other '#{pane_tty}'"));
    ASSERT_FALSE(otherTty.empty());
    startProbe("wait", "> '" + otherTty + "'");
    EXPECT_EQ(streamsAreTerminal, "1 0");
    send("TERM");
    EXPECT_EQ(endedBy(), "TERM");
}

// The pane is written over behind the program's back and then resized: the program draws
// the whole grid again from its model, clipped to the new size.
TEST_F(TerminalRestoreTest, ResizeRepaintsFromTheModel) {
    startProbe("wait");
    // The probe's text, after the window scrolled once, is on row 9 from column 5.
    const auto row9 = [&] { return paneRow(9); };
    ASSERT_TRUE(eventually([&] { return row9().starts_with("    probe"); })) << row9();
    run("printf '\\033[9;5HXXXXX' > '" + paneTty + "'");
    ASSERT_TRUE(eventually([&] { return row9().starts_with("    XXXXX"); })) << row9();

    run(tmux("resize-window -t probe -x 70 -y 20"));
    EXPECT_TRUE(eventually([&] { return row9().starts_with("    probe"); })) << row9();
    EXPECT_EQ(format("window_width"), "70");

    send("TERM");
    EXPECT_EQ(endedBy(), "TERM");
    EXPECT_EQ(modes(), found);
    EXPECT_EQ(format("cursor_flag"), "1");
}

// A stop that cannot be caught: whatever ran meanwhile may have changed the modes and
// shown the cursor; continuing takes the modes back and repaints.
TEST_F(TerminalRestoreTest, ContinueAfterUncaughtStopTakesTheTerminalAgain) {
    startProbe("wait");
    send("STOP");
    ASSERT_TRUE(eventually([&] { return processState(pid) == 'T'; })) << "the probe did not stop";
    run("stty -F '" + paneTty + "' '" + found + "'");
    run("printf '\\033[?25h\\033[r' > '" + paneTty + "'");
    ASSERT_TRUE(eventually([&] { return format("cursor_flag") == "1"; }));

    expectTakenBackOnContinue();

    send("TERM");
    EXPECT_EQ(endedBy(), "TERM");
    expectGivenBack();
}

}  // namespace
