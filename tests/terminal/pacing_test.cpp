// The browser edition's idle pacing, as plain arithmetic: the idle passes of a tumble add up
// to the sleeps it gives the browser, no oftener than once a frame, and a browser that ran a
// sleep late (a tab in the background) is not caught up on by running without pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "terminal/pacing.hpp"

namespace {

constexpr double passMs = 1.5;
constexpr int averageRollPasses = 835;

struct PassesRun {
    int sleeps = 0;
    double askedMs = 0;      // what the sleeps asked for
    double sleptMs = 0;      // what the browser took for them
    double shortestMs = 1e9; // the shortest sleep asked for
    int longestStretch = 0;  // passes in a row without a sleep
};

// Runs `passes` idle passes; the browser takes took(asked) for each sleep asked of it.
PassesRun runPasses(IdlePacing& pacing, int passes, const std::function<double(double)>& took) {
    PassesRun run;
    int stretch = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const double dueMs = idleDueMs(pacing, passMs);
        if (dueMs == 0) {
            run.longestStretch = std::max(run.longestStretch, ++stretch);
            continue;
        }
        stretch = 0;
        ++run.sleeps;
        run.askedMs += dueMs;
        run.shortestMs = std::min(run.shortestMs, dueMs);
        const double tookMs = took(dueMs);
        run.sleptMs += tookMs;
        browserTookMs(pacing, tookMs);
    }
    return run;
}

TEST(IdlePacing, PassesAddUpToSleepsOfAtLeastAFrame) {
    IdlePacing pacing;
    const PassesRun run = runPasses(pacing, averageRollPasses, [](double asked) { return asked; });
    const double idleMs = averageRollPasses * passMs;
    // All of it is slept but what is still owed at the end, less than a frame.
    EXPECT_NEAR(run.sleptMs, idleMs, framePeriodMs);
    EXPECT_LT(pacing.owedMs, framePeriodMs);
    EXPECT_GE(run.shortestMs, framePeriodMs);
    EXPECT_LE(run.sleeps, static_cast<int>(idleMs / framePeriodMs));
    EXPECT_GT(run.sleeps, 0);
}

TEST(IdlePacing, ALateSleepShortensTheNextOnes) {
    IdlePacing pacing;
    // Each sleep takes a fifth longer than asked: the passes after it owe less, and the
    // browser's total stays that of the passes.
    const PassesRun run = runPasses(pacing, averageRollPasses, [](double asked) { return asked * 1.2; });
    EXPECT_NEAR(run.sleptMs, averageRollPasses * passMs, 2 * framePeriodMs);
    EXPECT_LT(run.askedMs, run.sleptMs);
}

TEST(IdlePacing, ABackgroundTabIsNotCaughtUpOnWithoutPause) {
    IdlePacing pacing;
    // Every sleep takes a second, as timers do in a background tab: however much that
    // overpays, the passes still sleep again within two frames' worth.
    const PassesRun run = runPasses(pacing, 2000, [](double) { return 1000.0; });
    EXPECT_LE(run.longestStretch, static_cast<int>(std::ceil(2 * framePeriodMs / passMs)));
}

TEST(IdlePacing, TimeTheBrowserTookForOtherReasonsCountsAsSlept) {
    IdlePacing pacing;
    EXPECT_EQ(idleDueMs(pacing, 10), 0);
    browserTookMs(pacing, 8);  // a yield to show a long stretch of drawing
    EXPECT_EQ(idleDueMs(pacing, 10), 0) << "12 ms owed, less than a frame";
    EXPECT_DOUBLE_EQ(idleDueMs(pacing, 5), 17);
}

}  // namespace
