#include "console/keyboard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/display.hpp"
#include "keys/key_codes.hpp"
#include "stops/stops.hpp"
#include "support/console_streams.hpp"
#include "support/piped_input.hpp"
#include "terminal/posix/device.hpp"
#include "terminal/terminal.hpp"

namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int value : values) text += static_cast<char>(value);
    return text;
}

// The queue as the console leaves it between tests: empty, standard input the console,
// and no terminal opened (nothing here opens one).
class KeyQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(terminalIsOpen());
        keyQueue.clear();
        setConsoleStreamsForTest(true, false);
    }
    void TearDown() override {
        keyQueue.clear();
        setConsoleStreamsForTest(false, false);
    }
};

TEST_F(KeyQueueTest, ReadKeyGivesOneByteTwoBytesOrNothing) {
    keyQueue = {
        KeyStroke{0, keyCode::ctrlBreak},  // the break code: dropped
        KeyStroke{0, keyCode::ctrlUp},     // outside the table: dropped
        KeyStroke{0, keyCode::up},
        KeyStroke{0, keyCode::f1},
        KeyStroke{27, 0},  // Escape
        KeyStroke{0, keyCode::altUp},  // dropped
        KeyStroke{0, keyCode::ctrl2},
        KeyStroke{255, 0},
        KeyStroke{0, keyCode::altEscape},  // dropped, and then nothing is left
    };
    const std::vector<std::string> wanted{bytes({0, keyCode::up}), bytes({0, keyCode::f1}), bytes({27}),
                                          bytes({0, keyCode::ctrl2}), bytes({255}), ""};
    for (std::size_t index = 0; index < wanted.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(readKey(), wanted[index]);
    }
    EXPECT_TRUE(keyQueue.empty());
    EXPECT_EQ(readKey(), "");
}

TEST_F(KeyQueueTest, ReadKeyCodesAreExactlyTheTable) {
    using namespace keyCode;
    std::vector<int> table{ctrl2, shiftTab, home, up, pageUp, left, right, end, down, pageDown, insert, del, ctrlPageUp};
    const auto range = [&](int first, int last) {
        for (int code = first; code <= last; ++code) table.push_back(code);
    };
    range(f1, f10);
    range(shiftF1, shiftF10);
    range(ctrlF1, ctrlF10);
    range(altF1, altF10);
    range(f11, altF12);  // F11, F12 and their modified forms
    range(altQ, altP);
    range(altA, altL);
    range(altZ, altM);
    range(alt1, altEquals);
    range(ctrlPrintScreen, ctrlHome);  // Ctrl+PrtSc, Ctrl+Left, Ctrl+Right, Ctrl+End, Ctrl+PgDn, Ctrl+Home
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const bool inTable = std::find(table.begin(), table.end(), code) != table.end();
        EXPECT_EQ(isReadKeyCode(static_cast<std::uint8_t>(code)), inTable);
        keyQueue = {KeyStroke{0, static_cast<std::uint8_t>(code)}};
        EXPECT_EQ(readKey(), inTable ? bytes({0, code}) : "");
    }
}

TEST_F(KeyQueueTest, NextKeyStrokeGivesEntriesAsQueuedThenEndsWithoutKeyboard) {
    keyQueue = {KeyStroke{'1', 0}, KeyStroke{0, keyCode::ctrlBreak}, KeyStroke{0, keyCode::ctrlUp}};
    EXPECT_TRUE(keyWaiting());
    EXPECT_EQ(nextKeyStroke(), (KeyStroke{'1', 0}));
    EXPECT_EQ(nextKeyStroke(), (KeyStroke{0, keyCode::ctrlBreak}));
    EXPECT_EQ(nextKeyStroke(), (KeyStroke{0, keyCode::ctrlUp}));
    EXPECT_FALSE(keyWaiting());
    // No terminal: no key can ever come, so waiting would hang.
    try {
        nextKeyStroke();
        ADD_FAILURE() << "nextKeyStroke returned with nothing to read";
    } catch (const ProgramStop& stop) {
        EXPECT_EQ(stop.kind, StopKind::normalEnd);
    }
}

TEST_F(KeyQueueTest, WaitForKeyWithoutTerminalReturnsAtOnceAndTakesNothing) {
    keyQueue = {KeyStroke{'x', 0}};
    const auto start = std::chrono::steady_clock::now();
    waitForKey();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_EQ(keyQueue.size(), 1u);
    EXPECT_EQ(keyQueue.front(), (KeyStroke{'x', 0}));
}

// Standard input replaced by a pipe holding the given bytes, put back afterwards.
class PipedInputTest : public KeyQueueTest {
protected:
    void feed(const std::string& input) {
        pipedInput.emplace(input);
        setConsoleStreamsForTest(false, false);
    }
    void TearDown() override {
        pipedInput.reset();
        KeyQueueTest::TearDown();
    }
    std::optional<PipedStandardInput> pipedInput;
};

TEST_F(PipedInputTest, ReadKeyReadsStandardInputThenEndsTheProgram) {
    feed(bytes({'2', 0, 27, 255}));
    keyQueue = {KeyStroke{0, keyCode::up}};  // the keyboard plays no part
    EXPECT_EQ(readKey(), "2");
    EXPECT_EQ(readKey(), bytes({0}));
    EXPECT_EQ(readKey(), bytes({27}));
    EXPECT_EQ(readKey(), bytes({255}));
    try {
        readKey();
        ADD_FAILURE() << "readKey returned at the end of standard input";
    } catch (const ProgramStop& stop) {
        EXPECT_EQ(stop.kind, StopKind::normalEnd);
    }
    ASSERT_EQ(keyQueue.size(), 1u);
}

TEST_F(PipedInputTest, ReadInputByteLeavesTheRestInTheStream) {
    feed("ab");
    std::uint8_t byte = 0;
    ASSERT_EQ(readInputByte(byte), InputRead::byte);
    EXPECT_EQ(byte, 'a');
    // Whatever reads standard input next finds the byte the program did not take.
    char rest = 0;
    EXPECT_EQ(::read(STDIN_FILENO, &rest, 1), 1);
    EXPECT_EQ(rest, 'b');
    EXPECT_EQ(readInputByte(byte), InputRead::end);
}

// Standard input replaced by another file for as long as it lives.
struct StandardInputFrom {
    StandardInputFrom(const char* path, int flags) {
        const int fd = ::open(path, flags | O_CLOEXEC);
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
    }
    ~StandardInputFrom() {
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
    }
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;
    int saved = ::dup(STDIN_FILENO);
};

// A read that fails is not the end of the input: readKey stops with the system's reason
// instead of ending the program as at the end.
TEST_F(KeyQueueTest, ReadKeyTellsAFailedReadFromTheEnd) {
    struct Case {
        const char* name;
        const char* path;
        int flags;
        int error;
    };
    for (const Case& row : {Case{"a directory", "/", O_RDONLY | O_DIRECTORY, EISDIR},
                            Case{"open only for writing", "/dev/null", O_WRONLY, EBADF}}) {
        SCOPED_TRACE(row.name);
        const StandardInputFrom input(row.path, row.flags);
        setConsoleStreamsForTest(false, false);
        try {
            readKey();
            ADD_FAILURE() << "readKey returned";
        } catch (const ProgramStop& stop) {
            EXPECT_EQ(stop.kind, StopKind::inputFailed);
            EXPECT_EQ(stop.systemError, row.error);
        }
    }
}

// The real terminal path: a child process whose controlling terminal is a new pseudo-
// terminal, driven from its master side. The child reports lines on a pipe.
class PtyKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminals";
        slaveName = ::ptsname(master);
    }
    void TearDown() override {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (master >= 0) ::close(master);
        if (reports >= 0) ::close(reports);
    }

    // Runs body in the child with the terminal opened and started; what it returns is
    // its last report.
    void start(const std::function<std::string(int report)>& body, bool ignoreHangUp = false) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ends[0]);
            ::close(master);
            if (ignoreHangUp) std::signal(SIGHUP, SIG_IGN);
            ::setsid();
            const int slave = ::open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
            if (slave < 0 || !openTerminal()) ::_exit(3);
            startTerminal();
            startKeyboard();
            setConsoleStreamsForTest(true, false);
            std::string last;
            try {
                last = body(ends[1]) + "\n";
            } catch (...) {
                last = "the child threw\n";  // never back into the test runner's own loop
            }
            [[maybe_unused]] const ssize_t written = ::write(ends[1], last.data(), last.size());
            restoreTerminal();
            ::_exit(0);
        }
        ::close(ends[1]);
        reports = ends[0];
    }

    // The next report line; empty when none comes within timeoutMs.
    std::string report(int timeoutMs = 5000) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd wait{reports, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return "";
            char c = 0;
            if (::read(reports, &c, 1) != 1) return "";
            if (c == '\n') return line;
            line += c;
        }
    }

    void type(const std::string& keys) {
        std::size_t done = 0;
        while (done < keys.size()) {
            const ssize_t written = ::write(master, keys.data() + done, keys.size() - done);
            ASSERT_GT(written, 0);
            done += static_cast<std::size_t>(written);
        }
    }

    // How many bells the child has sounded on the terminal so far.
    int bellsHeard() {
        int bells = 0;
        std::array<char, 4096> chunk{};
        for (pollfd ready{master, POLLIN, 0}; ::poll(&ready, 1, 200) > 0;) {
            const ssize_t got = ::read(master, chunk.data(), chunk.size());
            if (got <= 0) break;
            bells += static_cast<int>(std::count(chunk.begin(), chunk.begin() + got, '\a'));
        }
        return bells;
    }

    static void say(int report, const std::string& text) {
        const std::string line = text + "\n";
        [[maybe_unused]] const ssize_t written = ::write(report, line.data(), line.size());
    }

    // The queue as text: each key as c<code> or x<code>.
    static std::string queueText() {
        std::string text;
        for (const KeyStroke& key : keyQueue) {
            text += key.character != 0 ? "c" + std::to_string(key.character) : "x" + std::to_string(key.scanCode);
            text += ' ';
        }
        return text;
    }

    int master = -1;
    int reports = -1;
    pid_t child = -1;
    std::string slaveName;
};

TEST_F(PtyKeyboardTest, WaitIgnoresTypedAheadKeysAndReturnsWithEscapeDecided) {
    type("a");
    start([](int report) {
        pollfd ready{terminalFd(), POLLIN, 0};
        ::poll(&ready, 1, 5000);  // the a has arrived before the wait begins
        say(report, "waiting");
        waitForKey();
        std::string keys;
        for (int read = 0; read < 3; ++read) keys += "[" + readKey() + "]";
        return keys;
    });
    ASSERT_EQ(report(), "waiting");
    EXPECT_EQ(report(300), "") << "a key typed before the wait ended it";
    type("\x1b");
    EXPECT_EQ(report(), "[a][\x1b][]");
}

// Drawing takes in no keys: those typed during the last screen are still at the terminal
// for the shell when the program ends.
TEST_F(PtyKeyboardTest, KeysTypedWhileDrawingStayAtTheTerminal) {
    type("xy");
    start([](int) {
        pollfd ready{terminalFd(), POLLIN, 0};
        ::poll(&ready, 1, 5000);
        clearScreen();
        printLine("drawn");
        const std::size_t queued = keyQueue.size();
        std::array<char, 8> left{};
        const ssize_t got = ::read(terminalFd(), left.data(), left.size());
        return std::to_string(queued) + " " + std::string(left.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
    });
    EXPECT_EQ(report(), "0 xy");
}

// An Escape typed while the program draws and a key typed well after it are two keys,
// though both are read only later, in one go.
TEST_F(PtyKeyboardTest, EscapeTypedWhileDrawingStaysApartFromALaterKey) {
    start([](int report) {
        pollfd ready{terminalFd(), POLLIN, 0};
        ::poll(&ready, 1, 5000);  // the Escape has come
        clearScreen();
        say(report, "drawn");
        // Go on drawing until the second key has come too.
        for (int pass = 0; pass < 500; ++pass) {
            int waiting = 0;
            ::ioctl(terminalFd(), FIONREAD, &waiting);
            if (waiting >= 2) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            printLine("bar");
        }
        printLine("bar");
        pumpKeyboard();
        return queueText();
    });
    type("\x1b");
    ASSERT_EQ(report(), "drawn");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    type("x");
    EXPECT_EQ(report(), "c27 c120 ");
}

TEST_F(PtyKeyboardTest, WaitEndsOnlyOnceASplitSequenceIsWholeAndAlsoOnADroppedOne) {
    start([](int report) {
        say(report, "waiting");
        waitForKey();
        say(report, queueText());
        keyQueue.clear();
        say(report, "waiting");
        waitForKey();
        return "after unknown: " + queueText();
    });
    ASSERT_EQ(report(), "waiting");
    type("\x1b[1;5");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    type("D");
    EXPECT_EQ(report(), "x" + std::to_string(keyCode::ctrlLeft) + " ");
    ASSERT_EQ(report(), "waiting");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    type("\x1b[99~");
    EXPECT_EQ(report(), "after unknown: ");
}

TEST_F(PtyKeyboardTest, RepaintRequestKeepsTheWaitGoingWithoutSpinning) {
    start([](int report) {
        say(report, "waiting");
        const std::clock_t before = std::clock();
        waitForKey();
        const double cpuMs = 1000.0 * static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
        return queueText() + (cpuMs < 150 ? "idle" : "spun " + std::to_string(cpuMs));
    });
    ASSERT_EQ(report(), "waiting");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(child, SIGWINCH);
    EXPECT_EQ(report(400), "") << "a resize ended the wait";
    type("q");
    EXPECT_EQ(report(), "c113 idle");
}

// Reading a redirected standard input watches the keyboard too: keys typed at the terminal
// end the wait, queued, whether the input is silent or a flood that never runs dry.
TEST_F(PtyKeyboardTest, StandardInputWaitTakesInKeysTypedAtTheTerminal) {
    start([](int report) {
        int silent[2];
        if (::pipe(silent) != 0 || ::dup2(silent[0], STDIN_FILENO) != STDIN_FILENO) return std::string("no pipe");
        setConsoleStreamsForTest(false, false);
        say(report, "silent");
        const std::clock_t before = std::clock();
        std::string seen = awaitStandardInput() ? "input" : "keys " + queueText();
        const double cpuMs = 1000.0 * static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
        seen += cpuMs < 50 ? "idle " : "spun " + std::to_string(cpuMs) + " ";
        keyQueue.clear();
        [[maybe_unused]] const ssize_t written = ::write(silent[1], "x", 1);
        seen += awaitStandardInput() && keyQueue.empty() ? "then input, " : "then keys, ";

        const int zero = ::open("/dev/zero", O_RDONLY);
        if (zero < 0 || ::dup2(zero, STDIN_FILENO) != STDIN_FILENO) return std::string("no /dev/zero");
        say(report, "flood");
        for (int byteCount = 0; byteCount < 100'000'000; ++byteCount) {
            if (!awaitStandardInput()) return seen + "keys in the flood " + queueText();
            std::uint8_t byte = 0;
            if (readInputByte(byte) != InputRead::byte) return seen + "the flood ended";
        }
        return seen + "no key seen in the flood";
    });
    ASSERT_EQ(report(), "silent");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    type("a\x03");
    ASSERT_EQ(report(), "flood");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    type("q");
    EXPECT_EQ(report(), "keys c97 c3 idle then input, keys in the flood c113 ");
}

// How an operation ended: "returned", or the way out it took.
std::string endOf(const std::function<void()>& operation) {
    try {
        operation();
        return "returned";
    } catch (const ProgramStop& stop) {
        return stop.kind == StopKind::lostTerminal ? "lost" : "other stop";
    }
}

// Once the terminal has hung up (with the hang-up signal ignored, as under nohup), nothing can
// be typed or shown: the wait in progress and every later keyboard or display operation end
// the program as a lost terminal, keys still queued or not.
TEST_F(PtyKeyboardTest, HangUpEndsTheProgramFromEveryKeyboardAndDisplayOperation) {
    start(
        [](int report) {
            say(report, "waiting");
            std::string ends = "waitForKey " + endOf(waitForKey);
            keyQueue.push_back(KeyStroke{'1', 0});
            const std::vector<std::pair<const char*, std::function<void()>>> later{
                {"waitForKey", waitForKey},
                {"nextKeyStroke", [] { nextKeyStroke(); }},
                {"keyWaiting", [] { keyWaiting(); }},
                {"readKey", [] { readKey(); }},
                {"pumpKeyboard", pumpKeyboard},
                {"awaitStandardInput", [] { awaitStandardInput(); }},
                {"presentScreen", presentScreen},
                {"printLine", [] { printLine("for nobody"); }},
            };
            for (const auto& [name, operation] : later) ends += std::string(", ") + name + " " + endOf(operation);
            return ends;
        },
        true);
    ASSERT_EQ(report(), "waiting");
    ::close(master);
    master = -1;
    EXPECT_EQ(report(),
              "waitForKey lost, waitForKey lost, nextKeyStroke lost, keyWaiting lost, readKey lost, pumpKeyboard lost, "
              "awaitStandardInput lost, presentScreen lost, printLine lost");
}

// A write that fails loses the terminal as a failed read does, though nothing has read it.
TEST_F(PtyKeyboardTest, FailedWriteLosesTheTerminal) {
    start(
        [](int report) {
            say(report, "waiting");
            // Told of the hang-up without reading: a poll for nothing still reports it.
            pollfd gone{terminalFd(), 0, 0};
            ::poll(&gone, 1, 5000);
            std::string seen = (gone.revents & POLLHUP) != 0 ? "hung up" : "no hang-up";
            seen += terminalLost() ? ", lost" : ", not lost";
            seen += ", clearScreen " + endOf([] { clearScreen(); });
            return seen + (terminalLost() ? ", lost" : ", not lost");
        },
        true);
    ASSERT_EQ(report(), "waiting");
    ::close(master);
    master = -1;
    EXPECT_EQ(report(), "hung up, not lost, clearScreen lost, lost");
}

// Takes in what the terminal sends until it has sent nothing for half a second: a paste
// longer than one pass reads.
void pumpUntilQuiet() {
    for (;;) {
        pollfd more{terminalFd(), POLLIN, 0};
        if (::poll(&more, 1, 500) <= 0) return;
        pumpKeyboard();
    }
}

// The type-ahead of the roll loop holds the PC's 15 keys: the first ones of a paste, and the
// rest dropped with one bell for the whole paste, however many reads it takes; a key typed
// later, on its own, is dropped with a bell of its own.
TEST_F(PtyKeyboardTest, QueueKeepsTheFirstKeysOfARunawayPasteAndRingsOnce) {
    start([](int report) {
        say(report, "reading");
        pumpUntilQuiet();
        bool allK = true;
        for (const KeyStroke& key : keyQueue) allK = allK && key == KeyStroke{'k', 0};
        say(report, std::to_string(keyQueue.size()) + (allK ? " k" : " other"));
        pumpUntilQuiet();
        return std::to_string(keyQueue.size()) + (keyQueue.back() == KeyStroke{'k', 0} ? " k" : " other");
    });
    ASSERT_EQ(report(), "reading");
    type(std::string(20'000, 'k'));
    EXPECT_EQ(report(), std::to_string(keyQueueCapacity) + " k");
    EXPECT_EQ(bellsHeard(), 1);
    type("z");
    EXPECT_EQ(report(), std::to_string(keyQueueCapacity) + " k");
    EXPECT_EQ(bellsHeard(), 1);
}

// Line input takes its keys as they come: a paste of a whole line is taken in whole, with no
// bell, where the roll loop's type-ahead would keep 15.
TEST_F(PtyKeyboardTest, LineInputTakesInAPasteOfAWholeLine) {
    start([](int report) {
        say(report, "reading");
        for (pollfd more{terminalFd(), POLLIN, 0}; ::poll(&more, 1, 500) > 0 && keyQueue.size() < 255;) keyWaiting();
        std::string typed;
        while (!keyQueue.empty()) typed += static_cast<char>(nextKeyStroke().character);
        return typed;
    });
    ASSERT_EQ(report(), "reading");
    std::string line;
    for (int index = 0; index < 255; ++index) line += static_cast<char>('0' + index % 10);
    type(line);
    EXPECT_EQ(report(), line);
    EXPECT_EQ(bellsHeard(), 0);
}

// What line input left queued beyond the type-ahead (the rest of a paste after its Enter) is
// held to it once the roll loop waits: the first 15 stay, the rest go with a bell. Keys that
// come in the wait are no longer queued, but they end it.
TEST_F(PtyKeyboardTest, WaitHoldsWhatLineInputLeftToTheTypeAhead) {
    start([](int report) {
        for (int index = 0; index < 40; ++index) keyQueue.push_back(typedKey(static_cast<std::uint8_t>('A' + index % 26)));
        say(report, "waiting");
        waitForKey();
        return queueText();
    });
    ASSERT_EQ(report(), "waiting");
    EXPECT_EQ(report(300), "") << "the keys left queued ended the wait";
    type("z");
    std::string first15;
    for (int index = 0; index < 15; ++index) first15 += "c" + std::to_string('A' + index) + " ";
    EXPECT_EQ(report(), first15);
    EXPECT_EQ(bellsHeard(), 2);
}

// The break works whatever was typed before it: a Ctrl+C typed after a paste that filled the
// queue still gets in, once; the keys after it do not.
TEST_F(PtyKeyboardTest, QueueKeepsABreakTypedAfterARunawayPaste) {
    start([](int report) {
        say(report, "reading");
        pumpUntilQuiet();
        std::size_t typedAhead = 0;
        while (typedAhead < keyQueue.size() && keyQueue[typedAhead] == KeyStroke{'k', 0}) ++typedAhead;
        keyQueue.erase(keyQueue.begin(), keyQueue.begin() + static_cast<std::ptrdiff_t>(typedAhead));
        return std::to_string(typedAhead) + " k, then " + queueText();
    });
    ASSERT_EQ(report(), "reading");
    type(std::string(20'000, 'k') + "\x03k\x03");
    EXPECT_EQ(report(), std::to_string(keyQueueCapacity) + " k, then c3 ");
}

}  // namespace
