// The shipped program's answers to --help, --version and an argument it does not take. They
// come before the terminal is touched: the same with no terminal at all as in one, and the
// terminal's modes and screen hold nothing else afterwards.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "support/required_tool.hpp"
#include "tmux_session.hpp"

namespace {

const std::string shippedPath = RTK_E2E_SHIPPED;
const std::string versionLine = RTK_E2E_VERSION_LINE;

struct OptionCase {
    std::vector<std::string> arguments;
    int status;
    std::string outputStart;  // standard output begins with this
    bool wholeOutput;         // and is no more than it
    std::string errors;       // standard error, whole
    bool inATerminalToo;      // one of each kind of answer is also given in a terminal
    std::string outputPath{};  // standard output this file instead of a pipe, when given
    std::string errorPath{};   // standard error likewise
};

std::string complaintAbout(const std::string& argument, const std::string& what = "unknown") {
    return "rattletumblekin: " + what + " argument '" + argument + "' (try 'rattletumblekin --help')\n";
}

// /dev/full takes no byte: every write fails as on a full disk.
const std::string fullDevice = "/dev/full";
const std::string cannotWrite =
    "rattletumblekin: cannot write to standard output: " + std::string(std::strerror(ENOSPC)) + "\n";

const std::vector<OptionCase> optionCases{
    {{"--version"}, 0, versionLine + "\n", true, "", true},
    {{"-V"}, 0, versionLine + "\n", true, "", false},
    {{"--help"}, 0, "Usage: rattletumblekin ", false, "", true},
    {{"-h"}, 0, "Usage: rattletumblekin ", false, "", false},
    {{"--bogus"}, 2, "", true, complaintAbout("--bogus"), true},
    // Not the dice count: the game asks for that itself.
    {{"2"}, 2, "", true, complaintAbout("2"), false},
    // An option answers only alone, as the manual says; the rest is refused wherever it stands.
    {{"--help", "x"}, 2, "", true, complaintAbout("x"), true},
    {{"--version", "extra"}, 2, "", true, complaintAbout("extra"), false},
    {{"x", "--help"}, 2, "", true, complaintAbout("x"), false},
    {{"-V", "--help"}, 2, "", true, complaintAbout("--help", "extra"), false},
    // The 8-bit CSI that would turn the rest red on the terminal the complaint reaches.
    {{"\x9b" "31m"}, 2, "", true, complaintAbout("\\x9B31m"), false},
    // An answer that could not be written is a failure, and says so where it still can.
    {{"--version"}, 1, "", true, cannotWrite, false, fullDevice},
    {{"--help"}, 1, "", true, cannotWrite, false, fullDevice},
    {{"--version"}, 1, "", true, "", false, fullDevice, fullDevice},
    // Nothing was to go to standard output, so nothing failed there.
    {{"--bogus"}, 2, "", true, complaintAbout("--bogus"), false, fullDevice},
};

// The bytes from 0x7F up in hexadecimal, so that the test's own log cannot act on a terminal.
std::string describe(const OptionCase& row) {
    std::string text = "arguments:";
    for (const std::string& argument : row.arguments) {
        text += " ";
        for (const char c : argument) {
            const auto byte = static_cast<unsigned char>(c);
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += byte >= 0x7F ? std::string(escaped) : std::string(1, c);
        }
    }
    if (!row.outputPath.empty()) text += " > " + row.outputPath;
    if (!row.errorPath.empty()) text += " 2> " + row.errorPath;
    return text;
}

// With no controlling terminal, so that a program that went on into the game instead would
// read the empty input and end with a report, not hang.
ChildResult runWithoutTerminal(const OptionCase& row) {
    ChildRequest request;
    request.argv = {shippedPath};
    request.argv.insert(request.argv.end(), row.arguments.begin(), row.arguments.end());
    request.env = environmentWithout({"NO87"});
    request.outputPath = row.outputPath;
    request.errorPath = row.errorPath;
    request.newSession = true;
    return runChild(request);
}

TEST(Options, AnsweredWithoutATerminal) {
    for (const OptionCase& row : optionCases) {
        SCOPED_TRACE(describe(row));
        const ChildResult result = runWithoutTerminal(row);
        ASSERT_TRUE(result.started);
        ASSERT_TRUE(result.exited) << "timed out: " << result.timedOut << ", signal " << result.signal;
        EXPECT_EQ(result.status, row.status);
        EXPECT_TRUE(result.output.starts_with(row.outputStart)) << result.output;
        if (row.wholeOutput) {
            EXPECT_EQ(result.output, row.outputStart);
        }
        EXPECT_TRUE(result.output.empty() || result.output.ends_with("\n")) << result.output;
        EXPECT_EQ(result.errors, row.errors);
    }
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        found.push_back(text.substr(start, end - start));
    }
    return found;
}

class OptionsInATerminal : public ::testing::Test {
protected:
    void SetUp() override { requireCommand("tmux", "tmux"); }
    void TearDown() override { stopRun(run); }
    TmuxRun run;
};

// Standard output is the pane: it shows the lines the answer writes elsewhere, at the top
// and nothing besides them, and the modes are as the shell left them.
TEST_F(OptionsInATerminal, AnswerLeavesTheTerminalAlone) {
    for (const OptionCase& row : optionCases) {
        if (!row.inATerminalToo) continue;
        SCOPED_TRACE(describe(row));
        const ChildResult elsewhere = runWithoutTerminal(row);
        ASSERT_TRUE(elsewhere.exited);
        const std::vector<std::string> shown = lines(elsewhere.output);

        stopRun(run);
        RunOptions options;
        options.program = shippedPath;
        options.clock = "00:00:00.00";  // the shipped program reads the system clock; the wrapper wants one
        options.arguments = row.arguments;
        std::string failure;
        ASSERT_TRUE(startRun(run, options, failure)) << failure;
        const std::optional<int> status = waitForExitStatus(run, screenTimeout);
        ASSERT_TRUE(status.has_value()) << "the program did not end\n" << describe(capturePane(run));
        EXPECT_EQ(*status, row.status);
        EXPECT_EQ(readRunFile(run, "program.stderr"), row.errors);
        const std::string before = readRunFile(run, "stty.before");
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(readRunFile(run, "stty.after"), before) << "stty -g differs after the program";

        const PaneCapture capture = capturePane(run);
        for (int line = 1; line <= 25; ++line) {
            const auto index = static_cast<std::size_t>(line - 1);
            EXPECT_EQ(trimRight(rowText(capture, line)), index < shown.size() ? trimRight(shown[index]) : "")
                << "row " << line << "\n" << describe(capture);
        }
        EXPECT_EQ(capture.cursorX, 0);
        EXPECT_EQ(capture.cursorY, static_cast<int>(shown.size()));
        EXPECT_TRUE(capture.cursorShown);
        int coloured = 0;
        for (const std::vector<PaneCell>& cells : capture.rows) {
            for (const PaneCell& cell : cells) {
                if (cell.foreground != defaultForeground || cell.background != defaultBackground) ++coloured;
            }
        }
        EXPECT_EQ(coloured, 0) << "cells in a colour of the program's";
    }
}

}  // namespace
