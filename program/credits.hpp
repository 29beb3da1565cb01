#pragma once
#include <string_view>

constexpr std::string_view authorName = "R.M. Pellicant";
// In a domain reserved for examples, so that no real person is written to.
constexpr std::string_view authorAddress = "rmp@example.org";

// The closing screen: the credits line, the author's name twinkling for 200 passes, the
// name once more in bright white, the cursor parked on row 15; then the normal end.
[[noreturn]] void showCredits();
