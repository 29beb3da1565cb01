/*
 * Pins down the random generator's state sequence and the clock readings that seed it. A time in
 * seconds is folded into the upper bits of the 24-bit state; a draw then steps the state and
 * returns it divided by 2^24. The generator tests use objects of their own, except one that works
 * on the program's global generator and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "numbers/clock.hpp"
#include "numbers/random.hpp"

namespace {

constexpr double stateRange = 16777216.0;  // 2^24

TEST(RandomGenerator, StartsAtItsLoadState) {
    EXPECT_EQ(RandomGenerator{}.state, 0x050000u);
}

TEST(RandomGenerator, SeedReplacesBitsEightToTwentyThreeOnly) {
    struct Row {
        std::uint32_t before;
        double seconds;
        std::uint32_t after;
    };
    // The seed is the XOR of the two upper 16-bit words of the double: 1.0 is 0x3FF0000000000000,
    // so 0x3FF0 ^ 0 lands in bits 8 to 23. The old bits there are replaced, not mixed in, so 0.0
    // clears 0x050000.
    const Row rows[] = {
        {0x050000, 0.0, 0x000000},
        {0x050000, 43200.0, 0x58E500},  // 0x40E5180000000000: 0x40E5 ^ 0x1800
        {0x050000, 1.0, 0x3FF000},
        {0x1234AB, 1.0, 0x3FF0AB},  // the low byte is kept
        {0x050000, 65536.0, 0x40F000},
        // 18:12:16.01 differs from 18:12:16.00 only in the words that take no part.
        {0x050000, 65536.0078125, 0x40F000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        RandomGenerator generator{row.before};
        seedFromClock(generator, row.seconds);
        EXPECT_EQ(generator.state, row.after);
    }
}

TEST(RandomGenerator, DrawsFollowTheStateSequence) {
    struct Row {
        double seed;
        std::vector<std::uint32_t> states;
    };
    const Row rows[] = {
        {0.0, {12820163, 6000250, 1792853}},
        {43200.0, {9236419, 8625018, 1520725}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seed);
        RandomGenerator generator;
        seedFromClock(generator, row.seed);
        for (const std::uint32_t expected : row.states) {
            const Single drawn = nextRandom(generator);
            EXPECT_EQ(generator.state, expected);
            EXPECT_EQ(static_cast<double>(drawn), expected / stateRange);
        }
    }
}

TEST(RandomGenerator, DrawsReachBothEndsOfTheRangeExactly) {
    RandomGenerator generator{13497921};  // followed by 0
    EXPECT_EQ(static_cast<double>(nextRandom(generator)), 0.0);
    generator.state = 12895468;  // followed by 2^24 - 1
    EXPECT_EQ(static_cast<double>(nextRandom(generator)), 0.99999994039535522);
}

TEST(RandomGenerator, HasFullPeriod) {
    constexpr std::uint32_t period = 1u << 24;
    std::vector<std::uint64_t> seenWords(period / 64, 0);
    std::uint64_t* const seen = seenWords.data();  // plain bits: cheap under the sanitizers too
    RandomGenerator generator{0};
    std::uint32_t steps = 0;
    // Stops at the first state met twice; checked once afterwards, to keep the loop cheap.
    while (steps < period) {
        nextRandom(generator);
        const std::uint32_t state = generator.state;
        // One bit per state: state 130 is bit 2 of word 2. The range check below has to precede
        // the lookup, or a larger state would index past the array.
        const std::uint64_t bit = std::uint64_t{1} << (state % 64);
        if (state >= period || (seen[state / 64] & bit) != 0) break;
        seen[state / 64] |= bit;
        ++steps;
    }
    EXPECT_EQ(steps, period) << "state " << generator.state << " met again";
    // State 0 is not marked at the start, so in a full cycle it is the last new state, met after
    // 2^24 steps.
    EXPECT_EQ(generator.state, 0u);
}

TEST(RandomGenerator, ProgramGeneratorIsTheGlobalOne) {
    // Seeding keeps the low byte, so the expected 0x58E500 needs a global state whose low byte is
    // 0 on entry, as in the load state. EXPECT, unlike ASSERT, lets a failed check still reach the
    // restore.
    const RandomGenerator saved = randomGenerator;
    seedFromClock(43200.0);
    EXPECT_EQ(randomGenerator.state, 0x58E500u);
    EXPECT_EQ(static_cast<double>(nextRandom()), 9236419 / stateRange);
    EXPECT_EQ(randomGenerator.state, 9236419u);
    randomGenerator = saved;
}

TEST(Clock, SecondsSinceMidnightAsTheNearestSingle) {
    struct Row {
        LocalTimeOfDay time;
        double seconds;
    };
    // From 65536 up Singles are 1/128 apart: .01 is 1.28 steps and becomes .0078125, while .99 is
    // 126.72 steps and goes up to 127.
    const Row rows[] = {
        {{0, 0, 0, 0}, 0.0},
        {{12, 0, 0, 0}, 43200.0},
        {{0, 0, 0, 1}, 0.0099999997764825821},
        {{18, 12, 16, 0}, 65536.0},
        {{18, 12, 16, 1}, 65536.0078125},
        {{23, 59, 59, 99}, 86399.9921875},  // nearest, here above: not truncated
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.time.hours << ':' << row.time.minutes << ':'
                                        << row.time.seconds << '.' << row.time.hundredths);
        EXPECT_EQ(static_cast<double>(clockSecondsFrom(row.time)), row.seconds);
    }
}

TEST(Clock, SystemReadingIsATimeOfDay) {
    const LocalTimeOfDay now = readLocalTimeOfDay();
    EXPECT_GE(now.hours, 0);
    EXPECT_LE(now.hours, 23);
    EXPECT_GE(now.minutes, 0);
    EXPECT_LE(now.minutes, 59);
    EXPECT_GE(now.seconds, 0);
    EXPECT_LE(now.seconds, 59);
    EXPECT_GE(now.hundredths, 0);
    EXPECT_LE(now.hundredths, 99);
    const double seconds = clockSeconds();
    EXPECT_GE(seconds, 0.0);
    // The strict bound holds even in the last hundredth of the day, stored as 86399.9921875.
    EXPECT_LT(seconds, 86400.0);
}

}  // namespace
