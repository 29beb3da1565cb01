// The POSIX terminal: the controlling terminal, the one place that opens it, changes its
// modes and puts them back, and that tells what kind of terminal it is.
#include "terminal/terminal.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

#include "terminal/pacing.hpp"
#include "terminal/posix/device.hpp"

Device device;

namespace {

bool started = false;

// Decided by openTerminal: whether standard input and output are the terminal it opened.
bool standardInputIsTerminal = false;
bool standardOutputIsTerminal = false;
bool standardErrorIsTerminal = false;

bool lost = false;

bool usesUtf8 = false;
bool linuxConsole = false;
bool erasesWithBackground = true;

IdlePacing pacing;

// Each change that startTerminal makes records how to undo it; restoreTerminal runs them
// newest first.
using Undo = void (*)();
std::array<Undo, 8> undoSteps{};
std::size_t undoCount = 0;

void recordUndo(Undo undo) { undoSteps[undoCount++] = undo; }

void putBackModes() {
    if (device.modesChanged == 0) return;
    awaitForeground();
    if (!lost) writeRestoreBytes();
    // TCSADRAIN: the restore bytes reach the terminal in the modes they were written for.
    setModes(device.savedModes, TCSADRAIN);
    device.modesChanged = 0;
}

bool environmentHas(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool isUtf8Name(const char* codeset) {
    std::string name;
    for (const char* c = codeset; *c != '\0'; ++c) {
        if (*c != '-' && *c != '_') name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return name == "utf8";
}

// Asks the user's locale for its character set and leaves the program's own locale as it
// was, so that nothing else (number formatting above all) changes.
bool localeIsUtf8() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string keep = current != nullptr ? current : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) utf8 = isUtf8Name(nl_langinfo(CODESET));
    std::setlocale(LC_CTYPE, keep.c_str());
    return utf8;
}

using SteadyClock = std::chrono::steady_clock;

// Sleeps until deadline, watching the terminal for a hang-up and the wake-up pipe for a
// resize or a continue; true when either ended the sleep early. The terminal is watched for
// no input, so that keys typed meanwhile wait unread, as they did while each pass slept on
// its own, until the program looks for them; the byte in the pipe is left for the display,
// which takes the repaint request with it.
bool sleepUntil(SteadyClock::time_point deadline) {
    std::array<pollfd, 2> watched{pollfd{device.fd, 0, 0}, pollfd{wakeupFd(), POLLIN, 0}};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) return false;
        // ppoll, for a sleep that ends at the deadline to the microsecond rather than the
        // millisecond of poll. A negative fd is skipped, so no terminal needs no case.
        const timespec timeout{static_cast<std::time_t>(left.count() / 1'000'000'000),
                               static_cast<long>(left.count() % 1'000'000'000)};
        const int ready = ::ppoll(watched.data(), watched.size(), &timeout, nullptr);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0) return false;
        // POLLHUP, POLLERR and POLLNVAL come unasked.
        if (watched[0].revents != 0) {
            noteTerminalLost();
            return true;
        }
        if ((watched[1].revents & POLLIN) != 0) return true;
        // Only an error on the pipe: sleep on without it, or it would end every sleep at once.
        watched[1].fd = -1;
    }
}

// A stream is the terminal when it is a terminal that controls our session. The devices
// cannot be compared by number: /dev/tty keeps its own device number whichever terminal it
// stands for.
bool isTerminalDevice(int fd) {
    if (device.fd < 0 || !::isatty(fd)) return false;
    const pid_t session = ::tcgetsid(fd);
    return session != -1 && session == ::getsid(0) && session == ::tcgetsid(device.fd);
}

// A standard stream closed by whoever started us would otherwise be taken by the next
// file the program opens (the terminal itself, say), which would then be read or written
// as that stream. Closed is read as empty and written as discarded.
void openClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one.
        if (::open("/dev/null", O_RDWR) != fd) return;
    }
}

// GNU nohup gives a program whose standard input is a terminal one that cannot be read
// (/dev/null, open only for writing), so that it does not compete for the terminal's keys
// with whoever types at it later. Its keyboard is still the terminal: read as input it
// would fail at the first key.
bool openOnlyForWriting(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_ACCMODE) == O_WRONLY;
}

}  // namespace

bool setModes(const termios& modes, int when) {
    const int fd = device.fd;
    for (;;) {
        if (::tcsetattr(fd, when, &modes) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Async-signal-safe: write() and poll() only.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd wait{fd, POLLOUT, 0};
            if (::poll(&wait, 1, -1) >= 0 || errno == EINTR) continue;
        }
        // Nothing takes the bytes any more (a terminal hung up, a reader gone).
        return false;
    }
    return true;
}

bool openTerminal() {
    if (device.fd >= 0) return true;
    openClosedStandardStreams();
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (!::isatty(fd)) {
        ::close(fd);
        return false;
    }
    device.fd = fd;
    lost = false;
    standardInputIsTerminal = isTerminalDevice(STDIN_FILENO) || openOnlyForWriting(STDIN_FILENO);
    standardOutputIsTerminal = isTerminalDevice(STDOUT_FILENO);
    standardErrorIsTerminal = isTerminalDevice(STDERR_FILENO);
    return true;
}

bool terminalIsOpen() { return device.fd >= 0; }

int terminalFd() { return device.fd; }

bool inputIsConsole() { return standardInputIsTerminal; }

bool outputIsConsole() { return standardOutputIsTerminal; }

bool errorOutputIsConsole() { return standardErrorIsTerminal; }

// Declared for the tests that drive the keyboard, the line input and the frame without a
// terminal (tests/support/console_streams.hpp); the program never calls it.
void setConsoleStreamsForTest(bool input, bool output, bool error) {
    standardInputIsTerminal = input;
    standardOutputIsTerminal = output;
    standardErrorIsTerminal = error;
}

bool terminalIsDumb() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "dumb") == 0;
}

void startTerminal() {
    if (device.fd < 0 || started) return;
    // The modes found must be the terminal's, not those of a shell's line editor that holds
    // it while we are in the background.
    awaitForeground();
    termios found{};
    if (::tcgetattr(device.fd, &found) != 0) return;
    device.savedModes = found;

    termios raw = found;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // IEXTEN too, or Ctrl+V and Ctrl+O never reach the program.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    device.rawModes = raw;

    usesUtf8 = localeIsUtf8();
    const char* term = std::getenv("TERM");
    linuxConsole = term != nullptr && std::strncmp(term, "linux", 5) == 0;
    // GNU screen sets STY in its windows and erases with its default background. A tmux
    // started from such a window passes STY on to its panes, and tmux erases with the SGR
    // background, so TMUX, set in every tmux pane, wins.
    erasesWithBackground = !environmentHas("STY") || environmentHas("TMUX");

    // Nothing drawn yet, so nothing to give back until the display says otherwise.
    clearRestoreBytes();

    undoCount = 0;
    started = true;

    if (openWakeup()) recordUndo(closeWakeup);
    installSignalHandlers();
    recordUndo(uninstallSignalHandlers);

    // TCSANOW, not TCSAFLUSH: keys typed ahead of the program stay for it to read.
    std::fflush(nullptr);
    if (!setModes(device.rawModes, TCSANOW)) {
        // Not started: the caller learns it from terminalIsStarted.
        restoreTerminal();
        return;
    }
    device.modesChanged = 1;
    recordUndo(putBackModes);
}

bool terminalIsStarted() { return started; }

void restoreTerminal() {
    if (!started) return;
    // The end of the run shows too, with the shell's prompt: the passes before it last as
    // long as before a draw.
    payIdleTime();
    // Whatever the program still holds for standard output belongs before the modes change.
    std::cout.flush();
    std::fflush(nullptr);
    // A stop or a continue now waits until everything is back, and then meets the actions
    // found: half-way through, either would take the terminal again for a program that is
    // leaving. An ending signal still gets in, so that a terminal that has stopped reading
    // cannot hold the end up: its handler puts back what is left without waiting, and a
    // second restore of what is already back changes nothing.
    const JobSignalsHeld held;
    while (undoCount > 0) undoSteps[--undoCount]();
    started = false;
}

// A pass only adds to what is owed. A sleep of its own for each would wake the process some
// 600 times a second while the bars fall, for nothing anyone could see, and each would add
// its own timer slack and wake-up, so that a tumble's length drifted with the machine's
// load. Paid before each draw, the tumble wakes once per bar, when the passes before it say.
void idleFor(std::chrono::microseconds length) {
    oweIdleMs(pacing, std::chrono::duration<double, std::milli>(length).count());
}

void payIdleTime() {
    const double dueMs = idleDueMs(pacing, terminalLeastSleepMs);
    if (dueMs <= 0) return;
    // Nobody watches a lost terminal: the program ends at its next screen operation or
    // look for keys.
    if (lost) {
        pacing = IdlePacing{};
        return;
    }
    const SteadyClock::time_point start = SteadyClock::now();
    const bool cutShort =
        sleepUntil(start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double, std::milli>(dueMs)));
    const double tookMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    idleTookMs(pacing, cutShort ? std::max(tookMs, dueMs) : tookMs);
}

void writeTerminal(std::string_view bytes) {
    if (device.fd < 0 || lost || bytes.empty()) return;
    payIdleTime();
    awaitForeground();
    if (!lost && !writeAll(device.fd, bytes)) lost = true;
}

bool writeStandardOutput(std::string_view bytes) {
    payIdleTime();
    return writeAll(STDOUT_FILENO, bytes);
}

bool writeStandardError(std::string_view bytes) {
    payIdleTime();
    return writeAll(STDERR_FILENO, bytes);
}

bool terminalLost() { return lost; }

void noteTerminalLost() { lost = true; }

TerminalSize terminalSize() {
    TerminalSize size;
    winsize window{};
    if (device.fd >= 0 && ::ioctl(device.fd, TIOCGWINSZ, &window) == 0) {
        if (window.ws_row > 0) size.rows = window.ws_row;
        if (window.ws_col > 0) size.columns = window.ws_col;
    }
    return size;
}

bool terminalUsesUtf8() { return usesUtf8; }

bool terminalIsLinuxConsole() { return linuxConsole; }

bool terminalErasesWithBackground() { return erasesWithBackground; }

std::uint8_t terminalEraseByte() {
    termios modes{};
    if (started) {
        modes = device.savedModes;
    } else if (device.fd < 0 || ::tcgetattr(device.fd, &modes) != 0) {
        return 127;
    }
    const cc_t erase = modes.c_cc[VERASE];
    return erase == _POSIX_VDISABLE ? std::uint8_t{127} : static_cast<std::uint8_t>(erase);
}
