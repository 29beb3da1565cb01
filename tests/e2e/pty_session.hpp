#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// One run of the program on a pseudo-terminal of the test's own, for what a tmux pane cannot
// show: the moment the terminal goes away. The test holds the master side: it reads what the
// program draws, types at it, and hangs the terminal up by closing the master. The program is
// the leader of a session of its own, with the pseudo-terminal (80 x 25) as its controlling
// terminal, and its standard error goes to a pipe the test reads.

struct PtyRunOptions {
    std::string program;
    std::string clock;          // the fixed time of day, HH:MM:SS.CC
    bool ignoreHangUp = true;   // started as under nohup: SIGHUP ignored
    // Standard input a pipe whose writer, the test, writes these bytes and then nothing more,
    // holding it open; otherwise standard input is the terminal.
    bool inputFromPipe = false;
    std::string pipedInput;
};

struct PtyRun {
    int master = -1;
    int pid = -1;
    int inputWriter = -1;
    int errorReader = -1;
    std::string output;  // everything read from the master so far
    std::chrono::steady_clock::time_point hungUpAt{};
};

struct PtyEnd {
    bool ended = false;   // false: still running at the time limit, and killed
    bool exited = false;  // ended by exit (status valid) rather than by a signal
    int status = -1;
    int signal = 0;
    std::chrono::milliseconds afterHangUp{0};
    std::string errors;   // standard error, whole
};

// False, with a reason in failure, when the run could not be set up.
bool startPtyRun(PtyRun& run, const PtyRunOptions& options, std::string& failure);

// Reads the program's output until text appears at or after from; the position just after
// it, or std::string_view::npos at the time limit.
std::size_t waitForOutput(PtyRun& run, std::string_view text, std::size_t from,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

// Reads what the program writes until it has written nothing for quietFor.
void drainOutput(PtyRun& run, std::chrono::milliseconds quietFor);

void typeAt(const PtyRun& run, std::string_view bytes);

// Closes the master: the terminal hangs up, and the time of that is kept.
void hangUp(PtyRun& run);

// Waits for the program to end, killing it at the time limit.
PtyEnd waitForEnd(PtyRun& run, std::chrono::milliseconds timeout);

// Kills the program if it still runs and closes everything. Safe to call more than once.
void stopPtyRun(PtyRun& run);
