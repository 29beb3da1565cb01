#include "numbers/random.hpp"

#include <cstdint>

RandomGenerator randomGenerator;

void seedFromClock(RandomGenerator& generator, double seconds) {
    // The builtin rather than std::bit_cast, which the standard library of Debian's emscripten lacks.
    const auto pattern = __builtin_bit_cast(std::uint64_t, seconds);
    const auto word2 = static_cast<std::uint32_t>((pattern >> 32) & 0xFFFF);
    const auto word3 = static_cast<std::uint32_t>(pattern >> 48);
    const std::uint32_t k = word2 ^ word3;
    generator.state = (generator.state & 0xFF) | (k << 8);
}

Single nextRandom(RandomGenerator& generator) {
    // Unsigned 32-bit arithmetic wraps modulo 2^32, a multiple of 2^24, so masking after the
    // wrap gives the same state as the exact product would.
    generator.state = (generator.state * randomMultiplier + randomIncrement) & randomStateMask;
    constexpr double stateRange = 16777216.0;  // 2^24: the quotient is exact
    return Single{static_cast<double>(generator.state) / stateRange};
}

void seedFromClock(double seconds) { seedFromClock(randomGenerator, seconds); }

Single nextRandom() { return nextRandom(randomGenerator); }
