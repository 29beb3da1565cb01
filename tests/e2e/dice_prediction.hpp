#pragma once
#include <string>
#include <vector>

#include "pane_capture.hpp"

// What a run must show, worked out in the test from the numbers library alone: the
// generator seeded from the fixed clock and drawn in the order a roll takes its numbers.

struct PredictedRoll {
    int dieOne = 0;
    int dieTwo = 0;
    int bars = 0;  // tumble bars, each of which takes one more number
    int idlePasses = 0;  // of the pause before the second die and of those before each bar
    bool isDouble() const { return dieOne == dieTwo; }
};

// The first `count` rolls of a run whose clock reads `clock` (HH:MM:SS.CC).
std::vector<PredictedRoll> predictRolls(const std::string& clock, int count);

// The screen right after a roll: one face (one-die mode) or two, in yellow (SGR 93), or in
// light cyan (SGR 96) for a double with two dice; every other cell blank.
ExpectedScreen rollScreen(const PredictedRoll& roll, int diceCount);
