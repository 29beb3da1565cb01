#include "terminal/pacing.hpp"

#include <algorithm>

double idleDueMs(IdlePacing& pacing, double lengthMs) {
    pacing.owedMs += lengthMs;
    return pacing.owedMs >= framePeriodMs ? pacing.owedMs : 0;
}

void browserTookMs(IdlePacing& pacing, double elapsedMs) {
    // A background tab runs its timers late, by a second or more. What that overpaid is not
    // carried on, or the program would catch up by running without a pause and keep the
    // processor busy for nobody.
    pacing.owedMs = std::max(pacing.owedMs - elapsedMs, -framePeriodMs);
}
