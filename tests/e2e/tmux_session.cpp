#include "tmux_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.hpp"

namespace {

constexpr int paneColumns = 80;
constexpr int paneRows = 25;
constexpr std::chrono::milliseconds pollInterval{15};
constexpr std::chrono::milliseconds commandLimit{10000};

std::atomic<int> runCounter{0};

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// The tmux client itself needs a UTF-8 locale to pass the pane's characters through, and
// must not think it is nested in the developer's own tmux.
std::vector<std::string> clientEnvironment() {
    std::vector<std::string> env = environmentWithout({"TMUX", "TMUX_PANE", "LANG", "LC_ALL", "LC_CTYPE", "NO87"});
    env.emplace_back("LANG=C.UTF-8");
    env.emplace_back("LC_ALL=C.UTF-8");
    return env;
}

ChildResult tmux(const TmuxRun& run, std::vector<std::string> arguments) {
    ChildRequest request;
    request.argv = {"tmux", "-L", run.socketName};
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    request.env = clientEnvironment();
    request.timeLimit = commandLimit;
    return runChild(request);
}

bool writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

std::optional<int> readNumberFile(const TmuxRun& run, const std::string& name) {
    const std::string text = readRunFile(run, name);
    if (text.empty()) return std::nullopt;
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The variables a sanitizer build reads, passed through so that ctest's settings hold.
std::string sanitizerVariables() {
    std::string text;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) text += std::string(name) + "=" + shellQuote(value) + " ";
    }
    return text;
}

std::string wrapperScript(const TmuxRun& run, const RunOptions& options) {
    std::string arguments;
    for (const std::string& argument : options.arguments) arguments += " " + shellQuote(argument);
    std::ostringstream script;
    // The program runs with a clean, fixed environment; the wrapper around it keeps
    // what it needs to find stty and sleep.
    script << "cd " << shellQuote(run.directory.string()) << " || exit 1\n"
           // The wrapper's own complaints ("Terminated") must reach neither the screen nor
           // the program's error file.
           << "exec 2> wrapper.stderr\n"
           << (options.ignoreHangUp ? "trap '' HUP\n" : "")
           << "stty -g > stty.before\n"
           << options.inputPrefix << " env -i PATH=\"$PATH\" TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 "
           << "RTK_TEST_CLOCK=" << shellQuote(options.clock) << " " << sanitizerVariables()
           << "sh -c 'echo $$ > program.pid.new && mv program.pid.new program.pid && exec \"$@\" 2> program.stderr' sh "
           << (options.launcher.empty() ? "" : shellQuote(options.launcher) + " ") << shellQuote(options.program)
           << arguments << " " << options.outputRedirect << "\n"
           << "status=$?\n"
           << "stty -g > stty.after\n"
           << "terminal=$?\n"
           << "echo \"$status\" > status.new && mv status.new status\n"
           // Keep the pane open, unchanged, so the last screen can still be read. A terminal
           // that has gone away has no screen to keep, and its hang-up, which ends the wait
           // when the server is killed, has come and gone.
           << "[ \"$terminal\" -eq 0 ] || exit 0\n"
           << (options.ignoreHangUp ? "trap - HUP\n" : "")
           << "exec sleep 100000\n";
    return script.str();
}

}  // namespace

bool startRun(TmuxRun& run, const RunOptions& options, std::string& failure) {
    run.socketName = "rtk-e2e-" + std::to_string(getpid()) + "-" + std::to_string(runCounter++);
    std::string pattern = (std::filesystem::temp_directory_path() / "rtk-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        failure = "mkdtemp failed";
        return false;
    }
    run.directory = pattern;
    // Options in the configuration file hold before the pane exists: no status line, so
    // the pane is all 25 rows, and no wait after an Escape the test sends.
    const std::filesystem::path config = run.directory / "tmux.conf";
    const std::filesystem::path script = run.directory / "run.sh";
    if (!writeFile(config, "set -g status off\nset -s escape-time 0\nset -g remain-on-exit off\n") ||
        !writeFile(script, wrapperScript(run, options))) {
        failure = "cannot write the run files in " + run.directory.string();
        return false;
    }
    const ChildResult started =
        tmux(run, {"-f", config.string(), "new-session", "-d", "-s", "rtk", "-x", std::to_string(paneColumns), "-y",
                   std::to_string(paneRows), "sh " + shellQuote(script.string())});
    if (!started.exited || started.status != 0) {
        failure = "tmux new-session failed: " + started.errors;
        return false;
    }
    run.serverStarted = true;
    const ChildResult shape =
        tmux(run, {"display", "-p", "-t", "rtk", "#{pid} #{pane_width}x#{pane_height} #{socket_path}"});
    std::istringstream fields(shape.output);
    std::string size;
    std::string socket;
    fields >> run.serverPid >> size >> socket;
    run.socketPath = socket;
    if (size != std::to_string(paneColumns) + "x" + std::to_string(paneRows)) {
        failure = "the pane is '" + size + "', not 80x25";
        return false;
    }
    return true;
}

void stopRun(TmuxRun& run) {
    if (run.serverStarted) {
        tmux(run, {"kill-server"});
        // A server that did not go is killed outright: a test must never leave one behind.
        if (run.serverPid > 0) {
            for (int tries = 0; tries < 100 && kill(run.serverPid, 0) == 0; ++tries) {
                std::this_thread::sleep_for(pollInterval);
            }
            if (kill(run.serverPid, 0) == 0) kill(run.serverPid, SIGKILL);
        }
        // The program itself, in case it ignored the hangup.
        if (const std::optional<int> pid = readNumberFile(run, "program.pid"); pid && *pid > 0) {
            for (int tries = 0; tries < 100 && kill(*pid, 0) == 0; ++tries) std::this_thread::sleep_for(pollInterval);
            if (kill(*pid, 0) == 0) kill(*pid, SIGKILL);
        }
        run.serverStarted = false;
    }
    if (!run.socketPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(run.socketPath, ignored);
        run.socketPath.clear();
    }
    if (!run.directory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(run.directory, ignored);
        run.directory.clear();
    }
}

PaneCapture capturePane(const TmuxRun& run) {
    const ChildResult text = tmux(run, {"capture-pane", "-p", "-e", "-N", "-t", "rtk"});
    PaneCapture capture = parseCapture(text.output, paneColumns);
    const ChildResult cursor = tmux(run, {"display", "-p", "-t", "rtk", "#{cursor_x} #{cursor_y} #{cursor_flag}"});
    std::istringstream fields(cursor.output);
    int shown = 0;
    fields >> capture.cursorX >> capture.cursorY >> shown;
    capture.cursorShown = shown != 0;
    return capture;
}

void sendKeys(const TmuxRun& run, const std::vector<std::string>& keys) {
    std::vector<std::string> arguments{"send-keys", "-t", "rtk"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    tmux(run, arguments);
}

void sendText(const TmuxRun& run, const std::string& text) { tmux(run, {"send-keys", "-t", "rtk", "-l", text}); }

void pasteText(const TmuxRun& run, const std::string& text) {
    // From a file, since a command line takes no more than some hundred kilobytes.
    const std::filesystem::path file = run.directory / "paste.txt";
    writeFile(file, text);
    tmux(run, {"load-buffer", "-b", "paste", file.string()});
    tmux(run, {"paste-buffer", "-d", "-b", "paste", "-t", "rtk"});
}

void resizePane(const TmuxRun& run, int columns, int rows) {
    tmux(run, {"resize-window", "-t", "rtk", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void killPane(const TmuxRun& run) { tmux(run, {"kill-pane", "-t", "rtk"}); }

bool waitUntilKeyByKey(const TmuxRun& run, std::chrono::milliseconds timeout) {
    std::istringstream fields(paneFormat(run, "#{pane_tty} #{pane_width} #{pane_height}"));
    std::string device;
    int columns = 0;
    int rows = 0;
    fields >> device >> columns >> rows;
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const auto readyNow = [&] {
        termios modes{};
        winsize size{};
        return ::tcgetattr(fd, &modes) == 0 && (modes.c_lflag & (ICANON | ISIG)) == 0 &&
               ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col == columns && size.ws_row == rows;
    };
    const auto deadline = Clock::now() + timeout;
    bool ready = readyNow();
    while (!ready && Clock::now() < deadline) {
        std::this_thread::sleep_for(pollInterval);
        ready = readyNow();
    }
    ::close(fd);
    return ready;
}

bool waitUntilInputRead(const TmuxRun& run, std::chrono::milliseconds quietFor, std::chrono::milliseconds timeout) {
    const int fd = ::open(paneFormat(run, "#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const auto deadline = Clock::now() + timeout;
    auto quietSince = Clock::now();
    bool quiet = false;
    while (!quiet && Clock::now() < deadline) {
        int unread = 0;
        if (::ioctl(fd, FIONREAD, &unread) != 0 || unread > 0) quietSince = Clock::now();
        quiet = Clock::now() - quietSince >= quietFor;
        if (!quiet) std::this_thread::sleep_for(pollInterval);
    }
    ::close(fd);
    return quiet;
}

std::string paneFormat(const TmuxRun& run, const std::string& format) {
    std::string text = tmux(run, {"display", "-p", "-t", "rtk", format}).output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string waitForPane(const TmuxRun& run, const std::function<std::string(const PaneCapture&)>& ready,
                        std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::string complaint;
    do {
        const PaneCapture capture = capturePane(run);
        complaint = ready(capture);
        if (complaint.empty()) return complaint;
        complaint += "\nlast screen:\n" + describe(capture);
        std::this_thread::sleep_for(pollInterval);
    } while (Clock::now() < deadline);
    return "timed out waiting; " + complaint;
}

std::optional<int> exitStatusNow(const TmuxRun& run) { return readNumberFile(run, "status"); }

std::optional<int> waitForExitStatus(const TmuxRun& run, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        if (std::optional<int> status = exitStatusNow(run)) return status;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(pollInterval);
    }
}

std::optional<int> waitForProgramPid(const TmuxRun& run, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        if (std::optional<int> pid = readNumberFile(run, "program.pid")) return pid;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(pollInterval);
    }
}

namespace {

// Whether the process is blocked in a call that waits for input; where the system does
// not say which call, the sleeping state has to do.
bool blockedOnInput(int pid) {
    if (const std::optional<long> number = systemCallNow(pid)) {
        // read, poll, select, epoll_wait, pselect6, epoll_pwait, epoll_pwait2. Not ppoll:
        // the program sleeps its idle passes in it (watching the terminal only for a
        // hang-up), most of a tumble long, and waits for keys in poll.
        for (const long waiting : {0L, 7L, 23L, 232L, 270L, 281L, 441L}) {
            if (*number == waiting) return true;
        }
        return false;
    }
    return processState(pid) == 'S';
}

}  // namespace

bool waitUntilWaitingForInput(int pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    int seen = 0;
    while (Clock::now() < deadline) {
        seen = blockedOnInput(pid) ? seen + 1 : 0;
        if (seen >= 2) return true;
        std::this_thread::sleep_for(pollInterval);
    }
    return false;
}

std::string readRunFile(const TmuxRun& run, const std::string& name) {
    std::ifstream in(run.directory / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
