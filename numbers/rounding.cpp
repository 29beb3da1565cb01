#include "numbers/rounding.hpp"

#include <cmath>

#include "stops/stops.hpp"

std::int16_t roundToInt(double value, CallSite where) {
    // Worked out by hand instead of with the floating-point environment's rounding mode, so
    // that nothing that changes that mode can change a colour or a position. Below 2^52 the
    // fraction value - floor is exact; above it every double is whole and the fraction is 0.
    const double below = std::floor(value);
    const double fraction = value - below;
    double rounded = below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) rounded = below + 1.0;
    // Written so that a NaN fails the test too.
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) reportFatalError(errorNumber::overflow, where);
    return static_cast<std::int16_t>(rounded);
}

double intPart(double value) { return std::floor(value); }
