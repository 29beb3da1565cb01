#pragma once

// How the browser edition idles. A page cannot sleep for the 1.5 ms of an idle pass, and
// the browser shows nothing of what was drawn until the program gives it back the thread.
// So the idle time the program asks for is owed, and paid in one sleep once it comes to a
// frame's worth; any time the browser holds the thread counts as paid. Drawing goes on
// meanwhile, so a tumble lasts what it lasts on a terminal: its drawing plus its passes.
// Pure arithmetic: the web terminal edge does the sleeping.

constexpr double framePeriodMs = 1000.0 / 60.0;

struct IdlePacing {
    double owedMs = 0;  // idle time asked for and not yet given to the browser; below 0 when overpaid
};

// Adds an idle pass of lengthMs. Gives the time to sleep now, or 0 while less than a frame
// is owed.
double idleDueMs(IdlePacing& pacing, double lengthMs);

// The browser held the thread for elapsedMs (a sleep, a wait for keys, a yield to draw).
void browserTookMs(IdlePacing& pacing, double elapsedMs);
