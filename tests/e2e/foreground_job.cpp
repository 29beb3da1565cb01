// Runs a program as an interactive shell runs a job: in a process group of its own, in the
// foreground of the controlling terminal. Run from a shell without job control (a script
// in a tmux pane) the program would share the shell's group, which has no parent in the
// session: the system then drops every stop signal sent to it. As a job of its own, a stop
// stops it and a continue wakes it, as a user's Ctrl+Z and fg would.
// Usage: foreground_job PROGRAM [ARGUMENT]...
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

int main(int argc, char** argv) {
    if (argc < 2) return 127;
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal >= 0) {
        // Taking the foreground from the background would stop us by SIGTTOU.
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        sigset_t before;
        ::sigprocmask(SIG_BLOCK, &ttou, &before);
        if (::setpgid(0, 0) == 0) ::tcsetpgrp(terminal, ::getpgrp());
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        ::close(terminal);
    }
    ::execv(argv[1], argv + 1);
    return 127;
}
