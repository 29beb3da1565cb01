#include "numbers/single.hpp"

#include <cmath>
#include <limits>

#include "runtime/stops.hpp"

Single::Single(double working) {
    // Round first, then test: a value just above the largest Single may still round to it.
    const float stored = static_cast<float>(working);
    if (std::isinf(stored) && !std::isinf(working)) reportFatalError(errorNumber::overflow);
    if (std::isnan(working)) reportFatalError(errorNumber::overflow);
    value = stored;
}
