#include "own_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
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

void writeWhole(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

// The job, between fork and exec: async-signal-safe calls only. It takes the terminal's
// foreground as a shell gives it to a job it starts.
[[noreturn]] void becomeJob(int terminal, int errors, const char* path, char* const* argv, char* const* envp) {
    ::setpgid(0, 0);
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
    ::tcsetpgrp(terminal, ::getpgrp());
    ::dup2(terminal, STDIN_FILENO);
    ::dup2(terminal, STDOUT_FILENO);
    ::dup2(errors, STDERR_FILENO);
    // The program must meet the defaults, whatever the test runner set.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (const int number : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGTSTP, SIGTTOU, SIGTTIN}) {
        ::sigaction(number, &defaults, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, envp);
    ::_exit(127);
}

// The stand-in shell: a session of its own with the terminal as its controlling terminal,
// one job, and the job's wait status passed on to the test once the job has ended.
[[noreturn]] void becomeLeader(const char* slaveName, int errors, int report, const char* path, char* const* argv,
                               char* const* envp) {
    ::setsid();
    const int terminal = ::open(slaveName, O_RDWR);
    if (terminal < 0) ::_exit(126);
    ::ioctl(terminal, TIOCSCTTY, 0);
    const pid_t job = ::fork();
    if (job == 0) becomeJob(terminal, errors, path, argv, envp);
    if (job < 0) ::_exit(125);
    ::setpgid(job, job);
    writeWhole(report, &job, sizeof job);
    int waitStatus = 0;
    while (::waitpid(job, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    writeWhole(report, &waitStatus, sizeof waitStatus);
    ::_exit(0);
}

bool inWriteNow(int pid) {
    if (const std::optional<long> number = systemCallNow(pid)) return *number == 1 || *number == 20;  // write, writev
    std::ifstream wchanFile("/proc/" + std::to_string(pid) + "/wchan");
    std::string wchan;
    wchanFile >> wchan;
    return wchan.find("tty_write") != std::string::npos || wchan == "wait_woken";
}

}  // namespace

std::string modesNow(const OwnTerminal& run) {
    termios modes{};
    if (run.slave < 0 || ::tcgetattr(run.slave, &modes) != 0) return "unreadable";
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

bool startOnOwnTerminal(OwnTerminal& run, const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        std::string& failure) {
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
    run.modesBefore = modesNow(run);

    int errors[2];
    int report[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        failure = "pipe";
        return false;
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(errors[0]);
        ::close(errors[1]);
        failure = "pipe";
        return false;
    }
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = env;
    std::vector<char*> argvPointers = pointersTo(arguments);
    std::vector<char*> envPointers = pointersTo(environment);
    const pid_t leader = ::fork();
    if (leader == 0) {
        becomeLeader(slaveName.data(), errors[1], report[1], arguments[0].c_str(), argvPointers.data(),
                     envPointers.data());
    }
    ::close(errors[1]);
    ::close(report[1]);
    run.errorsFd = errors[0];
    if (leader < 0) {
        ::close(report[0]);
        failure = "fork";
        return false;
    }
    run.leaderPid = leader;
    ::fcntl(run.errorsFd, F_SETFL, O_NONBLOCK);
    pid_t job = -1;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &job, sizeof job);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof job)) {
        ::close(report[0]);
        failure = "the stand-in shell did not start the program";
        return false;
    }
    run.jobPid = job;
    // The rest of the report, the job's wait status, comes once it has ended.
    run.reportFd = report[0];
    return true;
}

std::optional<JobEnd> waitForJobEnd(OwnTerminal& run, std::chrono::milliseconds timeout) {
    if (run.reportFd < 0) return std::nullopt;
    pollfd ready{run.reportFd, POLLIN, 0};
    const auto deadline = SteadyClock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        const int found = ::poll(&ready, 1, static_cast<int>(left.count() > 0 ? left.count() : 0));
        if (found > 0) break;
        if (found == 0) return std::nullopt;
        if (errno != EINTR) return std::nullopt;
    }
    int waitStatus = 0;
    if (::read(run.reportFd, &waitStatus, sizeof waitStatus) != static_cast<ssize_t>(sizeof waitStatus)) {
        return std::nullopt;
    }
    closeFd(run.reportFd);
    run.jobPid = -1;
    JobEnd end;
    if (WIFEXITED(waitStatus)) {
        end.exited = true;
        end.status = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        end.signal = WTERMSIG(waitStatus);
    }
    return end;
}

void stopOwnTerminal(OwnTerminal& run) {
    if (run.jobPid > 0) ::kill(run.jobPid, SIGKILL);
    if (run.leaderPid > 0) {
        ::kill(run.leaderPid, SIGKILL);
        ::waitpid(run.leaderPid, nullptr, 0);
    }
    run.jobPid = -1;
    run.leaderPid = -1;
    closeFd(run.reportFd);
    closeFd(run.errorsFd);
    closeFd(run.slave);
    closeFd(run.master);
}

std::string readTerminalOutput(OwnTerminal& run, std::chrono::milliseconds wait) {
    std::string output;
    const auto deadline = SteadyClock::now() + wait;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0) return output;
        // Once something has come, a short quiet ends the read.
        if (!output.empty() && left > 50) left = 50;
        pollfd ready{run.master, POLLIN, 0};
        const int found = ::poll(&ready, 1, static_cast<int>(left));
        if (found < 0 && errno == EINTR) continue;
        if (found <= 0) {
            if (!output.empty()) return output;
            continue;
        }
        std::array<char, 4096> chunk{};
        const ssize_t got = ::read(run.master, chunk.data(), chunk.size());
        if (got <= 0) return output;
        output.append(chunk.data(), static_cast<std::size_t>(got));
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
        ::kill(run.jobPid, signal);
        std::this_thread::sleep_for(interval);
        if (blockedInWrite(run.jobPid)) return true;
    }
    return false;
}
