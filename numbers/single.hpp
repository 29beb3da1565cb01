#pragma once
#include "stops/stops.hpp"

// Every number of the dice program is a Single. Expressions are worked out in double
// precision, where each of the program's expressions is exact, and rounded once, to
// nearest with ties to even, when stored. Single makes that the only way to store:
// reading one widens it to double, so an expression of Singles is evaluated in double,
// and constructing one from a double is the one rounding. Single has no arithmetic of its
// own on purpose: an operator returning Single would round in the middle of an expression.
struct Single {
    float value = 0.0f;

    constexpr Single() = default;
    // The store rule. Implicit on purpose: `Single x = r * 6 + 1;` is the rule at work.
    // A value beyond the largest Single, or not a number, stops the program with
    // "Overflow", reported at the statement that stores it.
    Single(double working,  // NOLINT(google-explicit-constructor)
           CallSite where = CallSite::here());

    constexpr operator double() const { return value; }  // NOLINT(google-explicit-constructor)
};
