// The renderer's bytes played into a real terminal emulator, tmux, after every one of
// thousands of random screen operations; the pane's cells and cursor must show the model.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "screen/render.hpp"
#include "screen/render_support.hpp"
#include "screen/screen.hpp"
#include "screen/terminal_view.hpp"
#include "support/required_tool.hpp"

namespace {

using rendertest::ShownCell;

// Runs the command through popen's shell with empty input and its error output thrown away. The
// exit status is dropped too, so a pipe that failed to open and a command that printed nothing
// both come back as an empty string; callers judge by the text.
std::string runCommand(const std::string& command) {
    std::string output;
    std::FILE* pipe = popen((command + " </dev/null 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), got);
    pclose(pipe);
    return output;
}

// A detached tmux pane of a given size on a private server, showing whatever is written to
// a FIFO: the pane runs cat on it with the pane's terminal in raw mode, so that a line feed
// reaches tmux as a line feed.
struct TmuxPane {
    std::string directory;
    // Stays empty when no directory could be made; the destructor then sends no kill-server.
    std::string socket;
    std::string socketPath;
    // Stays -1 until the pane's cat has the FIFO open, which is what ready() tests.
    int fifo = -1;
    int rows = 0;
    int columns = 0;

    // A failed step returns early or leaves the descriptor at -1 and throws nothing, so the caller
    // has to ask ready(). The destructor still runs and cleans up according to which strings were
    // filled in.
    TmuxPane(int paneRows, int paneColumns, const std::string& term) : rows(paneRows), columns(paneColumns) {
        std::string pattern = (std::getenv("TMPDIR") != nullptr ? std::string(std::getenv("TMPDIR")) : "/tmp") +
                              "/rtk-render-XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern has to be writable and holds the
        // directory's real name afterwards.
        if (mkdtemp(pattern.data()) == nullptr) return;
        directory = pattern;
        static int panes = 0;
        // The process id keeps apart test programs running at once, and the counter keeps apart
        // the panes of one program.
        socket = "rtk-render-" + std::to_string(getpid()) + "-" + std::to_string(++panes);
        const std::string fifoPath = directory + "/screen";
        if (mkfifo(fifoPath.c_str(), 0600) != 0) return;
        // The backslashes keep the shell from ending the command at each semicolon, so tmux gets
        // the whole chain in one call. The options come before new-session because a status line
        // would take a row from the pane.
        tmux("start-server \\; set -s exit-empty off \\; set -s escape-time 0 \\; set -g status off \\; "
             "set -g default-terminal " + term + " \\; new-session -d -x " + std::to_string(columns) + " -y " +
             std::to_string(rows) + " 'stty raw -echo; exec cat " + fifoPath + "'");
        // The reader opens the FIFO once its pane runs; wait for it a few seconds at most.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A nonblocking open for writing fails while nobody reads the FIFO, hence the retries. A
        // blocking open would hang for good if the pane never came up.
        while (fifo < 0 && std::chrono::steady_clock::now() < deadline) {
            fifo = open(fifoPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fifo < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // With O_NONBLOCK still set, a full pipe would make write() fail with EAGAIN and look like
        // a lost pane.
        if (fifo >= 0) fcntl(fifo, F_SETFL, 0);  // blocking writes from here on
        socketPath = tmux("display -p '#{socket_path}'");
        if (!socketPath.empty() && socketPath.back() == '\n') socketPath.pop_back();
    }

    // Closing the write end first gives cat its end of file, then the server goes, then the files.
    // The FIFO is unlinked before rmdir, which removes only an empty directory.
    ~TmuxPane() {
        if (fifo >= 0) close(fifo);
        if (!socket.empty()) tmux("kill-server");
        if (!socketPath.empty()) unlink(socketPath.c_str());  // the server leaves it behind
        if (!directory.empty()) {
            unlink((directory + "/screen").c_str());
            rmdir(directory.c_str());
        }
    }
    // A copy would close the same descriptor and kill the same server a second time.
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // Every call names this pane's own server with -L. Unsetting TMUX detaches the call from a
    // session the tests may be running in, -f /dev/null leaves out the user's settings, and the
    // UTF-8 locale lets captures come back with their non-ASCII glyphs.
    std::string tmux(const std::string& arguments) const {
        return runCommand("env -u TMUX LANG=C.UTF-8 LC_ALL=C.UTF-8 tmux -L " + socket + " -f /dev/null " + arguments);
    }

    bool ready() const { return fifo >= 0; }

    // Writes until all bytes are out, since one call may take only part of them, and retries after
    // a signal. A vanished reader gives false only because the test ignores SIGPIPE; otherwise the
    // signal would end the process.
    bool write(const std::string& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::write(fifo, bytes.data() + done, bytes.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            done += static_cast<std::size_t>(written);
        }
        return true;
    }

    // Both vectors use the index row * columns + column, counted from 0, and the cursor is 0-based
    // as tmux reports it. The rest counts only while error is empty.
    struct Capture {
        std::vector<ShownCell> cells;  // rows x columns
        std::vector<bool> cleared;     // past the end of the line's content: blank, background unknown
        int cursorX = -1;
        int cursorY = -1;
        bool cursorShown = false;
        std::string error;
    };

    // What the pane shows once every byte before the title `mark` has been taken in.
    Capture capture(const std::string& mark) const {
        Capture result;
        // tmux reads the FIFO in its own time, so this polls until the title has become the mark.
        // The attempts are limited so that a stuck pane ends in an error instead of a hang.
        for (int attempt = 0; attempt < 2000; ++attempt) {
            const std::string output =
                tmux("display -p '#{pane_title}|#{cursor_x}|#{cursor_y}|#{cursor_flag}' \\; capture-pane -p -e -N");
            const std::size_t lineEnd = output.find('\n');
            if (lineEnd == std::string::npos) {
                result.error = "no answer from tmux";
                return result;
            }
            const std::string status = output.substr(0, lineEnd);
            // The bar makes this compare the whole title: waiting for rtk1 does not accept rtk10.
            if (status.rfind(mark + "|", 0) != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            int x = -1;
            int y = -1;
            int shown = 0;
            // Skips the title and its bar: for mark rtk7 and status rtk7|0|4|1, scanning starts at
            // 0|4|1.
            if (std::sscanf(status.c_str() + mark.size() + 1, "%d|%d|%d", &x, &y, &shown) != 3) {
                result.error = "unreadable status " + status;
                return result;
            }
            result.cursorX = x;
            result.cursorY = y;
            result.cursorShown = shown != 0;
            parseCells(output.substr(lineEnd + 1), result);
            return result;
        }
        result.error = "tmux never showed " + mark;
        return result;
    }

    // Applies one SGR sequence to the pen, parameter by parameter from left to right, so a 0 in
    // the middle wipes what came before it. An empty list is a reset, as ESC [ m is.
    static void applySgr(const std::vector<int>& parameters, ShownCell& pen, std::string& error) {
        if (parameters.empty()) {
            pen = ShownCell{};
            return;
        }
        for (std::size_t k = 0; k < parameters.size(); ++k) {
            const int p = parameters[k];
            if (p == 0) {
                pen = ShownCell{};
            } else if (p >= 30 && p <= 37) {
                // ANSI numbers the colours in another order than the model, so the table
                // translates: 31 looks up entry 1. The bright codes below do the same and add 8.
                pen.foreground = rendertest::pcFromAnsi[static_cast<std::size_t>(p - 30)];
            } else if (p >= 90 && p <= 97) {
                pen.foreground = 8 + rendertest::pcFromAnsi[static_cast<std::size_t>(p - 90)];
            } else if (p >= 40 && p <= 47) {
                pen.background = rendertest::pcFromAnsi[static_cast<std::size_t>(p - 40)];
            } else if (p >= 100 && p <= 107) {
                pen.background = 8 + rendertest::pcFromAnsi[static_cast<std::size_t>(p - 100)];
            } else if (p == 39) {
                pen.foreground = -1;
            } else if (p == 49) {
                pen.background = -1;
            } else if (p == 5) {
                pen.blink = true;
            } else if (p == 25) {
                pen.blink = false;
            } else if ((p == 38 || p == 48) && k + 2 < parameters.size() && parameters[k + 1] == 5) {
                const int colour = parameters[k + 2];
                (p == 38 ? pen.foreground : pen.background) = colour < 8 ? colour : 100 + colour;
                // Steps over the 5 and the colour number; otherwise the 5 would be taken for blink
                // on the next rounds.
                k += 2;
            } else {
                // An attribute the pen cannot hold makes the comparison fail instead of passing
                // unnoticed.
                error = "capture has SGR " + std::to_string(p);
            }
        }
    }

    // Walks the captured text once, with the pen carried from cell to cell. Every cell starts out
    // as cleared and loses that when a character lands on it, so whatever the capture leaves out
    // stays marked.
    void parseCells(const std::string& text, Capture& result) const {
        result.cells.assign(static_cast<std::size_t>(rows * columns), ShownCell{});
        result.cleared.assign(static_cast<std::size_t>(rows * columns), true);
        ShownCell pen;
        int row = 0;
        int column = 0;
        std::size_t i = 0;
        while (i < text.size() && row < rows) {
            const auto byte = static_cast<unsigned char>(text[i]);
            // The pen is kept here: colours stay in force across line ends until another SGR
            // changes them.
            if (byte == '\n') {
                ++row;
                column = 0;
                ++i;
                continue;
            }
            if (byte == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
                i += 2;
                std::vector<int> parameters;
                int current = -1;
                while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == ';')) {
                    if (text[i] == ';') {
                        // A parameter left out before a semicolon counts as 0.
                        parameters.push_back(current < 0 ? 0 : current);
                        current = -1;
                    } else {
                        current = (current < 0 ? 0 : current * 10) + (text[i] - '0');
                    }
                    ++i;
                }
                if (current >= 0) parameters.push_back(current);
                if (i < text.size() && text[i] == 'm') {
                    applySgr(parameters, pen, result.error);
                } else {
                    result.error = "capture has an unexpected sequence";
                }
                ++i;
                continue;
            }
            int length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            // Keeps the payload bits of the lead byte; the loop adds six bits per following byte.
            // For E2 96 88 the mask is 0x7F >> 3 = 0x0F, giving 2, then 0x96, then 0x2588.
            char32_t point = static_cast<char32_t>(length == 1 ? byte : byte & (0x7F >> length));
            for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k) {
                point = (point << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
            }
            i += static_cast<std::size_t>(length);
            // Checked after i has moved past the character, so that continue cannot loop on it.
            if (column >= columns) {
                result.error = "row " + std::to_string(row + 1) + " holds more than its columns";
                continue;
            }
            ShownCell cell = pen;
            cell.glyph = point;
            const auto at = static_cast<std::size_t>(row * columns + column);
            result.cells[at] = cell;
            result.cleared[at] = false;
            ++column;
        }
    }
};

// Returns an empty string when pane and model agree, otherwise the differences as text. A failed
// capture returns its error alone, since its cells may not even be filled.
std::string comparePane(const TmuxPane::Capture& capture, int rows, int columns, const TextScreen& model,
                        const RenderOptions& options) {
    if (!capture.error.empty()) return capture.error + "\n";
    // A cell past the end of its row's content was erased and never written: it can only
    // stand for a blank on black.
    std::string report = rendertest::compareWithModel(
        [&](int r, int c) {
            // The model counts from 1 and the capture from 0: row 2, column 3 of 80 columns is
            // index 82.
            const auto at = static_cast<std::size_t>((r - 1) * columns + (c - 1));
            ShownCell cell = capture.cells[at];
            if (capture.cleared[at]) cell = ShownCell{U' ', -1, 0, false};
            return cell;
        },
        rows, columns, model, options);
    const rendertest::MarkPlace mark = rendertest::expectedMark(model, rows, columns);
    // Row 0 from expectedMark stands for a hidden mark.
    if (mark.row == 0) {
        if (capture.cursorShown) report += "mark shown, should be hidden\n";
    } else if (!capture.cursorShown || capture.cursorY + 1 != mark.row || capture.cursorX + 1 != mark.column) {
        report += "mark at " + std::to_string(capture.cursorY + 1) + "," + std::to_string(capture.cursorX + 1) +
                  (capture.cursorShown ? "" : " hidden") + ", should be shown at " + std::to_string(mark.row) + "," +
                  std::to_string(mark.column) + "\n";
    }
    return report;
}

struct PaneCase {
    int rows;
    int columns;
    const char* term;
    bool utf8;
    int operations;
    unsigned seed;
};

class RenderTmuxTest : public ::testing::TestWithParam<PaneCase> {
protected:
    // Runs before the test body, where a missing tmux would show up only as a pane that did not
    // start.
    void SetUp() override { requireCommand("tmux", "tmux"); }
};

void PrintTo(const PaneCase& pane, std::ostream* out) {
    *out << pane.rows << "x" << pane.columns << " TERM=" << pane.term << (pane.utf8 ? " UTF-8" : " ASCII");
}

// One view lives through the whole run, so each step's bytes build on what earlier steps left in
// the pane.
TEST_P(RenderTmuxTest, PaneShowsTheModelAfterEveryOperation) {
    std::signal(SIGPIPE, SIG_IGN);
    const PaneCase& pane = GetParam();
    TmuxPane tmux(pane.rows, pane.columns, pane.term);
    ASSERT_TRUE(tmux.ready()) << "the tmux pane did not start";
    ASSERT_EQ(tmux.tmux("display -p '#{pane_width}x#{pane_height}'"),
              std::to_string(pane.columns) + "x" + std::to_string(pane.rows) + "\n");

    RenderOptions options;
    options.utf8 = pane.utf8;
    TextScreen model;
    TerminalView view = makeTerminalView(pane.rows, pane.columns);
    rendertest::RandomOperations operations(pane.seed);
    // The program starts by clearing; before that nothing is drawn.
    clearScreen(model);
    std::string history = "clearScreen ";
    int checks = 0;
    // Step 0 draws just the cleared screen; the random operations start with step 1.
    for (int step = 0; step <= pane.operations; ++step) {
        if (step > 0) {
            history += operations.apply(model) + " ";
            if (history.size() > 800) history.erase(0, history.size() - 800);
        }
        std::string bytes = renderScreen(view, model, options);
        // Takes off the bells this render sent, so that the next one does not send them again.
        model.bellsPending -= view.bellsSent;
        // Captures are slow, so later steps are checked one in ten. The unchecked bytes are still
        // written, and damage that lasts shows at the next check. With 1000 operations that makes
        // 300 + 71 = 371 checks.
        const bool check = step < 300 || step % 10 == 0 || step == pane.operations;
        const std::string mark = "rtk" + std::to_string(step);
        if (check) bytes += "\x1b]2;" + mark + "\x1b\\";  // the pane's title: all before it is in
        ASSERT_TRUE(tmux.write(bytes)) << "the pane went away at step " << step;
        if (!check) continue;
        ++checks;
        const std::string report = comparePane(tmux.capture(mark), pane.rows, pane.columns, model, options);
        ASSERT_EQ(report, "") << "after step " << step << ": ..." << history;
    }
    EXPECT_GT(checks, 300);
}

INSTANTIATE_TEST_SUITE_P(Panes, RenderTmuxTest,
                         ::testing::Values(PaneCase{25, 80, "tmux-256color", true, 4000, 1},
                                           PaneCase{25, 80, "screen", true, 2000, 2},
                                           PaneCase{25, 80, "screen", false, 1000, 3},
                                           PaneCase{24, 80, "tmux-256color", true, 1000, 4},
                                           PaneCase{20, 60, "screen", true, 1000, 5},
                                           PaneCase{30, 100, "tmux-256color", true, 1000, 6}),
                         [](const ::testing::TestParamInfo<PaneCase>& param) {
                             const PaneCase& pane = param.param;
                             std::string name = std::to_string(pane.rows) + "x" + std::to_string(pane.columns) + "_" +
                                                pane.term + (pane.utf8 ? "" : "_ascii");
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and they must differ: the two 25x80 screen cases are told
                             // apart by _ascii.
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
