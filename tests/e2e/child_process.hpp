#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Running another program from a test (the tmux client, nm, and the dice program itself
// with no terminal at all), and what /proc tells of a running one.

struct ChildRequest {
    std::vector<std::string> argv;                  // argv[0] is a path or a name found on PATH
    std::optional<std::vector<std::string>> env;    // NAME=value entries; the test's own when absent
    std::string input;                              // written to standard input through a pipe, then closed
    std::string outputPath;                         // standard output this file instead of a pipe, when given
    std::string errorPath;                          // standard error likewise
    bool newSession = false;                        // setsid: no controlling terminal, so /dev/tty cannot open
    std::chrono::milliseconds timeLimit{10000};
};

struct ChildResult {
    bool started = false;
    bool timedOut = false;     // killed at the time limit
    bool exited = false;       // ended by exit (status valid) rather than a signal
    int status = -1;           // exit status when exited
    int signal = 0;            // the ending signal otherwise
    std::string output;        // standard output
    std::string errors;        // standard error
};

// Runs one child to its end or its time limit. Safe to call from several threads at once.
ChildResult runChild(const ChildRequest& request);

// The test process's environment without the entries whose names are listed.
std::vector<std::string> environmentWithout(const std::vector<std::string>& names);

// The strings as exec takes them, ended by a null pointer; valid while the strings live.
std::vector<char*> pointersTo(std::vector<std::string>& strings);

// From /proc/<pid>/syscall where the numbers are known (x86-64): the system call the
// process is blocked in, or -1 while it runs; nothing where the system does not say.
std::optional<long> systemCallNow(int pid);

// The process's state letter from /proc (S sleeping, T stopped, ...); '?' when gone.
char processState(int pid);

// The processor time the process has used so far, user and system, in clock ticks
// (sysconf(_SC_CLK_TCK) a second), from /proc; nothing when it is gone.
std::optional<long> cpuTicks(int pid);
