#include "runtime/frame.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "keys/key_codes.hpp"
#include "program/state.hpp"
#include "runtime/reports.hpp"
#include "support/console_streams.hpp"
#include "terminal/terminal.hpp"

namespace {

TEST(No87EchoTest, ValueWithLeadingBlanksSkipped) {
    struct Case {
        const char* name;
        std::vector<const char*> environment;
        std::string echo;
    };
    const std::vector<Case> cases{
        {"plain value", {"HOME=/root", "NO87=yes", nullptr}, "yes"},
        {"leading blanks skipped, inner and trailing kept", {"NO87=   a b ", nullptr}, "a b "},
        {"empty value", {"NO87=", nullptr}, ""},
        {"all blanks", {"NO87=    ", nullptr}, ""},
        {"longer name", {"NO870=x", nullptr}, ""},
        {"lower case", {"no87=x", nullptr}, ""},
        {"not at the start", {"XNO87=x", nullptr}, ""},
        {"no equals sign", {"NO87", nullptr}, ""},
        {"the first entry counts", {"NO87=first", "NO87=second", nullptr}, "first"},
        {"only after others", {"PATH=/bin", "NO870=y", "NO87= z", nullptr}, "z"},
        {"a tab is not a blank", {"NO87=\tx", nullptr}, "\tx"},
        {"empty environment", {nullptr}, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(no87Echo(row.environment.data()), row.echo);
    }
}

// A standard stream sent to a file for the length of one call, and read back.
template <typename Action>
std::string capturedStream(int fd, Action action) {
    std::fflush(nullptr);
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return "<no temporary file>";
    const int saved = ::dup(fd);
    ::dup2(::fileno(file), fd);
    action();
    ::dup2(saved, fd);
    ::close(saved);
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

template <typename Action>
std::string capturedOutput(Action action) {
    return capturedStream(STDOUT_FILENO, action);
}

class EndRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        textScreen = TextScreen{};
        keyQueue.clear();
        frame = FrameState{};
        setConsoleStreamsForTest(false, false);
    }
    void TearDown() override {
        frame = FrameState{};
        setConsoleStreamsForTest(false, false);
        keyQueue.clear();
    }

    std::string endWith(const ProgramStop& stop) {
        return capturedOutput([&] { status = endRun(stop); });
    }

    int status = -1;
};

// In a file or a pipe each report is a text line; on the terminal (standard input not, so
// no return prompt follows) a report starts on the row below the cursor, and the break mark
// follows the typed text with no line end.
TEST_F(EndRunTest, ReportsEachWayOutByteForByte) {
    struct Case {
        const char* name;
        bool outputIsConsole;
        ProgramStop stop;
        std::string output;
        int status;
        MessageNumber currentError;
    };
    const std::vector<Case> cases{
        {"normal end", false, {StopKind::normalEnd, 0, 0, 0}, "", 0, 0},
        {"break", false, {StopKind::breakStop, messageNumber::breakMark, 0, 0}, "*Break*\n", 0, 0x800D},
        {"input past end of file",
         false,
         {StopKind::fatalError, errorNumber::inputPastEndOfFile, 0x1234, 0x00AB},
         "Input past end of file in module RTLKN    at address 1234:00AB\n",
         1,
         0x103E},
        {"upper-case digits, zero-padded",
         false,
         {StopKind::fatalError, errorNumber::illegalFunctionCall, 0xBEEF, 0x0C},
         "Illegal function call in module RTLKN    at address BEEF:000C\n",
         1,
         0x1005},
        {"a number the table lacks",
         false,
         {StopKind::fatalError, 1, 0x0001, 0xFFFF},
         "Unprintable error in module RTLKN    at address 0001:FFFF\n",
         1,
         0x1001},
        {"start-up failure: no location",
         false,
         {StopKind::fatalError, messageNumber::startUpOutOfMemory, 0x1111, 0x2222},
         "Out of memory\n",
         1,
         0x9802},
        {"console: normal end", true, {StopKind::normalEnd, 0, 0, 0}, "", 0, 0},
        {"console: break", true, {StopKind::breakStop, messageNumber::breakMark, 0, 0}, "*Break*", 0, 0x800D},
        {"console: input past end of file",
         true,
         {StopKind::fatalError, errorNumber::inputPastEndOfFile, 0x1234, 0x00AB},
         "\nInput past end of file in module RTLKN    at address 1234:00AB\n",
         1,
         0x103E},
        {"console: start-up failure",
         true,
         {StopKind::fatalError, messageNumber::startUpOutOfMemory, 0x1111, 0x2222},
         "\nOut of memory\n",
         1,
         0x9802},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        SetUp();
        setConsoleStreamsForTest(false, row.outputIsConsole);
        EXPECT_EQ(endWith(row.stop), row.output);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(frame.currentError, row.currentError);
    }
}

// With standard output not the terminal, no return prompt follows a report, even with
// standard input the terminal; and the break throws away the keys typed ahead.
TEST_F(EndRunTest, BreakWithOutputRedirectedEndsAtTheMark) {
    setConsoleStreamsForTest(true, false);
    keyQueue.push_back(KeyStroke{'a', 0});
    EXPECT_EQ(endWith({StopKind::breakStop, messageNumber::breakMark, 0, 0}), "*Break*\n");
    EXPECT_TRUE(keyQueue.empty());
}

// Both streams the console: the return prompt, a pause, and a wait for one key that the
// keys typed ahead do not answer. Here no terminal is open, so the wait returns at once;
// the report goes out as plain bytes since there is no screen to draw it on.
TEST_F(EndRunTest, ReturnPromptWhenBothStreamsAreTheConsole) {
    setConsoleStreamsForTest(true, true);
    const auto before = std::chrono::steady_clock::now();
    const std::string output =
        endWith({StopKind::fatalError, errorNumber::overflow, 0x00FF, 0x0010});
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(output, "\nOverflow in module RTLKN    at address 00FF:0010\n\nHit any key to return to system\n");
    EXPECT_EQ(status, 1);
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(2));

    keyQueue.push_back(KeyStroke{'q', 0});
    keyQueue.push_back(KeyStroke{0, keyCode::f1});
    EXPECT_EQ(endWith({StopKind::breakStop, messageNumber::breakMark, 0, 0}),
              "*Break*\nHit any key to return to system\n");
    EXPECT_TRUE(keyQueue.empty());
    EXPECT_EQ(status, 0);
}

// A lost terminal: nothing on standard output, no return prompt even with both streams the
// terminal, no key read, status 1, and one line on standard error unless that is the
// terminal too, which can take nothing any more.
TEST_F(EndRunTest, LostTerminalFailsWithOneLineOnStandardError) {
    struct Case {
        const char* name;
        bool errorIsTerminal;
        std::string errors;
    };
    const std::vector<Case> cases{
        {"standard error elsewhere", false, "rattletumblekin: the terminal has gone away\n"},
        {"standard error the terminal", true, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        SetUp();
        setConsoleStreamsForTest(true, true, row.errorIsTerminal);
        keyQueue.push_back(KeyStroke{'a', 0});
        std::string output;
        const std::string errors =
            capturedStream(STDERR_FILENO, [&] { output = endWith({StopKind::lostTerminal, 0, 0, 0}); });
        EXPECT_EQ(output, "");
        EXPECT_EQ(errors, row.errors);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(keyQueue.size(), 1u);
    }
}

// A standard input that could not be read: no report on standard output and no return prompt,
// status 1, and one line on standard error with the system's reason. On the terminal that
// line goes below the cursor, which may stand after typed text.
TEST_F(EndRunTest, UnreadableInputFailsWithTheSystemsReason) {
    for (const bool errorIsTerminal : {false, true}) {
        SCOPED_TRACE(errorIsTerminal ? "standard error the terminal" : "standard error elsewhere");
        SetUp();
        setConsoleStreamsForTest(true, true, errorIsTerminal);
        locate(textScreen, 18, 57);
        std::string output;
        const std::string errors = capturedStream(STDERR_FILENO, [&] {
            output = endWith(ProgramStop{StopKind::inputFailed, 0, 0, 0, EISDIR});
        });
        EXPECT_EQ(output, "");
        EXPECT_EQ(errors, "rattletumblekin: cannot read standard input: " + std::string(std::strerror(EISDIR)) + "\n");
        EXPECT_EQ(status, 1);
        EXPECT_EQ(textScreen.cursorRow, errorIsTerminal ? 19 : 18);
        EXPECT_EQ(textScreen.cursorColumn, errorIsTerminal ? 1 : 57);
    }
}

TEST_F(EndRunTest, ErasesTheFunctionKeyLine) {
    textScreen.foreground = 12;
    textScreen.keyLineShown = true;
    writeKeyLine(textScreen);
    textScreen.at(24, 1) = Cell{'k', 0x0E};
    endWith({StopKind::normalEnd, 0, 0, 0});
    EXPECT_FALSE(textScreen.keyLineShown);
    for (int column = 1; column <= screenColumns; ++column) {
        ASSERT_EQ(textScreen.at(25, column), (Cell{32, 12})) << "column " << column;
    }
    // The rest of the screen stays as the program left it.
    EXPECT_EQ(textScreen.at(24, 1), (Cell{'k', 0x0E}));
}

// The whole process, as the shell starts it: in a child with no controlling terminal (a
// session of its own), standard input and output pipes, the environment given.
struct ProcessResult {
    std::string output;
    int status = -1;
};

ProcessResult runProcess(const std::string& input, const char* no87) {
    int toChild[2];
    int fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        ::close(toChild[0]);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        ::close(fromChild[1]);
        if (no87 != nullptr) {
            ::setenv("NO87", no87, 1);
        } else {
            ::unsetenv("NO87");
        }
        ::_exit(startUp());
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // Small inputs only: the pipe takes them whole before the child reads.
    [[maybe_unused]] const ssize_t written = ::write(toChild[1], input.data(), input.size());
    ::close(toChild[1]);
    ProcessResult result;
    char buffer[512];
    for (ssize_t got = 0; (got = ::read(fromChild[0], buffer, sizeof buffer)) > 0;) {
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fromChild[0]);
    int waitStatus = 0;
    ::waitpid(child, &waitStatus, 0);
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    return result;
}

TEST(ProcessTest, WaysOutWithRedirectedStreams) {
    struct Case {
        const char* name;
        std::string input;
        const char* no87;
        std::string outputPattern;  // the whole output, as a regular expression
        int status;
    };
    const std::vector<Case> cases{
        {"input ends at the key read after a roll", "1\n", nullptr, "", 0},
        {"escape after a roll: the credits, then the normal end", "2\nx\x1b", nullptr, "", 0},
        {"input ends in the dice count", "2", nullptr,
         "Input past end of file in module RTLKN    at address [0-9A-F]{4}:[0-9A-F]{4}\n", 1},
        {"break after typing 12", "12\x03", nullptr, "\\*Break\\*\n", 0},
        {"NO87 echoed before anything else", "1\n", "  hello there", "hello there\n", 0},
        {"NO87 echo, then a report: two text lines", "2", "echo",
         "echo\nInput past end of file in module RTLKN    at address [0-9A-F]{4}:[0-9A-F]{4}\n", 1},
        {"NO87 empty", "1\n", "", "", 0},
        {"NO87 all blanks", "1\n", "   ", "", 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const ProcessResult result = runProcess(row.input, row.no87);
        EXPECT_TRUE(std::regex_match(result.output, std::regex(row.outputPattern))) << "output: " << result.output;
        EXPECT_EQ(result.status, row.status);
    }
}

}  // namespace
