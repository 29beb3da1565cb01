#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pane_capture.hpp"

// One run of the program in a real terminal: a private tmux server of its own, one 80 x 25
// pane, and a wrapper shell in it that records the terminal modes before and after the
// program and the program's exit status, in files of a private directory.

struct RunOptions {
    std::string program;         // path of the executable
    std::string clock;           // the fixed time of day, HH:MM:SS.CC
    std::string inputPrefix;     // shell text put before the program, such as "printf 2 |"
    std::string outputRedirect;  // shell redirection of standard output, such as "> out.txt"
    std::vector<std::string> arguments;  // given to the program after its name
    std::string launcher;        // path of a program that runs the program given it, or empty
    bool ignoreHangUp = false;   // the wrapper and the program start with SIGHUP ignored, as under nohup
};

struct TmuxRun {
    std::string socketName;
    std::filesystem::path socketPath;  // tmux leaves the socket file behind when it is killed
    std::filesystem::path directory;
    int serverPid = -1;
    bool serverStarted = false;
};

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds screenTimeout{20000};

// Starts the server and the wrapper with the program in it. False, with a reason in
// `failure`, when the pane could not be made as asked.
bool startRun(TmuxRun& run, const RunOptions& options, std::string& failure);

// Kills the server (and so the pane and the program, by SIGHUP) and removes the directory.
// Safe to call more than once and after a failed start.
void stopRun(TmuxRun& run);

PaneCapture capturePane(const TmuxRun& run);

// tmux key names (Home, IC, BSpace, F1, Escape, C-c, Enter) or, with `literal`, text.
void sendKeys(const TmuxRun& run, const std::vector<std::string>& keys);
void sendText(const TmuxRun& run, const std::string& text);

// Pastes text into the pane as a terminal pastes it: all at once, line feeds as Enter. Any
// length: a paste of megabytes goes to the pane as fast as what runs there reads it.
void pasteText(const TmuxRun& run, const std::string& text);

// Waits until the pane's terminal has held no input unread for quietFor: what was typed or
// pasted has all been read by what runs there.
bool waitUntilInputRead(const TmuxRun& run, std::chrono::milliseconds quietFor, std::chrono::milliseconds timeout);

// Makes the pane `columns` x `rows`; the program in it gets SIGWINCH.
void resizePane(const TmuxRun& run, int columns, int rows);

// Kills the pane, as when a terminal window is closed: its terminal goes away under what
// runs in it, and the server, left without a pane, ends.
void killPane(const TmuxRun& run);

// Waits until a key typed now reaches the program as a key, Ctrl+C included, on a terminal
// of the pane's size: the pane's terminal is in the modes of a program that reads it key by
// key (no line editing, no signals from keys), and has the pane's size, which tmux passes on
// to it only a while later when one resize closely follows another.
bool waitUntilKeyByKey(const TmuxRun& run, std::chrono::milliseconds timeout);

// A tmux format expanded for the pane, such as "#{cursor_flag}".
std::string paneFormat(const TmuxRun& run, const std::string& format);

// Polls the pane until `ready` gives no complaint (an empty string) or the time runs out.
// Returns the last complaint: empty on success.
std::string waitForPane(const TmuxRun& run, const std::function<std::string(const PaneCapture&)>& ready,
                        std::chrono::milliseconds timeout = screenTimeout);

// The wrapper's record of the program's exit status ("143" for SIGTERM), once it exists.
// After the pane was killed under a program that ignores SIGHUP, the wrapper still records
// it, and then ends.
std::optional<int> waitForExitStatus(const TmuxRun& run, std::chrono::milliseconds timeout);
std::optional<int> exitStatusNow(const TmuxRun& run);

// The program's process id, once the wrapper has written it.
std::optional<int> waitForProgramPid(const TmuxRun& run, std::chrono::milliseconds timeout);

// Waits until the process sits blocked waiting for input (a read, poll or select), seen
// twice in a row: the only way to know from outside that a key sent now reaches a wait
// that has already begun.
bool waitUntilWaitingForInput(int pid, std::chrono::milliseconds timeout);

// A file of the run's directory; empty when missing.
std::string readRunFile(const TmuxRun& run, const std::string& name);
