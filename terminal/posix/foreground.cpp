// The terminal's foreground. A job in the background of its terminal (started with &, or
// continued with bg) must leave the terminal to the job in the foreground, most often the
// user's shell: change none of its modes, draw nothing on it and read nothing from it. The
// system stops a job that tries by SIGTTOU or SIGTTIN; a job that ignores those signals is
// let through instead, and then it would take the shell's line editor's modes for the
// terminal's, draw over the shell, and have its reads refused with EIO as if the terminal
// had gone away. So the program waits for the foreground itself before each of those.
#include <poll.h>
#include <unistd.h>

#include <csignal>

#include "terminal/posix/device.hpp"
#include "terminal/terminal.hpp"

namespace {

// How often a job that cannot be stopped looks whether it has been given the terminal. The
// shell's fg sends a continue too, which cuts the wait short.
constexpr int foregroundLookMs = 100;

// Whether SIGTTOU would stop us, as the system stops a job in the background that sets the
// terminal's modes: its action is the default, and it is not blocked.
bool terminalOutputStops() {
    struct sigaction action {};
    sigset_t blocked;
    if (::sigaction(SIGTTOU, nullptr, &action) != 0 || ::sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0) {
        return false;
    }
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL && sigismember(&blocked, SIGTTOU) == 0;
}

}  // namespace

bool inBackground() {
    const int fd = device.fd;
    if (fd < 0) return false;
    const pid_t foreground = ::tcgetpgrp(fd);
    // No answer (a terminal that hung up) or no foreground group at all: there is nobody to
    // leave the terminal to, and what follows finds out the rest.
    return foreground > 0 && foreground != ::getpgrp();
}

void awaitForeground() {
    while (inBackground()) {
        if (terminalOutputStops()) {
            // Stop as the system stops such a job, so that the shell says so and fg brings
            // it back. A group whose stops the system throws away (one orphaned, with no
            // shell left to continue it) goes on here, and waits below.
            ::kill(0, SIGTTOU);
            if (!inBackground()) break;
        }
        ::poll(nullptr, 0, foregroundLookMs);
    }
    // Given the terminal again without a continue in the foreground (continued in the
    // background first, say): the raw modes are taken back here, and what the shell drew
    // over the grid is repainted.
    if (terminalIsStarted() && device.modesChanged == 0) {
        const JobSignalsHeld held;
        if (device.modesChanged == 0) takeTerminalBack();
    }
}
