#pragma once
#include "numbers/single.hpp"

// The local time of day, to the hundredth: hours 0-23, minutes 0-59, seconds 0-59,
// hundredths 0-99.
struct LocalTimeOfDay {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};

// Reads the system clock. It is the only function of its file, so that a program that must
// fix the clock (an end-to-end test, say) can link a definition of its own instead.
LocalTimeOfDay readLocalTimeOfDay();

// Seconds since local midnight, to the hundredth, as the nearest Single.
Single clockSecondsFrom(const LocalTimeOfDay& time);

// clockSecondsFrom(readLocalTimeOfDay()).
Single clockSeconds();
