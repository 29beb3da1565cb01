// Draws like the program does and then waits to be ended by a signal, so that a test can
// look at the terminal it leaves behind. Run it as: restore_probe <ready-file> [raise|fault|stall]
// Once the terminal is raw and drawn on it writes to <ready-file> its pid and whether
// standard input and output are the terminal (1 or 0). When it receives
// SIGUSR1, "raise" raises SIGSEGV itself and "fault" writes to memory it may not touch.
// "stall" fills the terminal until it takes no more and then gives it back as the end of
// the program does, which on a terminal nobody reads waits for ever.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "console/display.hpp"
#include "terminal/posix/device.hpp"
#include "terminal/terminal.hpp"

namespace {

volatile std::sig_atomic_t crashWanted = 0;

void onUser(int) { crashWanted = 1; }

// Stands where an interactive shell puts a job: a process group of its own in the
// foreground. Run straight from a shell without job control the probe would be in an
// orphaned group, where the system drops SIGTSTP.
void becomeForegroundJob() {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ttou, &before);
    if (setpgid(0, 0) == 0) tcsetpgrp(terminalFd(), getpgrp());
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Writes to the terminal, through a descriptor of its own that never waits, until the
// terminal takes not one byte more, even a while later: a terminal that refuses a long
// write may still have room for a short one, and the system passes what is written on to
// the reading side in the background, which makes room again for a moment.
void fillTerminal() {
    const int fd = ::open("/dev/tty", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    const std::string filler(4096, 'x');
    for (bool took = true; took;) {
        took = false;
        for (std::size_t size = filler.size(); size >= 1; size /= 16) {
            while (::write(fd, filler.data(), size) > 0) took = true;
        }
        ::usleep(50000);
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !openTerminal()) return 2;
    const std::string crash = argc > 2 ? argv[2] : "";
    becomeForegroundJob();

    TerminalGuard guard;
    // After the guard, which ends the program on SIGUSR1 like on any other ending signal:
    // only a probe asked to crash takes the signal as its cue instead.
    if (crash == "raise" || crash == "fault") std::signal(SIGUSR1, onUser);
    clearScreen();
    setForeground(12);
    locate(10, 5);
    printLine("probe");
    // A line end on row 24 scrolls the text window.
    locate(24, 1);
    printLine("scrolled");
    textScreen.markShape = CursorShape::insert;
    presentScreen();

    {
        std::ofstream ready(std::string(argv[1]) + ".tmp");
        ready << getpid() << ' ' << inputIsConsole() << ' ' << outputIsConsole() << '\n';
    }
    std::rename((std::string(argv[1]) + ".tmp").c_str(), argv[1]);

    if (crash == "stall") {
        fillTerminal();
        restoreTerminal();
        return 0;
    }

    for (;;) {
        pollfd wake{wakeupFd(), POLLIN, 0};
        ::poll(&wake, 1, 50);
        presentScreen();
        if (crashWanted == 0) continue;
        if (crash == "raise") std::raise(SIGSEGV);
        if (crash == "fault") {
            void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (page != MAP_FAILED) *static_cast<volatile char*>(page) = 1;
        }
    }
}
