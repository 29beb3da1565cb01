#include "numbers/clock.hpp"

Single clockSecondsFrom(const LocalTimeOfDay& time) {
    // Counting whole hundredths first keeps every step exact (all partial results stay
    // below 2^24); one division then one store gives the nearest Single for every reading.
    const int hundredthsSinceMidnight =
        ((60 * time.hours + time.minutes) * 60 + time.seconds) * 100 + time.hundredths;
    return Single{static_cast<double>(hundredthsSinceMidnight) / 100.0};
}

Single clockSeconds() { return clockSecondsFrom(readLocalTimeOfDay()); }
