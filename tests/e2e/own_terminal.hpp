#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A program on a pseudo-terminal of the test's own, run the way an interactive shell runs a
// job: a session leader stands for the shell, and the program is a foreground job of its
// own process group, so that a stop stops it. Unlike a tmux pane, nothing reads what the
// program writes unless the test does: left unread, the terminal stalls once its buffers
// are full, as behind a hung emulator or a frozen link.

struct OwnTerminal {
    int master = -1;
    int slave = -1;       // kept open by the test, to read the modes after the program
    int leaderPid = -1;   // the stand-in shell; it ends with the job's status
    int jobPid = -1;      // the program
    int errorsFd = -1;    // the program's standard error, a pipe
    int reportFd = -1;    // the stand-in shell's report of the program's end
    std::string modesBefore;  // modesNow before the program started
};

struct JobEnd {
    bool exited = false;  // by exit rather than by a signal
    int status = -1;      // exit status when exited
    int signal = 0;       // the ending signal otherwise
};

// Opens an 80 x 25 pseudo-terminal in its initial (cooked) modes and starts argv[0] (a path)
// on it with exactly the environment given, standard input and output the terminal.
// False, with a reason in `failure`, when any step fails.
bool startOnOwnTerminal(OwnTerminal& run, const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        std::string& failure);

// Waits up to `timeout` for the program to end.
std::optional<JobEnd> waitForJobEnd(OwnTerminal& run, std::chrono::milliseconds timeout);

// Kills what is left of the run and closes its descriptors. Safe to call more than once.
void stopOwnTerminal(OwnTerminal& run);

// The terminal's modes now, read through the test's own descriptor, in the form of
// `stty -g`: every flag word and control character, so equal texts mean equal modes.
std::string modesNow(const OwnTerminal& run);

// What the program has written to the terminal within `wait` (read from the master, so
// reading frees room), and what it wrote to standard error so far.
std::string readTerminalOutput(OwnTerminal& run, std::chrono::milliseconds wait);
std::string readErrors(OwnTerminal& run);

// Sends `signal` to the program every `interval` until it sits blocked in a write for a
// while, or the time runs out. Every signal that wants a repaint fills the terminal further.
bool stallTerminal(const OwnTerminal& run, int signal, std::chrono::milliseconds interval,
                   std::chrono::milliseconds timeout);

// Whether the process is blocked in a write to a terminal that takes no more, seen twice
// some way apart.
bool blockedInWrite(int pid);
