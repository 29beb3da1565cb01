/*
 * Checks the rules that round doubles to 16-bit integers, to whole doubles and to Single values,
 * first on bare numbers, then on the expressions the dice program builds from a random draw. There
 * a generator state becomes a draw, the arithmetic runs in double, and the result is rounded at
 * the end by roundToInt, intPart or a store into a Single. Values out of range surface as a
 * ProgramStop that carries the overflow number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "numbers/random.hpp"
#include "numbers/rounding.hpp"
#include "numbers/single.hpp"
#include "stops/stops.hpp"

namespace {

Single drawAfter(std::uint32_t previousState) {
    RandomGenerator generator{previousState};
    return nextRandom(generator);
}

// Builds a draw straight from a state, without stepping a generator. States below 2^24 fit the 24
// significant bits of a Single, so the quotient is stored exactly: 1u << 23 gives 0.5.
Single valueOfState(std::uint32_t state) { return static_cast<double>(state) / 16777216.0; }

// How many times the dice program's counting loop, 1 to `limit` in steps of 1, runs.
int passesUpTo(Single limit) {
    int passes = 0;
    // The counter is a Single too, so the limit must stay below 2^24: there adding 1 rounds back
    // to the same value and the loop would not end. A limit below 1 gives no pass.
    for (Single counter = 1; counter <= limit; counter = counter + 1) ++passes;
    return passes;
}

TEST(RoundToInt, NearestWithTiesToEven) {
    struct Row {
        double value;
        std::int16_t expected;
    };
    // -32768.5 is still in range because its tie goes to the even -32768, whereas 32767.5 goes to
    // 32768 and overflows.
    const Row rows[] = {
        {-0.4, 0},         {0.5, 0},          {1.5, 2},          {10.5, 10},
        {11.5, 12},        {-2.5, -2},        {-3.5, -4},        {2.4999999, 2},
        {2.5000001, 3},    {32767.4, 32767},  {32766.5, 32766},  {-32768.4, -32768},
        {-32768.5, -32768},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(roundToInt(row.value), row.expected);
    }
}

TEST(RoundToInt, OutOfRangeStopsWithOverflowAtTheCaller) {
    const double rows[] = {32767.5, -32768.5000001, 40000.0, 1e300,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
    for (const double value : rows) {
        SCOPED_TRACE(value);
        try {
            roundToInt(value);
            ADD_FAILURE() << "no stop";
        } catch (const ProgramStop& stop) {
            EXPECT_EQ(stop.kind, StopKind::fatalError);
            EXPECT_EQ(stop.number, errorNumber::overflow);
        }
    }
    // The report names the statement that asked for the rounding, not the rounding itself.
    const CallSite caller = CallSite::here();
    try {
        roundToInt(32767.5, caller);
        ADD_FAILURE() << "no stop";
    } catch (const ProgramStop& stop) {
        EXPECT_EQ(stop.locationLine, caller.line);
    }
}

TEST(IntPart, FloorWithoutRangeLimit) {
    struct Row {
        double value;
        double expected;
    };
    const Row rows[] = {
        {6.9999996, 6.0}, {3.0, 3.0}, {-0.5, -1.0}, {-3.0, -3.0}, {-1e-300, -1.0}, {1e20, 1e20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(intPart(row.value), row.expected);
    }
}

// The largest value the generator gives, 1 - 2^-24, in each of the program's expressions.
TEST(Expressions, LargestDraw) {
    const Single r = drawAfter(12895468);
    ASSERT_EQ(static_cast<double>(r), 1.0 - 0x1p-24);
    EXPECT_EQ(intPart(r * 6 + 1), 6.0);
    // Near 11 Singles are 2^-20 apart. The product lies 0.69 of a step below 11, so it is stored
    // one step below and stays under 11. The bar sum lies 0.43 of a 2^-16 step below 222, so it
    // rounds up.
    const Single tumble = r * 11;
    EXPECT_EQ(static_cast<double>(tumble), 10.999999046325684);
    const Single bars = r * 111 + 111;  // exactly 221.99999338...
    EXPECT_EQ(static_cast<double>(bars), 222.0);
    EXPECT_EQ(roundToInt(r * 7 + 7), 14);
}

TEST(Expressions, CreditsColourTieGoesToEven) {
    const Single r = valueOfState(1u << 23);
    EXPECT_EQ(roundToInt(r * 7 + 7), 10);
}

// Products are not stored before the addition. For these states storing r x 111 (or r x 7)
// as a Single first would give another result than the one rounding at the end.
TEST(Expressions, RoundOnceAtTheStore) {
    const Single forBars = valueOfState(151217);  // r x 111 + 111 = 112.000469148...
    // Near 112 Singles are 2^-17 apart. The exact sum is 61.49 steps above 112 and goes down to
    // 61; a product stored first would make it 61.5, a tie that goes to 62.
    const Single bars = forBars * 111 + 111;
    EXPECT_EQ(static_cast<double>(bars), 112.0004653930664);  // not 112.00047302246094
    const Single forColour = valueOfState(10785353);  // r x 7 + 7 = 11.4999999403...
    // Stored first, the product 4.49999994 would become 4.5 and the sum a tie at 11.5.
    EXPECT_EQ(roundToInt(forColour * 7 + 7), 11);     // not 12
}

TEST(Expressions, CountingLoopRunsFloorOfTheLimitTimes) {
    struct Row {
        Single limit;
        int passes;
    };
    const Row rows[] = {
        {0.99, 0},
        {1.0, 1},
        {3.0, 3},
        {221.99998, 221},                           // stored as 221.99998474...
        {valueOfState(151146) * 111 + 111, 112},    // 111.99999940... stored as 112.0
        {valueOfState(0xFFFFFF) * 111 + 111, 222},  // 221.99999338... stored as 222.0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<double>(row.limit));
        EXPECT_EQ(passesUpTo(row.limit), row.passes);
    }
}

TEST(Single, StoreRoundsOnceToNearestOrStopsWithOverflow) {
    EXPECT_EQ(static_cast<double>(Single{0.1}), 0.100000001490116119384765625);
    // Too small is no error: 1e-46 is less than half the least positive Single, about 1.4e-45.
    EXPECT_EQ(static_cast<double>(Single{1e-46}), 0.0);
    // 2^128 - 2^103 lies half-way between the largest Single and 2^128.
    EXPECT_EQ(static_cast<double>(Single{std::nextafter(0x1p128 - 0x1p103, 0.0)}),
              std::numeric_limits<float>::max());
    const double overflowing[] = {0x1p128 - 0x1p103, 1e39, -1e39,
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (const double value : overflowing) {
        SCOPED_TRACE(value);
        try {
            const Single stored = value;
            ADD_FAILURE() << "stored " << static_cast<double>(stored);
        } catch (const ProgramStop& stop) {
            EXPECT_EQ(stop.kind, StopKind::fatalError);
            EXPECT_EQ(stop.number, errorNumber::overflow);
        }
    }
}

}  // namespace
