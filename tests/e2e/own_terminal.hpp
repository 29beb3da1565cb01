#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A program on a pseudo-terminal (80 x 25) of the test's own, for what a tmux pane cannot
// show. The test holds the master side: it reads what the program draws, types at it, and
// hangs the terminal up by closing it. Unlike a tmux pane, nothing reads what the program
// writes unless the test does: left unread, the terminal stalls once its buffers are full,
// as behind a hung emulator or a frozen link. Standard error is a pipe the test reads.

struct OwnTerminalOptions {
    std::vector<std::string> argv;  // argv[0] is a path
    std::vector<std::string> env;   // exactly the program's environment
    // Run as an interactive shell runs a job: a stand-in shell leads the session, and the
    // program is a foreground job of its own process group, so that a stop stops it.
    // Otherwise the program leads the session itself, so that the hang-up's SIGHUP is its own.
    bool foregroundJob = true;
    bool ignoreHangUp = false;  // started as under nohup: SIGHUP ignored
    // With foregroundJob: the job starts in the background, as after `&`. The stand-in shell
    // keeps the foreground meanwhile, with its line editor's modes on the terminal (shellModes)
    // and reading what is typed there, until the test tells it fg (tellShell).
    bool startInBackground = false;
    bool ignoreTerminalStops = false;  // SIGTTIN and SIGTTOU ignored, as `trap "" TTIN TTOU` leaves them
    // Standard input a pipe whose writer, the test, writes these bytes and then nothing more,
    // holding it open; otherwise standard input is the terminal.
    std::optional<std::string> pipedInput;
};

struct OwnTerminal {
    int master = -1;
    int slave = -1;        // kept open by the test, to read the modes after the program
    int leaderPid = -1;    // the test's child: the stand-in shell, or the program leading the session
    int programPid = -1;   // the program
    int errorsFd = -1;     // the program's standard error, a pipe
    int reportFd = -1;     // the stand-in shell's report of the program's end
    int inputWriter = -1;  // the writing end of a piped standard input
    int shellCommands = -1;   // the test's end of the stand-in shell's commands
    std::string modesBefore;  // modesNow before the program started
    std::string shellModes;   // modesNow while the stand-in shell holds the terminal
    std::string output;       // everything read from the master so far
};

struct ProgramEnd {
    bool exited = false;  // by exit rather than by a signal
    int status = -1;      // exit status when exited
    int signal = 0;       // the ending signal otherwise
};

// The environment the program meets in these runs: a fixed clock, a UTF-8 locale, TERM as
// given (unset when null), and the sanitizers' settings of ctest.
std::vector<std::string> ownTerminalEnvironment(const char* term = "xterm-256color");

// Opens the pseudo-terminal in its initial (cooked) modes and starts the program on it,
// standard output the terminal. False, with a reason in `failure`, when any step fails.
bool startOnOwnTerminal(OwnTerminal& run, const OwnTerminalOptions& options, std::string& failure);

// Waits up to `timeout` for the program to end.
std::optional<ProgramEnd> waitForProgramEnd(OwnTerminal& run, std::chrono::milliseconds timeout);

// What an interactive shell does with its job, done by the stand-in shell; tellShell returns
// once it is done, false when the shell did not answer in time. fg gives the job the
// terminal in the modes the shell found it in and continues it; bg continues it in the
// background; takeTerminal gives the terminal back to the shell, in its line editor's modes,
// as a shell does once its job has stopped.
enum class ShellCommand : char { foreground = 'f', background = 'b', takeTerminal = 't' };
bool tellShell(const OwnTerminal& run, ShellCommand command);

// Kills what is left of the run and closes its descriptors. Safe to call more than once.
void stopOwnTerminal(OwnTerminal& run);

// The terminal's modes now, read through the test's own descriptor, in the form of
// `stty -g`: every flag word and control character, so equal texts mean equal modes.
std::string modesNow(const OwnTerminal& run);

// Reads the program's output (reading frees room on the terminal) until text appears at or
// after from; the position just after it, or std::string_view::npos at the time limit.
std::size_t waitForOutput(OwnTerminal& run, std::string_view text, std::size_t from,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

// Reads what the program writes until it has written nothing for quietFor.
void drainOutput(OwnTerminal& run, std::chrono::milliseconds quietFor);

// What the program wrote to standard error so far.
std::string readErrors(OwnTerminal& run);

void typeAt(const OwnTerminal& run, std::string_view bytes);

// Closes the master: the terminal hangs up.
void hangUp(OwnTerminal& run);

// Sends `signal` to the program every `interval` until it sits blocked in a write for a
// while, or the time runs out. Every signal that wants a repaint fills the terminal further.
bool stallTerminal(const OwnTerminal& run, int signal, std::chrono::milliseconds interval,
                   std::chrono::milliseconds timeout);

// Whether the process is blocked in a write to a terminal that takes no more, seen twice
// some way apart.
bool blockedInWrite(int pid);
