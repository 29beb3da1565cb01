#include "own_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "child_process.hpp"

namespace {

using SteadyClock = std::chrono::steady_clock;

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void writeWhole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

template <typename Value>
void writeValue(int fd, const Value& value) {
    writeWhole(fd, std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
}

// What the forked processes need, all set up before the fork: between fork and exec only
// async-signal-safe calls may be made.
struct Launch {
    const char* slaveName;
    int input;     // the piped standard input's reading end, or -1
    int errors;    // the standard error pipe's writing end
    int report;    // the stand-in shell's report pipe's writing end, or -1
    int commands;  // the stand-in shell's end of its commands, or -1
    bool ignoreHangUp;
    bool ignoreTerminalStops;
    bool startInBackground;
    termios foundModes;    // the terminal's modes before the run
    termios editorModes;   // the stand-in shell's while it holds the terminal
    char* const* argv;
    char* const* envp;
};

// The stand-in shell's wake-up when its job ends: a pipe its SIGCHLD handler writes to.
volatile std::sig_atomic_t jobEndedWriteFd = -1;

void onJobEnded(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(jobEndedWriteFd, &byte, 1);
    errno = savedErrno;
}

[[noreturn]] void execProgram(int terminal, const Launch& launch) {
    ::dup2(launch.input >= 0 ? launch.input : terminal, STDIN_FILENO);
    ::dup2(terminal, STDOUT_FILENO);
    ::dup2(launch.errors, STDERR_FILENO);
    if (terminal > STDERR_FILENO) ::close(terminal);
    // The program must meet the defaults, whatever the test runner set: an ignored signal
    // survives exec.
    struct sigaction defaults {};
    sigemptyset(&defaults.sa_mask);
    defaults.sa_handler = SIG_DFL;
    for (const int number : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGTSTP, SIGTTOU, SIGTTIN}) {
        ::sigaction(number, &defaults, nullptr);
    }
    struct sigaction ignore = defaults;
    ignore.sa_handler = SIG_IGN;
    if (launch.ignoreHangUp) ::sigaction(SIGHUP, &ignore, nullptr);
    if (launch.ignoreTerminalStops) {
        ::sigaction(SIGTTIN, &ignore, nullptr);
        ::sigaction(SIGTTOU, &ignore, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(launch.argv[0], launch.argv, launch.envp);
    ::_exit(127);
}

// The job takes the terminal's foreground as a shell gives it to a job it starts, unless it
// starts in the background.
[[noreturn]] void becomeJob(int terminal, const Launch& launch) {
    ::setpgid(0, 0);
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
    if (!launch.startInBackground) ::tcsetpgrp(terminal, ::getpgrp());
    execProgram(terminal, launch);
}

// The stand-in shell with its one job: it passes on the job's wait status once the job has
// ended, does what the test asks of it (fg, bg, taking the terminal back) and, while it holds
// the terminal, reads what is typed there as its line editor would.
[[noreturn]] void runShell(int terminal, pid_t job, int jobEnded, const Launch& launch) {
    bool holding = launch.startInBackground;
    int commands = launch.commands;
    for (;;) {
        std::array<pollfd, 3> watched{pollfd{jobEnded, POLLIN, 0}, pollfd{commands, POLLIN, 0},
                                      pollfd{holding ? terminal : -1, POLLIN, 0}};
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) ::_exit(124);
        if ((watched[0].revents & POLLIN) != 0) {
            std::array<char, 64> drained{};
            [[maybe_unused]] const ssize_t got = ::read(jobEnded, drained.data(), drained.size());
            int waitStatus = 0;
            if (::waitpid(job, &waitStatus, WNOHANG) == job) {
                writeValue(launch.report, waitStatus);
                ::_exit(0);
            }
        }
        if ((watched[2].revents & POLLIN) != 0) {
            std::array<char, 256> typed{};
            [[maybe_unused]] const ssize_t got = ::read(terminal, typed.data(), typed.size());
        }
        if (watched[1].revents == 0) continue;
        char command = 0;
        if (::read(commands, &command, 1) != 1) {
            commands = -1;  // the test has gone
            continue;
        }
        switch (static_cast<ShellCommand>(command)) {
            case ShellCommand::foreground:
                ::tcsetattr(terminal, TCSADRAIN, &launch.foundModes);
                ::tcsetpgrp(terminal, job);
                holding = false;
                ::kill(-job, SIGCONT);
                break;
            case ShellCommand::background:
                ::kill(-job, SIGCONT);
                break;
            case ShellCommand::takeTerminal:
                ::tcsetpgrp(terminal, ::getpgrp());
                ::tcsetattr(terminal, TCSADRAIN, &launch.editorModes);
                holding = true;
                break;
        }
        writeWhole(commands, std::string_view(&command, 1));
    }
}

// A session of its own with the terminal as its controlling terminal, led by the program
// itself or by a stand-in shell with one job, whose pid and then wait status it passes on
// to the test.
[[noreturn]] void becomeLeader(const Launch& launch) {
    ::setsid();
    const int terminal = ::open(launch.slaveName, O_RDWR);
    if (terminal < 0) ::_exit(126);
    ::ioctl(terminal, TIOCSCTTY, 0);
    if (launch.report < 0) execProgram(terminal, launch);
    // A shell in the background of its own terminal still gives it out and takes it back.
    sigset_t terminalStops;
    sigemptyset(&terminalStops);
    sigaddset(&terminalStops, SIGTTOU);
    sigaddset(&terminalStops, SIGTTIN);
    ::sigprocmask(SIG_BLOCK, &terminalStops, nullptr);
    int jobEnded[2];
    if (::pipe2(jobEnded, O_CLOEXEC | O_NONBLOCK) != 0) ::_exit(125);
    jobEndedWriteFd = jobEnded[1];
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onJobEnded;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &action, nullptr);
    if (launch.startInBackground) ::tcsetattr(terminal, TCSADRAIN, &launch.editorModes);
    const pid_t job = ::fork();
    if (job == 0) {
        ::sigprocmask(SIG_UNBLOCK, &terminalStops, nullptr);
        becomeJob(terminal, launch);
    }
    if (job < 0) ::_exit(125);
    ::setpgid(job, job);
    writeValue(launch.report, job);
    runShell(terminal, job, jobEnded[0], launch);
}

// Waits for a descriptor to become readable; false at the time limit.
bool readableWithin(int fd, SteadyClock::time_point deadline) {
    pollfd ready{fd, POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        const int found = ::poll(&ready, 1, static_cast<int>(left.count() > 0 ? left.count() : 0));
        if (found > 0) return true;
        if (found == 0 || errno != EINTR) return false;
    }
}

std::optional<int> reportedWaitStatus(OwnTerminal& run, SteadyClock::time_point deadline) {
    int waitStatus = 0;
    if (!readableWithin(run.reportFd, deadline) ||
        ::read(run.reportFd, &waitStatus, sizeof waitStatus) != static_cast<ssize_t>(sizeof waitStatus)) {
        return std::nullopt;
    }
    closeFd(run.reportFd);
    return waitStatus;
}

std::optional<int> childWaitStatus(OwnTerminal& run, SteadyClock::time_point deadline) {
    int waitStatus = 0;
    while (::waitpid(run.leaderPid, &waitStatus, WNOHANG) != run.leaderPid) {
        if (SteadyClock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.leaderPid = -1;
    return waitStatus;
}

// One read of what is there, if anything comes within the timeout; false at the master's end.
bool readSome(OwnTerminal& run, std::chrono::milliseconds timeout) {
    if (run.master < 0) return false;
    if (!readableWithin(run.master, SteadyClock::now() + timeout)) return true;
    std::array<char, 4096> chunk{};
    const ssize_t got = ::read(run.master, chunk.data(), chunk.size());
    if (got > 0) run.output.append(chunk.data(), static_cast<std::size_t>(got));
    return got > 0 || (got < 0 && errno == EINTR);
}

bool inWriteNow(int pid) {
    if (const std::optional<long> number = systemCallNow(pid)) return *number == 1 || *number == 20;  // write, writev
    std::ifstream wchanFile("/proc/" + std::to_string(pid) + "/wchan");
    std::string wchan;
    wchanFile >> wchan;
    return wchan.find("tty_write") != std::string::npos || wchan == "wait_woken";
}

}  // namespace

std::vector<std::string> ownTerminalEnvironment(const char* term) {
    std::vector<std::string> env{"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                                 "RTK_TEST_CLOCK=09:15:30.25"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    if (term != nullptr) env.push_back(std::string("TERM=") + term);
    return env;
}

std::string modesText(const termios& modes) {
    char text[32];
    std::string out;
    for (const tcflag_t flags : {modes.c_iflag, modes.c_oflag, modes.c_cflag, modes.c_lflag}) {
        std::snprintf(text, sizeof text, "%x:", static_cast<unsigned>(flags));
        out += text;
    }
    for (const cc_t c : modes.c_cc) {
        std::snprintf(text, sizeof text, "%x:", static_cast<unsigned>(c));
        out += text;
    }
    out.pop_back();
    return out;
}

std::string modesNow(const OwnTerminal& run) {
    termios modes{};
    if (run.slave < 0 || ::tcgetattr(run.slave, &modes) != 0) return "unreadable";
    return modesText(modes);
}

bool startOnOwnTerminal(OwnTerminal& run, const OwnTerminalOptions& options, std::string& failure) {
    run.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::array<char, 128> slaveName{};
    if (run.master < 0 || ::grantpt(run.master) != 0 || ::unlockpt(run.master) != 0 ||
        ::ptsname_r(run.master, slaveName.data(), slaveName.size()) != 0) {
        failure = "no pseudo-terminal";
        return false;
    }
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(run.master, TIOCSWINSZ, &size);
    run.slave = ::open(slaveName.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (run.slave < 0) {
        failure = "cannot open " + std::string(slaveName.data());
        return false;
    }
    termios found{};
    if (::tcgetattr(run.slave, &found) != 0) {
        failure = "cannot read the modes of " + std::string(slaveName.data());
        return false;
    }
    run.modesBefore = modesText(found);
    // A shell's line editor reads key by key and echoes for itself.
    termios editor = found;
    editor.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    run.shellModes = modesText(editor);

    // Every end the test keeps is stored in the run at once, so that stopOwnTerminal closes
    // it whatever fails next; the ends for the child are closed once it has them.
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        failure = "pipe";
        return false;
    }
    run.errorsFd = errors[0];
    int report[2] = {-1, -1};
    int commands[2] = {-1, -1};
    if (options.foregroundJob) {
        if (::pipe2(report, O_CLOEXEC) != 0) {
            ::close(errors[1]);
            failure = "pipe";
            return false;
        }
        run.reportFd = report[0];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) != 0) {
            for (const int fd : {errors[1], report[1]}) ::close(fd);
            failure = "socketpair";
            return false;
        }
        run.shellCommands = commands[0];
    }
    int input[2] = {-1, -1};
    if (options.pipedInput) {
        if (::pipe2(input, O_CLOEXEC) != 0) {
            for (const int fd : {errors[1], report[1], commands[1]}) {
                if (fd >= 0) ::close(fd);
            }
            failure = "pipe";
            return false;
        }
        run.inputWriter = input[1];
        // Small enough for the pipe, written before the program exists.
        writeWhole(run.inputWriter, *options.pipedInput);
    }

    std::vector<std::string> arguments = options.argv;
    std::vector<std::string> environment = options.env;
    std::vector<char*> argvPointers = pointersTo(arguments);
    std::vector<char*> envPointers = pointersTo(environment);
    const Launch launch{.slaveName = slaveName.data(),
                        .input = input[0],
                        .errors = errors[1],
                        .report = report[1],
                        .commands = commands[1],
                        .ignoreHangUp = options.ignoreHangUp,
                        .ignoreTerminalStops = options.ignoreTerminalStops,
                        .startInBackground = options.foregroundJob && options.startInBackground,
                        .foundModes = found,
                        .editorModes = editor,
                        .argv = argvPointers.data(),
                        .envp = envPointers.data()};
    const pid_t leader = ::fork();
    if (leader == 0) becomeLeader(launch);
    for (const int fd : {errors[1], report[1], commands[1], input[0]}) {
        if (fd >= 0) ::close(fd);
    }
    if (leader < 0) {
        failure = "fork";
        return false;
    }
    run.leaderPid = leader;
    ::fcntl(run.errorsFd, F_SETFL, O_NONBLOCK);
    if (!options.foregroundJob) {
        run.programPid = leader;
        return true;
    }
    pid_t job = -1;
    ssize_t got = 0;
    do {
        got = ::read(run.reportFd, &job, sizeof job);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof job)) {
        failure = "the stand-in shell did not start the program";
        return false;
    }
    // The rest of the report, the job's wait status, comes once it has ended.
    run.programPid = job;
    return true;
}

std::optional<ProgramEnd> waitForProgramEnd(OwnTerminal& run, std::chrono::milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    std::optional<int> waitStatus;
    if (run.reportFd >= 0) {
        waitStatus = reportedWaitStatus(run, deadline);
    } else if (run.leaderPid > 0 && run.leaderPid == run.programPid) {
        waitStatus = childWaitStatus(run, deadline);
    }
    if (!waitStatus) return std::nullopt;
    run.programPid = -1;
    ProgramEnd end;
    if (WIFEXITED(*waitStatus)) {
        end.exited = true;
        end.status = WEXITSTATUS(*waitStatus);
    } else if (WIFSIGNALED(*waitStatus)) {
        end.signal = WTERMSIG(*waitStatus);
    }
    return end;
}

void stopOwnTerminal(OwnTerminal& run) {
    if (run.programPid > 0) ::kill(run.programPid, SIGKILL);
    if (run.leaderPid > 0) {
        ::kill(run.leaderPid, SIGKILL);
        ::waitpid(run.leaderPid, nullptr, 0);
    }
    for (int* fd : {&run.reportFd, &run.shellCommands, &run.errorsFd, &run.inputWriter, &run.slave, &run.master}) {
        closeFd(*fd);
    }
    run = OwnTerminal{};
}

std::size_t waitForOutput(OwnTerminal& run, std::string_view text, std::size_t from,
                          std::chrono::milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    for (;;) {
        const std::size_t found = run.output.find(text, from);
        if (found != std::string::npos) return found + text.size();
        if (SteadyClock::now() >= deadline || !readSome(run, std::chrono::milliseconds(10))) {
            return std::string_view::npos;
        }
    }
}

void drainOutput(OwnTerminal& run, std::chrono::milliseconds quietFor) {
    for (std::size_t before = run.output.size();; before = run.output.size()) {
        if (!readSome(run, quietFor) || run.output.size() == before) return;
    }
}

std::string readErrors(OwnTerminal& run) {
    std::string errors;
    std::array<char, 4096> chunk{};
    for (ssize_t got = 0; run.errorsFd >= 0 && (got = ::read(run.errorsFd, chunk.data(), chunk.size())) > 0;) {
        errors.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return errors;
}

void typeAt(const OwnTerminal& run, std::string_view bytes) { writeWhole(run.master, bytes); }

bool tellShell(const OwnTerminal& run, ShellCommand command) {
    if (run.shellCommands < 0) return false;
    const char sent = static_cast<char>(command);
    writeWhole(run.shellCommands, std::string_view(&sent, 1));
    char done = 0;
    return readableWithin(run.shellCommands, SteadyClock::now() + std::chrono::seconds(5)) &&
           ::read(run.shellCommands, &done, 1) == 1 && done == sent;
}

void hangUp(OwnTerminal& run) { closeFd(run.master); }

bool blockedInWrite(int pid) {
    if (!inWriteNow(pid)) return false;
    // A write that still has not returned a while later, with no signal to cut it short,
    // waits for a reader that never comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return inWriteNow(pid);
}

bool stallTerminal(const OwnTerminal& run, int signal, std::chrono::milliseconds interval,
                   std::chrono::milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    while (SteadyClock::now() < deadline) {
        ::kill(run.programPid, signal);
        std::this_thread::sleep_for(interval);
        if (blockedInWrite(run.programPid)) return true;
    }
    return false;
}
