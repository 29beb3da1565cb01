#include "console/terminal.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

// Everything below that a signal handler reads lives in static storage and is set up
// before the handlers are installed, since a handler can build nothing.

volatile std::sig_atomic_t deviceFd = -1;
termios savedModes{};
termios rawModes{};
bool started = false;

// Set while the terminal is in the modes we put it in, so a handler knows there is
// something to put back.
volatile std::sig_atomic_t modesChanged = 0;

// Two buffers so that a handler always finds a whole sequence: the display fills the one
// not in use and only then makes it current.
struct RestoreBytes {
    std::array<char, restoreCapacity> bytes{};
    std::size_t size = 0;
};
std::array<RestoreBytes, 2> restoreBuffers{};
std::atomic<int> currentRestore{0};
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers read currentRestore");

volatile std::sig_atomic_t wakeRead = -1;
volatile std::sig_atomic_t wakeWrite = -1;
volatile std::sig_atomic_t repaintWanted = 0;

// Decided by openTerminal: whether standard input and output are the terminal it opened.
bool standardInputIsTerminal = false;
bool standardOutputIsTerminal = false;
bool standardErrorIsTerminal = false;

bool lost = false;

bool usesUtf8 = false;
bool linuxConsole = false;
bool erasesWithBackground = true;

// Every signal whose default action ends the process, a crash included: each puts the
// terminal back and then ends the process by the same signal. SIGPIPE belongs here:
// standard output piped into a reader that has gone away should end the program the way it
// ends any other pipeline member, and not leave the user's terminal raw.
constexpr std::array endingSignals{SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGUSR1,
                                   SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP,
                                   SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,    SIGILL};
constexpr std::array jobSignals{SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::size_t handledCount = endingSignals.size() + jobSignals.size();

struct SavedAction {
    int number = 0;
    struct sigaction previous {};
    bool installed = false;
};
std::array<SavedAction, handledCount> savedActions{};

// Each change that startTerminal makes records how to undo it; restoreTerminal runs them
// newest first.
using Undo = void (*)();
std::array<Undo, 8> undoSteps{};
std::size_t undoCount = 0;

void recordUndo(Undo undo) { undoSteps[undoCount++] = undo; }


std::string_view currentRestoreBytes() {
    const auto current = static_cast<std::size_t>(currentRestore.load(std::memory_order_acquire));
    return std::string_view(restoreBuffers[current].bytes.data(), restoreBuffers[current].size);
}

void writeRestoreBytes() { writeAll(deviceFd, currentRestoreBytes()); }

// Async-signal-safe. Only as much as the terminal takes at once: a handler that waited on a
// terminal that has stopped reading (a hung emulator, a frozen link, flow control upstream)
// would keep every ending signal but SIGKILL from ending the program. The descriptor is our
// own open of /dev/tty, so making it non-blocking for a moment changes no stream we share.
void writeRestoreBytesAtOnce() {
    const int fd = deviceFd;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
    std::string_view bytes = currentRestoreBytes();
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::fcntl(fd, F_SETFL, flags);
}

bool setModes(const termios& modes, int when) {
    const int fd = deviceFd;
    for (;;) {
        if (::tcsetattr(fd, when, &modes) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Async-signal-safe. TCSANOW: a dying process must not wait on a terminal that does not
// drain; the bytes just written are already processed by the terminal driver. The modes go
// back even when the terminal took none of the bytes.
void putBackModesNow() {
    if (modesChanged == 0) return;
    writeRestoreBytesAtOnce();
    setModes(savedModes, TCSANOW);
    modesChanged = 0;
}

void takeRawModesNow() {
    setModes(rawModes, TCSANOW);
    modesChanged = 1;
}

void requestRepaint() {
    repaintWanted = 1;
    const int fd = wakeWrite;
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up; nothing is lost when this write fails.
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
}

bool isFault(int number) { return number == SIGSEGV || number == SIGBUS || number == SIGFPE || number == SIGILL; }

const struct sigaction* previousAction(int number) {
    for (const SavedAction& saved : savedActions) {
        if (saved.installed && saved.number == number) return &saved.previous;
    }
    return nullptr;
}

void setDefaultAction(int number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
}

void onEndingSignal(int number, siginfo_t* info, void*) {
    const int savedErrno = errno;
    putBackModesNow();
    if (isFault(number) && info != nullptr && info->si_code > 0 && info->si_code != SI_KERNEL) {
        // A real fault: the instruction faults again when this handler returns, and then
        // meets whatever handled it before us (a sanitizer's report, or the default core
        // dump) with its true details.
        if (const struct sigaction* previous = previousAction(number)) ::sigaction(number, previous, nullptr);
    } else {
        // Sent by kill or raise, or by the terminal's hang-up: end by the same signal once
        // this handler returns (SA_RESETHAND has already made the action the default).
        setDefaultAction(number);
        ::raise(number);
    }
    errno = savedErrno;
}

void installJobHandlers();

void onStopSignal(int) {
    const int savedErrno = errno;
    putBackModesNow();
    setDefaultAction(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::raise(SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here
    // Continued: the shell has had the terminal meanwhile.
    installJobHandlers();
    takeRawModesNow();
    requestRepaint();
    errno = savedErrno;
}

void onContinueSignal(int) {
    const int savedErrno = errno;
    // Also after a stop we could not catch (SIGSTOP): take the modes back and repaint
    // whatever the shell drew over the grid.
    takeRawModesNow();
    requestRepaint();
    errno = savedErrno;
}

void onResizeSignal(int) {
    const int savedErrno = errno;
    requestRepaint();
    errno = savedErrno;
}

sigset_t jobSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : jobSignals) sigaddset(&set, number);
    return set;
}

sigset_t handledSet() {
    sigset_t set = jobSignalSet();
    for (const int number : endingSignals) sigaddset(&set, number);
    return set;
}

void installOne(std::size_t slot, int number, void (*handler)(int), void (*infoHandler)(int, siginfo_t*, void*),
                int flags) {
    SavedAction& saved = savedActions[slot];
    struct sigaction action {};
    action.sa_mask = handledSet();
    action.sa_flags = flags;
    if (infoHandler != nullptr) {
        action.sa_sigaction = infoHandler;
        action.sa_flags |= SA_SIGINFO;
    } else {
        action.sa_handler = handler;
    }
    struct sigaction previous {};
    if (::sigaction(number, nullptr, &previous) != 0) return;
    // A signal ignored when we started (nohup, a shell without job control) stays ignored.
    if (previous.sa_handler == SIG_IGN && !(previous.sa_flags & SA_SIGINFO)) return;
    if (!saved.installed) {
        saved.number = number;
        saved.previous = previous;
    }
    if (::sigaction(number, &action, nullptr) == 0) saved.installed = true;
}

// Also run from the stop handler on continue, where only the SIGTSTP action has changed.
void installJobHandlers() {
    const std::size_t base = endingSignals.size();
    installOne(base + 0, SIGTSTP, onStopSignal, nullptr, SA_RESTART);
    installOne(base + 1, SIGCONT, onContinueSignal, nullptr, SA_RESTART);
    installOne(base + 2, SIGWINCH, onResizeSignal, nullptr, SA_RESTART);
}

void installHandlers() {
    for (std::size_t slot = 0; slot < endingSignals.size(); ++slot) {
        installOne(slot, endingSignals[slot], nullptr, onEndingSignal, static_cast<int>(SA_RESETHAND) | SA_RESTART);
    }
    installJobHandlers();
}

void uninstallHandlers() {
    for (SavedAction& saved : savedActions) {
        if (saved.installed) ::sigaction(saved.number, &saved.previous, nullptr);
        saved = SavedAction{};
    }
}

void closeWakeup() {
    const int readEnd = wakeRead;
    const int writeEnd = wakeWrite;
    wakeRead = -1;
    wakeWrite = -1;
    if (readEnd >= 0) ::close(readEnd);
    if (writeEnd >= 0) ::close(writeEnd);
    repaintWanted = 0;
}

void putBackModes() {
    if (modesChanged == 0) return;
    if (!lost) writeRestoreBytes();
    // TCSADRAIN: the restore bytes reach the terminal in the modes they were written for.
    setModes(savedModes, TCSADRAIN);
    modesChanged = 0;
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

// A stream is the terminal when it is a terminal that controls our session. The devices
// cannot be compared by number: /dev/tty keeps its own device number whichever terminal it
// stands for.
bool isTerminalDevice(int fd) {
    if (deviceFd < 0 || !::isatty(fd)) return false;
    const pid_t session = ::tcgetsid(fd);
    return session != -1 && session == ::getsid(0) && session == ::tcgetsid(deviceFd);
}

}  // namespace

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
    if (deviceFd >= 0) return true;
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (!::isatty(fd)) {
        ::close(fd);
        return false;
    }
    deviceFd = fd;
    lost = false;
    standardInputIsTerminal = isTerminalDevice(STDIN_FILENO);
    standardOutputIsTerminal = isTerminalDevice(STDOUT_FILENO);
    standardErrorIsTerminal = isTerminalDevice(STDERR_FILENO);
    return true;
}

bool terminalIsOpen() { return deviceFd >= 0; }

int terminalFd() { return deviceFd; }

void closeTerminal() {
    restoreTerminal();
    const int fd = deviceFd;
    deviceFd = -1;
    lost = false;
    if (fd >= 0) ::close(fd);
}

bool inputIsConsole() { return standardInputIsTerminal; }

bool outputIsConsole() { return standardOutputIsTerminal; }

bool errorOutputIsConsole() { return standardErrorIsTerminal; }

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
    if (deviceFd < 0 || started) return;
    termios found{};
    if (::tcgetattr(deviceFd, &found) != 0) return;
    savedModes = found;

    rawModes = found;
    rawModes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    rawModes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // IEXTEN too, or Ctrl+V and Ctrl+O never reach the program.
    rawModes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    rawModes.c_cc[VMIN] = 1;
    rawModes.c_cc[VTIME] = 0;

    usesUtf8 = localeIsUtf8();
    const char* term = std::getenv("TERM");
    linuxConsole = term != nullptr && std::strncmp(term, "linux", 5) == 0;
    // GNU screen sets STY in its windows and erases with its default background. A tmux
    // started from such a window passes STY on to its panes, and tmux erases with the SGR
    // background, so TMUX, set in every tmux pane, wins.
    erasesWithBackground = !environmentHas("STY") || environmentHas("TMUX");

    // Nothing drawn yet, so nothing to give back until the display says otherwise.
    restoreBuffers[0].size = 0;
    restoreBuffers[1].size = 0;
    currentRestore.store(0, std::memory_order_release);

    undoCount = 0;
    started = true;

    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakeRead = ends[0];
        wakeWrite = ends[1];
        recordUndo(closeWakeup);
    }
    installHandlers();
    recordUndo(uninstallHandlers);

    // TCSANOW, not TCSAFLUSH: keys typed ahead of the program stay for it to read.
    std::fflush(nullptr);
    if (!setModes(rawModes, TCSANOW)) {
        // Not started: the caller learns it from terminalIsStarted.
        restoreTerminal();
        return;
    }
    modesChanged = 1;
    recordUndo(putBackModes);
}

bool terminalIsStarted() { return started; }

void restoreTerminal() {
    if (!started) return;
    // Whatever the program still holds for standard output belongs before the modes change.
    std::cout.flush();
    std::fflush(nullptr);
    // A stop or a continue now waits until everything is back, and then meets the actions
    // found: half-way through, either would take the terminal again for a program that is
    // leaving. An ending signal still gets in, so that a terminal that has stopped reading
    // cannot hold the end up: its handler puts back what is left without waiting, and a
    // second restore of what is already back changes nothing.
    const sigset_t jobs = jobSignalSet();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &jobs, &before);
    while (undoCount > 0) undoSteps[--undoCount]();
    started = false;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void idleFor(std::chrono::microseconds length) { std::this_thread::sleep_for(length); }

void writeTerminal(std::string_view bytes) {
    if (deviceFd < 0 || lost) return;
    if (!writeAll(deviceFd, bytes)) lost = true;
}

bool terminalLost() { return lost; }

void noteTerminalLost() { lost = true; }

void setRestoreBytes(std::string_view bytes) {
    const int next = 1 - currentRestore.load(std::memory_order_relaxed);
    RestoreBytes& target = restoreBuffers[static_cast<std::size_t>(next)];
    target.size = std::min(bytes.size(), restoreCapacity);
    std::memcpy(target.bytes.data(), bytes.data(), target.size);
    currentRestore.store(next, std::memory_order_release);
}

TerminalSize terminalSize() {
    TerminalSize size;
    winsize window{};
    if (deviceFd >= 0 && ::ioctl(deviceFd, TIOCGWINSZ, &window) == 0) {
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
        modes = savedModes;
    } else if (deviceFd < 0 || ::tcgetattr(deviceFd, &modes) != 0) {
        return 127;
    }
    const cc_t erase = modes.c_cc[VERASE];
    return erase == _POSIX_VDISABLE ? std::uint8_t{127} : static_cast<std::uint8_t>(erase);
}

int wakeupFd() { return wakeRead; }

bool takeRepaintRequest() {
    // The flag first: a signal after this point leaves a byte in the pipe, seen below.
    bool wanted = repaintWanted != 0;
    repaintWanted = 0;
    const int fd = wakeRead;
    if (fd >= 0) {
        std::array<char, 64> drain{};
        while (::read(fd, drain.data(), drain.size()) > 0) wanted = true;
    }
    return wanted;
}
