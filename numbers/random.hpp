#pragma once
#include <cstdint>

#include "numbers/single.hpp"

// The one source of randomness: a 24-bit linear congruential generator with full period.
// Seeded once at start from the time of day, so every number of a run follows from that
// one clock reading.
constexpr std::uint32_t initialRandomState = 0x050000;
constexpr std::uint32_t randomMultiplier = 0xFD43FD;  // 16,598,013
constexpr std::uint32_t randomIncrement = 0xC39EC3;   // 12,820,163
constexpr std::uint32_t randomStateMask = 0xFFFFFF;   // the modulus 2^24, less one

struct RandomGenerator {
    std::uint32_t state = initialRandomState;  // 24 bits
};

extern RandomGenerator randomGenerator;

// Replaces bits 8-23 of the state with word 2 XOR word 3 of the IEEE double pattern of
// `seconds`; bits 0-7 stay. The lower two words take no part, so clock readings whose
// Single values differ only in their three lowest fraction bits seed alike.
void seedFromClock(RandomGenerator& generator, double seconds);
// Advances one step and returns the new state / 2^24, exactly, in [0, 1).
Single nextRandom(RandomGenerator& generator);

// The same on the program's one generator.
void seedFromClock(double seconds);
Single nextRandom();
