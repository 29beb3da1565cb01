#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

extern char** environ;

namespace {

std::string findOnPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(directory.empty() ? "." : directory) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return name;
}

// Child side, between fork and exec: only async-signal-safe calls, since other test
// threads may hold locks at the moment of the fork.
[[noreturn]] void becomeChild(int inputFd, int outputFd, int errorFd, bool newSession, const char* path,
                              char* const* argv, char* const* envp) {
    if (newSession) setsid();
    const int wanted[3] = {inputFd, outputFd, errorFd};
    for (int target = 0; target < 3; ++target) {
        if (wanted[target] == target) {
            fcntl(target, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
        } else {
            dup2(wanted[target], target);
        }
    }
    // The test runner may ignore SIGPIPE; an ignored signal survives exec, and the program
    // must see the default.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &defaultAction, nullptr);
    execve(path, argv, envp);
    _exit(127);
}

// Makes a pipe's writing end stand for the file at path instead, when a path is given: the
// child writes there, and the pipe's reading end meets its end of file at once.
bool writeInto(const std::string& path, int writingEnd) {
    if (path.empty()) return true;
    const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool done = dup3(file, writingEnd, O_CLOEXEC) == writingEnd;
    close(file);
    return done;
}

void readAvailable(int& fd, std::string& into) {
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(fd);
        fd = -1;
    }
}

}  // namespace

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::optional<long> systemCallNow([[maybe_unused]] int pid) {
#if defined(__x86_64__)
    std::ifstream syscallFile("/proc/" + std::to_string(pid) + "/syscall");
    std::string first;
    if (!(syscallFile >> first)) return std::nullopt;
    if (first == "running") return -1;
    try {
        return std::stol(first);
    } catch (const std::exception&) {
    }
#endif
    return std::nullopt;
}

namespace {

// The fields of /proc/<pid>/stat after the command name, which is in parentheses and may
// hold blanks: the process's state (field 3) first. Empty when the process is gone.
std::string statAfterName(int pid) {
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? std::string{} : stat.substr(close + 2);
}

}  // namespace

char processState(int pid) {
    const std::string fields = statAfterName(pid);
    return fields.empty() ? '?' : fields.front();
}

std::optional<long> cpuTicks(int pid) {
    std::istringstream fields(statAfterName(pid));
    std::string field;
    long ticks = 0;
    // User and system time are fields 14 and 15.
    int number = 3;
    for (; number <= 15 && fields >> field; ++number) {
        if (number >= 14) ticks += std::stol(field);
    }
    if (number <= 15) return std::nullopt;
    return ticks;
}

std::vector<std::string> environmentWithout(const std::vector<std::string>& names) {
    std::vector<std::string> kept;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text{*entry};
        bool drop = false;
        for (const std::string& name : names) {
            if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') drop = true;
        }
        if (!drop) kept.emplace_back(text);
    }
    return kept;
}

ChildResult runChild(const ChildRequest& request) {
    ChildResult result;
    if (request.argv.empty()) return result;

    std::vector<std::string> argv = request.argv;
    std::vector<std::string> env = request.env ? *request.env : environmentWithout({});
    const std::string path = findOnPath(argv[0]);
    std::vector<char*> argvPointers = pointersTo(argv);
    std::vector<char*> envPointers = pointersTo(env);

    // Close-on-exec everywhere, so that a child started by another thread never holds our
    // pipe ends open and keeps us waiting for an end of file.
    int inputPipe[2];
    int outputPipe[2];
    int errorPipe[2];
    if (pipe2(inputPipe, O_CLOEXEC) != 0) return result;
    if (pipe2(outputPipe, O_CLOEXEC) != 0) {
        close(inputPipe[0]);
        close(inputPipe[1]);
        return result;
    }
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        for (int fd : {inputPipe[0], inputPipe[1], outputPipe[0], outputPipe[1]}) close(fd);
        return result;
    }
    if (!writeInto(request.outputPath, outputPipe[1]) || !writeInto(request.errorPath, errorPipe[1])) {
        for (int fd : {inputPipe[0], inputPipe[1], outputPipe[0], outputPipe[1], errorPipe[0], errorPipe[1]}) close(fd);
        return result;
    }
    // The input is written before the child exists: it is small enough for the pipe, and a
    // child that ends without reading it cannot raise SIGPIPE here.
    std::string_view pending = request.input;
    while (!pending.empty()) {
        const ssize_t put = write(inputPipe[1], pending.data(), pending.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        pending.remove_prefix(static_cast<std::size_t>(put));
    }
    close(inputPipe[1]);

    const pid_t pid = fork();
    if (pid == 0) {
        becomeChild(inputPipe[0], outputPipe[1], errorPipe[1], request.newSession, path.c_str(),
                    argvPointers.data(), envPointers.data());
    }
    close(inputPipe[0]);
    close(outputPipe[1]);
    close(errorPipe[1]);
    if (pid < 0) {
        close(outputPipe[0]);
        close(errorPipe[0]);
        return result;
    }
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + request.timeLimit;
    int outputFd = outputPipe[0];
    int errorFd = errorPipe[0];
    int waitStatus = 0;
    bool reaped = false;
    while (true) {
        if (!reaped) {
            const pid_t done = waitpid(pid, &waitStatus, WNOHANG);
            if (done == pid) reaped = true;
        }
        // A grandchild may keep the pipes open after the child is gone; the child's end
        // is what counts, so stop reading once it is reaped and the pipes are drained.
        if (reaped && outputFd < 0 && errorFd < 0) break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            if (!reaped) {
                result.timedOut = true;
                if (request.newSession) kill(-pid, SIGKILL);
                kill(pid, SIGKILL);
                waitpid(pid, &waitStatus, 0);
                reaped = true;
            }
            break;
        }
        pollfd fds[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        const int sliceMs = static_cast<int>(left < 20 ? left : 20);
        if (outputFd < 0 && errorFd < 0) {
            poll(nullptr, 0, sliceMs);
            continue;
        }
        if (poll(fds, 2, sliceMs) > 0) {
            if (outputFd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                readAvailable(outputFd, result.output);
            }
            if (errorFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                readAvailable(errorFd, result.errors);
            }
        } else if (reaped) {
            break;  // the child is gone and nothing more arrives
        }
    }
    if (outputFd >= 0) close(outputFd);
    if (errorFd >= 0) close(errorFd);
    if (WIFEXITED(waitStatus)) {
        result.exited = !result.timedOut;
        result.status = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        result.signal = WTERMSIG(waitStatus);
    }
    return result;
}
