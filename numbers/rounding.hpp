#pragma once
#include <cstdint>

#include "stops/stops.hpp"

// How a working value becomes an integer. Both take the value as it is, not rounded to a
// Single first.

// The nearest integer, a half-way value going to the even one. A result outside
// -32768..32767 (or a value that is not a number) stops the program with "Overflow",
// reported at the caller's statement.
std::int16_t roundToInt(double value, CallSite where = CallSite::here());

// The largest integer not above the value. No range limit; the result stays a working value.
double intPart(double value);
