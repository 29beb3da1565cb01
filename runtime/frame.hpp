#pragma once
#include <array>

#include "stops/messages.hpp"
#include "stops/stops.hpp"

// Frame state for the whole run.
struct FrameState {
    MessageNumber currentError = 0;  // the failure being reported; 0 while the program runs
    std::array<char, 8> moduleName{'R', 'T', 'L', 'K', 'N', ' ', ' ', ' '};
};

extern FrameState frame;

// The process entry: prepares the terminal and the keyboard, runs the dice program and
// ends the process by whichever way out the program took. Returns the exit status.
int startUp();

// Exit statuses. A failure must not look like success to the shell, so a fatal report, a
// start-up failure and a lost terminal end with 1; the user's own ways out (the end, the
// break) with 0. A command line the program does not take ends with 2, as usage errors do.
constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr int exitUsageError = 2;

// The end sequence shared by every way out: writes what belongs to the stop, waits for a
// key where the user can see the report, erases what the program must not leave behind
// on the screen. Returns the exit status. The terminal modes are put back by the caller,
// except after a standard input that could not be read: its one line on standard error
// comes after them, and the status is 1. A lost terminal writes one line on standard
// error (unless that is the terminal) and ends with status 1; met during another way
// out's sequence, it raises lostTerminalStop from there, for the caller to end the run
// with that stop instead.
int endRun(const ProgramStop& stop);
