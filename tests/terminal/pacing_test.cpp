// The idle pacing of both edges, as plain arithmetic on a clock that only sleeps move: the
// idle passes of a tumble add up to the sleeps an edge makes (on a terminal one before each
// draw, in the browser none shorter than a frame), each bar is drawn when the passes before
// it say however late the sleeps run, and a sleep that ran very late (a background tab, a
// stopped program) is not caught up on by running without pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "terminal/pacing.hpp"

namespace {

constexpr double passMs = 1.5;  // exact in binary, so that its sums compare exactly
constexpr int averageRollBars = 167;

// How an edge pays: the browser asks after every pass whether a sleep is due, the terminal
// only before it draws.
struct EdgeRule {
    const char* name;
    double leastMs;
    bool asksEveryPass;
};
constexpr EdgeRule terminalRule{"terminal", terminalLeastSleepMs, false};
constexpr EdgeRule browserRule{"browser", browserLeastSleepMs, true};

// The passes before each bar: 0 to 10 as a roll's pauses are, some 5 on average.
std::vector<int> rollPauses(int bars = averageRollBars) {
    std::vector<int> pauses;
    for (int bar = 0; bar < bars; ++bar) pauses.push_back((bar * 7 + 3) % 11);
    return pauses;
}

int passCount(const std::vector<int>& pauses) {
    int passes = 0;
    for (const int pause : pauses) passes += pause;
    return passes;
}

struct Tumble {
    int sleeps = 0;
    double askedMs = 0;       // what the sleeps asked for
    double sleptMs = 0;       // what they took: the clock, since nothing else moves it
    double shortestMs = 1e9;  // the shortest sleep asked for
    int longestStretch = 0;   // passes in a row without a sleep
    double earliestDrawMs = 0;  // the most a bar came before the sum of the passes before it
    double latestDrawMs = 0;    // the most it came after
    std::vector<double> asks;   // each sleep asked for, in order
};

// Plays the passes of `pauses` and a draw after each pause; each sleep takes took(asked, n)
// for the n-th sleep.
Tumble playTumble(IdlePacing& pacing, const EdgeRule& rule, const std::vector<int>& pauses,
                  const std::function<double(double, int)>& took) {
    Tumble run;
    double passesMs = 0;
    int stretch = 0;
    const auto askForSleep = [&] {
        const double dueMs = idleDueMs(pacing, rule.leastMs);
        if (dueMs == 0) return;
        stretch = 0;
        run.asks.push_back(dueMs);
        run.askedMs += dueMs;
        run.shortestMs = std::min(run.shortestMs, dueMs);
        const double tookMs = took(dueMs, run.sleeps++);
        run.sleptMs += tookMs;
        idleTookMs(pacing, tookMs);
    };
    for (const int pause : pauses) {
        for (int pass = 0; pass < pause; ++pass) {
            oweIdleMs(pacing, passMs);
            passesMs += passMs;
            run.longestStretch = std::max(run.longestStretch, ++stretch);
            if (rule.asksEveryPass) askForSleep();
        }
        if (!rule.asksEveryPass) askForSleep();
        run.earliestDrawMs = std::max(run.earliestDrawMs, passesMs - run.sleptMs);
        run.latestDrawMs = std::max(run.latestDrawMs, run.sleptMs - passesMs);
    }
    return run;
}

double asAsked(double askedMs, int) { return askedMs; }

TEST(IdlePacing, TheTerminalSleepsOnceBeforeEachDrawForAllThePassesBeforeIt) {
    IdlePacing pacing;
    const std::vector<int> pauses{3, 10, 0, 1, 0, 0, 7};
    const Tumble run = playTumble(pacing, terminalRule, pauses, asAsked);
    // One sleep for each pause that has passes, as long as all of them: none for the bars
    // that follow no pass, and none in the middle of a pause.
    EXPECT_EQ(run.asks, (std::vector<double>{4.5, 15, 1.5, 10.5}));
    EXPECT_EQ(run.latestDrawMs, 0);
    EXPECT_EQ(run.earliestDrawMs, 0);
    EXPECT_EQ(pacing.owedMs, 0);
}

TEST(IdlePacing, TheBrowserSleepsNoOftenerThanOnceAFrame) {
    IdlePacing pacing;
    const std::vector<int> pauses = rollPauses();
    const Tumble run = playTumble(pacing, browserRule, pauses, asAsked);
    const double idleMs = passCount(pauses) * passMs;
    // All of it is slept but what is still owed at the end, less than a frame.
    EXPECT_NEAR(run.sleptMs, idleMs, framePeriodMs);
    EXPECT_LT(pacing.owedMs, framePeriodMs);
    EXPECT_GE(run.shortestMs, framePeriodMs);
    EXPECT_LE(run.sleeps, static_cast<int>(idleMs / framePeriodMs));
    EXPECT_GT(run.sleeps, 0);
}

TEST(IdlePacing, EachBarIsDrawnWhenThePassesBeforeItSayThoughSleepsRunLate) {
    struct Row {
        EdgeRule rule;
        const char* lateness;
        std::function<double(double, int)> took;
        double earliestMs;  // how much before its passes a bar may come
        double latestMs;    // and after
    };
    // A terminal's timer wakes a little after the deadline; the browser's timers run later.
    // Either way what a sleep overran is taken off the sleeps after it, or a tumble of 167
    // bars would end some 13 ms late on a terminal, 250 ms in the browser.
    const std::vector<Row> rows{
        {terminalRule, "80 us late", [](double asked, int) { return asked + 0.08; }, 0, 0.08 + 1e-9},
        {browserRule, "a fifth late", [](double asked, int) { return asked * 1.2; }, framePeriodMs,
         0.2 * 2 * framePeriodMs},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.rule.name) + ", sleeps " + row.lateness);
        IdlePacing pacing;
        const Tumble run = playTumble(pacing, row.rule, rollPauses(), row.took);
        EXPECT_LE(run.earliestDrawMs, row.earliestMs);
        EXPECT_LE(run.latestDrawMs, row.latestMs);
        EXPECT_LT(run.askedMs, run.sleptMs);
    }
}

TEST(IdlePacing, ALongOverrunMakesAtMostAFrameOfPassesFree) {
    for (const EdgeRule& rule : {terminalRule, browserRule}) {
        SCOPED_TRACE(rule.name);
        {
            // One sleep takes a second (the program was stopped, the tab in the background),
            // the others what they ask: the passes after it sleep all but a frame of their time.
            IdlePacing pacing;
            const std::vector<int> pauses = rollPauses();
            const Tumble run = playTumble(pacing, rule, pauses,
                                          [](double asked, int n) { return n == 0 ? 1000.0 : asked; });
            ASSERT_GT(run.sleeps, 1);
            const double afterOverrunMs = passCount(pauses) * passMs - run.asks.front();
            const double paidAfterMs = run.sleptMs - 1000.0 + std::max(pacing.owedMs, 0.0);
            EXPECT_LE(afterOverrunMs - paidAfterMs, framePeriodMs + 1e-9);
        }
        {
            // Every sleep takes a second, as timers do in a background tab: however much
            // that overpays, the passes still sleep again within two frames' worth.
            IdlePacing pacing;
            const Tumble run = playTumble(pacing, rule, rollPauses(400), [](double, int) { return 1000.0; });
            EXPECT_LE(run.longestStretch, static_cast<int>(std::ceil(2 * framePeriodMs / passMs)));
        }
    }
}

TEST(IdlePacing, TimeTheBrowserTookForOtherReasonsCountsAsSlept) {
    IdlePacing pacing;
    oweIdleMs(pacing, 10);
    EXPECT_EQ(idleDueMs(pacing, browserLeastSleepMs), 0);
    idleTookMs(pacing, 8);  // a yield to show a long stretch of drawing
    oweIdleMs(pacing, 10);
    EXPECT_EQ(idleDueMs(pacing, browserLeastSleepMs), 0) << "12 ms owed, less than a frame";
    oweIdleMs(pacing, 5);
    EXPECT_DOUBLE_EQ(idleDueMs(pacing, browserLeastSleepMs), 17);
}

}  // namespace
