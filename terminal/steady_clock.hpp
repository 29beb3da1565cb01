#pragma once
#include <chrono>
#include <cstdint>

// Milliseconds on a clock that only runs forward, from an arbitrary start: what the console
// times its waits and dates the arrival of keys by. Never the time of day.
inline std::int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
