#include "terminal/pacing.hpp"

#include <algorithm>

void oweIdleMs(IdlePacing& pacing, double lengthMs) { pacing.owedMs += lengthMs; }

double idleDueMs(const IdlePacing& pacing, double leastMs) {
    return pacing.owedMs > 0 && pacing.owedMs >= leastMs ? pacing.owedMs : 0;
}

void idleTookMs(IdlePacing& pacing, double elapsedMs) {
    // A sleep that ran late (the timer's slack, a loaded machine) is made up by the passes
    // after it, so that each draw comes when the passes before it say. A background tab runs
    // its timers late by a second or more, and a stopped program wakes any time later: what
    // that overpaid is not carried on beyond a frame, or the program would catch up by
    // running without a pause and keep the processor busy for nobody.
    pacing.owedMs = std::max(pacing.owedMs - elapsedMs, -framePeriodMs);
}
