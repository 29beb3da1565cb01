/*
 * Runs a program as a child on a new pseudo-terminal and lets the caller read, type, hang up and
 * collect the outcome. startPtyRun prepares the terminal and pipes, then forks, and becomeProgram
 * connects the child's side before exec. The other functions share the PtyRun, where -1 marks a
 * closed descriptor or a child already reaped. Output gathers in run.output through readSome,
 * while standard error is collected by waitForEnd once the program has ended. stopPtyRun comes
 * last, also after a failed start.
 */
#include "pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Setting -1 makes a second call harmless; otherwise it could close an unrelated file that had
// since been given the same number.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A clean, fixed environment, as the tmux runs have, and the sanitizers' settings of ctest.
std::vector<std::string> programEnvironment(const PtyRunOptions& options) {
    std::vector<std::string> env{"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                                 "RTK_TEST_CLOCK=" + options.clock};
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        // A variable the test runner lacks is left out altogether, not passed on as empty.
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    return env;
}

// The pointers lead into the strings' own buffers, so the vector must stay alive and unchanged
// until exec. The closing null is how execve finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Between fork and exec: async-signal-safe calls only.
[[noreturn]] void becomeProgram(const char* slaveName, int input, int errors, bool ignoreHangUp, char* const* argv,
                                char* const* envp) {
    ::setsid();
    // The first terminal a session leader opens becomes its controlling terminal.
    const int slave = ::open(slaveName, O_RDWR);
    // _exit skips the exit handlers and buffered output copied from the test process. Status 126
    // means the terminal could not be opened, 127 that execve failed.
    if (slave < 0) ::_exit(126);
    ::dup2(input >= 0 ? input : slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::dup2(errors, STDERR_FILENO);
    // This descriptor has no close-on-exec flag and would stay open in the program. If it already
    // is 0, 1 or 2 it serves as a standard stream and must stay.
    if (slave > STDERR_FILENO) ::close(slave);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // An ignored signal stays ignored across exec, which gives the effect of nohup. The default is
    // set explicitly because the child inherits whatever the test runner had.
    action.sa_handler = ignoreHangUp ? SIG_IGN : SIG_DFL;
    ::sigaction(SIGHUP, &action, nullptr);
    // The test runner may ignore SIGPIPE, and an ignored signal survives exec.
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &action, nullptr);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

// One read of what is there; false at the master's end.
bool readSome(PtyRun& run, int timeoutMs) {
    pollfd ready{run.master, POLLIN, 0};
    // A timeout counts as still open, so callers recognise silence by run.output not having grown.
    if (::poll(&ready, 1, timeoutMs) <= 0) return true;
    std::array<char, 4096> chunk{};
    const ssize_t got = ::read(run.master, chunk.data(), chunk.size());
    if (got > 0) run.output.append(chunk.data(), static_cast<std::size_t>(got));
    // On Linux, reading the master fails with EIO once no process holds the slave open, and that
    // becomes false here. An interrupted read is no end, so it gives true.
    return got > 0 || (got < 0 && errno == EINTR);
}

}  // namespace

bool startPtyRun(PtyRun& run, const PtyRunOptions& options, std::string& failure) {
    // Close-on-exec keeps the master out of the program. If the program held a copy, closing ours
    // in hangUp would not hang the terminal up.
    run.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (run.master < 0 || ::grantpt(run.master) != 0 || ::unlockpt(run.master) != 0) {
        failure = "no pseudo-terminals";
        return false;
    }
    std::array<char, 128> slaveName{};
    if (::ptsname_r(run.master, slaveName.data(), slaveName.size()) != 0) {
        failure = "ptsname_r failed";
        return false;
    }
    winsize size{};
    // The size is set before the fork, so the program finds 25 rows and 80 columns from its first
    // look.
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(run.master, TIOCSWINSZ, &size);

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        failure = "pipe failed";
        return false;
    }
    run.errorReader = errorPipe[0];
    int inputPipe[2] = {-1, -1};
    if (options.inputFromPipe) {
        if (::pipe2(inputPipe, O_CLOEXEC) != 0) {
            failure = "pipe failed";
            return false;
        }
        run.inputWriter = inputPipe[1];
        // Nobody reads the pipe yet, as the child does not exist, so pipedInput has to fit in the
        // pipe's buffer or this write would block.
        if (::write(run.inputWriter, options.pipedInput.data(), options.pipedInput.size()) !=
            static_cast<ssize_t>(options.pipedInput.size())) {
            failure = "cannot write the input";
            return false;
        }
    }

    // Everything that allocates is built before the fork, leaving the child only async-signal-safe
    // calls.
    std::vector<std::string> argv{options.program};
    std::vector<std::string> env = programEnvironment(options);
    std::vector<char*> argvPointers = pointersTo(argv);
    std::vector<char*> envPointers = pointersTo(env);
    run.pid = ::fork();
    if (run.pid == 0) {
        becomeProgram(slaveName.data(), inputPipe[0], errorPipe[1], options.ignoreHangUp, argvPointers.data(),
                      envPointers.data());
    }
    ::close(errorPipe[1]);
    // The parent gives up the child's ends of both pipes. Holding the error pipe's write end would
    // keep the read loop in waitForEnd from ever reaching its end.
    if (inputPipe[0] >= 0) ::close(inputPipe[0]);
    if (run.pid < 0) {
        failure = "fork failed";
        return false;
    }
    return true;
}

std::size_t waitForOutput(PtyRun& run, std::string_view text, std::size_t from, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Searching the collected output, not just the latest chunk, finds text split across two
        // reads. Passing the previous result as from skips earlier matches.
        const std::size_t found = run.output.find(text, from);
        if (found != std::string::npos) return found + text.size();
        if (Clock::now() >= deadline || !readSome(run, 10)) return std::string_view::npos;
    }
}

// There is no overall limit: a program that never pauses for quietFor keeps this loop running.
void drainOutput(PtyRun& run, std::chrono::milliseconds quietFor) {
    for (std::size_t before = run.output.size();; before = run.output.size()) {
        if (!readSome(run, static_cast<int>(quietFor.count())) || run.output.size() == before) return;
    }
}

void typeAt(const PtyRun& run, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(run.master, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // Any other failure drops the remaining bytes without a report, for instance after hangUp,
        // when master is -1.
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void hangUp(PtyRun& run) {
    closeFd(run.master);
    run.hungUpAt = Clock::now();
}

PtyEnd waitForEnd(PtyRun& run, std::chrono::milliseconds timeout) {
    PtyEnd end;
    const auto deadline = Clock::now() + timeout;
    int waitStatus = 0;
    while (run.pid > 0) {
        const pid_t done = ::waitpid(run.pid, &waitStatus, WNOHANG);
        if (done == run.pid) {
            end.ended = true;
            // Meaningful only if hangUp was called before, since hungUpAt otherwise still holds
            // the clock's epoch. The 1 ms polling below limits its precision.
            end.afterHangUp = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - run.hungUpAt);
            // A reaped pid may be reused by the system, so it is forgotten before stopPtyRun could
            // signal it.
            run.pid = -1;
            break;
        }
        if (Clock::now() >= deadline) {
            ::kill(run.pid, SIGKILL);
            ::waitpid(run.pid, &waitStatus, 0);
            // The killed program is reaped as well, and the result keeps ended false with no
            // standard error read.
            run.pid = -1;
            return end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (WIFEXITED(waitStatus)) {
        end.exited = true;
        end.status = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        end.signal = WTERMSIG(waitStatus);
    }
    // The program is gone, so the pipe's end is near.
    std::array<char, 512> chunk{};
    for (ssize_t got = 0; (got = ::read(run.errorReader, chunk.data(), chunk.size())) > 0;) {
        end.errors.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return end;
}

void stopPtyRun(PtyRun& run) {
    if (run.pid > 0) {
        ::kill(run.pid, SIGKILL);
        ::waitpid(run.pid, nullptr, 0);
        // With the pid and the descriptors all at -1 afterwards, a repeated call finds nothing
        // left to do.
        run.pid = -1;
    }
    closeFd(run.master);
    closeFd(run.inputWriter);
    closeFd(run.errorReader);
}
