// The signals' side of the POSIX terminal: the handlers, and everything they read or write,
// the restore bytes and the wake-up pipe, in static storage set up before they are installed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "terminal/posix/device.hpp"
#include "terminal/terminal.hpp"

namespace {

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

std::string_view currentRestoreBytes() {
    const auto current = static_cast<std::size_t>(currentRestore.load(std::memory_order_acquire));
    return std::string_view(restoreBuffers[current].bytes.data(), restoreBuffers[current].size);
}

// Async-signal-safe. Only as much as the terminal takes at once: a handler that waited on a
// terminal that has stopped reading (a hung emulator, a frozen link, flow control upstream)
// would keep every ending signal but SIGKILL from ending the program. The descriptor is our
// own open of /dev/tty, so making it non-blocking for a moment changes no stream we share.
void writeRestoreBytesAtOnce() {
    const int fd = device.fd;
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

// Async-signal-safe. TCSANOW: a dying process must not wait on a terminal that does not
// drain; the bytes just written are already processed by the terminal driver. The modes go
// back even when the terminal took none of the bytes. In the background the terminal and
// its modes are the shell's, which it has set for itself: nothing of ours is to go there.
void putBackModesNow() {
    if (device.modesChanged == 0 || inBackground()) return;
    writeRestoreBytesAtOnce();
    setModes(device.savedModes, TCSANOW);
    device.modesChanged = 0;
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

// Whether a continue has come since this handler began: it waits, blocked, until the handler
// returns.
bool continuePending() {
    sigset_t pending;
    return ::sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1;
}

void onStopSignal(int) {
    const int savedErrno = errno;
    putBackModesNow();
    // A continue that came while the modes went back has undone this stop already. Raising
    // the stop now would throw that continue away, as every stop signal does, and leave the
    // program stopped with the shell's modes until someone thought to continue it again:
    // its handler, run as this one returns, takes the terminal back instead. A continue
    // after this look throws the raised stop away itself.
    if (continuePending()) {
        errno = savedErrno;
        return;
    }
    setDefaultAction(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::raise(SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here
    // Continued: the shell has had the terminal meanwhile.
    installJobHandlers();
    takeTerminalBack();
    errno = savedErrno;
}

void onContinueSignal(int) {
    const int savedErrno = errno;
    // Also after a stop we could not catch (SIGSTOP): take the modes back and repaint
    // whatever the shell drew over the grid.
    takeTerminalBack();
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

}  // namespace

void installSignalHandlers() {
    for (std::size_t slot = 0; slot < endingSignals.size(); ++slot) {
        installOne(slot, endingSignals[slot], nullptr, onEndingSignal, static_cast<int>(SA_RESETHAND) | SA_RESTART);
    }
    installJobHandlers();
}

void uninstallSignalHandlers() {
    for (SavedAction& saved : savedActions) {
        if (saved.installed) ::sigaction(saved.number, &saved.previous, nullptr);
        saved = SavedAction{};
    }
}

bool openWakeup() {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    wakeRead = ends[0];
    wakeWrite = ends[1];
    return true;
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

void takeTerminalBack() {
    if (inBackground()) {
        // Continued with bg: the shell keeps the terminal, and the modes it has set for
        // itself; the wait for the foreground takes ours back when the program is given it.
        device.modesChanged = 0;
    } else {
        setModes(device.rawModes, TCSANOW);
        device.modesChanged = 1;
    }
    requestRepaint();
}

void clearRestoreBytes() {
    restoreBuffers[0].size = 0;
    restoreBuffers[1].size = 0;
    currentRestore.store(0, std::memory_order_release);
}

void setRestoreBytes(std::string_view bytes) {
    const int next = 1 - currentRestore.load(std::memory_order_relaxed);
    RestoreBytes& target = restoreBuffers[static_cast<std::size_t>(next)];
    target.size = std::min(bytes.size(), restoreCapacity);
    std::memcpy(target.bytes.data(), bytes.data(), target.size);
    currentRestore.store(next, std::memory_order_release);
}

void writeRestoreBytes() { writeAll(device.fd, currentRestoreBytes()); }

JobSignalsHeld::JobSignalsHeld() {
    const sigset_t jobs = jobSignalSet();
    ::sigprocmask(SIG_BLOCK, &jobs, &before);
}

JobSignalsHeld::~JobSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before, nullptr); }
