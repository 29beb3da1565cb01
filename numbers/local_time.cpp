#include <time.h>

#include "numbers/clock.hpp"

// Nothing else may live in this file: a program that fixes the clock links its own
// readLocalTimeOfDay, and the linker then never pulls this object out of the library.
LocalTimeOfDay readLocalTimeOfDay() {
    timespec now{};
    tm local{};
    tzset();  // POSIX leaves it open whether localtime_r reads TZ by itself
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || localtime_r(&now.tv_sec, &local) == nullptr) {
        return LocalTimeOfDay{};  // no clock: midnight is as good a seed as any
    }
    // A leap second reads as second 60; the clock has no such second.
    const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
    // Truncation, not rounding: 23:59:59.996 must not become the next day.
    const auto hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
    return LocalTimeOfDay{local.tm_hour, local.tm_min, seconds, hundredths};
}
