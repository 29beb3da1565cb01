#include "numbers/single.hpp"

#include <cmath>

#include "stops/stops.hpp"

Single::Single(double working, CallSite where) {
    // Round first, then test: a value just above the largest Single may still round to it.
    // An infinite or invalid working value is an arithmetic fault of its own, so it stops
    // the program the same way.
    const auto stored = static_cast<float>(working);
    if (!std::isfinite(stored)) {
        reportFatalError(errorNumber::overflow, where);
    }
    value = stored;
}
