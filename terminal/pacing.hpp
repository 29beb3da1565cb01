#pragma once

// How both edges idle. Nothing is shown and nothing is read between two idle passes, so
// nothing can tell a run of them from one longer sleep: the time a pass asks for is owed,
// and the edge pays what is owed in one sleep before anything could tell: on a terminal
// before its next write, read or restore, since every write shows at once; in the browser,
// which shows nothing until the program gives it back the thread and cannot sleep for a
// pass of a millisecond or two, once a frame's worth is owed. Whatever the sleep took counts as paid,
// and so does any other time the browser held the thread. Drawing goes on meanwhile, so a
// tumble lasts its drawing plus its passes on both. Pure arithmetic: the edges sleep.

constexpr double framePeriodMs = 1000.0 / 60.0;

// The least that each edge sleeps for once something is owed.
constexpr double terminalLeastSleepMs = 0;
constexpr double browserLeastSleepMs = framePeriodMs;

struct IdlePacing {
    double owedMs = 0;  // idle time asked for and not yet slept; below 0 when overpaid
};

// An idle pass of lengthMs.
void oweIdleMs(IdlePacing& pacing, double lengthMs);

// What to sleep now, in one sleep: all that is owed once it comes to leastMs (one of the
// two above), otherwise 0. Nothing while an earlier sleep is still overpaid.
double idleDueMs(const IdlePacing& pacing, double leastMs);

// The sleep, or whatever else held the program, took elapsedMs.
void idleTookMs(IdlePacing& pacing, double elapsedMs);
