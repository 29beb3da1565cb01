#pragma once
#include <cstdint>
#include <string_view>

#include "numbers/single.hpp"

constexpr std::string_view authorName = "R.M. Pellicant";
// In a domain reserved for examples, so that no real person is written to.
constexpr std::string_view authorAddress = "rmp@example.org";

// The colour of one twinkle for a generator value: 7 to 14, the two ends half as often as
// the others, since the value is rounded to the nearest colour.
std::int16_t twinkleColour(Single draw);

// The closing screen: the credits line, the author's name twinkling for 200 passes, the
// name once more in bright white, the cursor parked on row 15; then the normal end.
[[noreturn]] void showCredits();
