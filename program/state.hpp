#pragma once
#include <string>

#include "numbers/single.hpp"

// Everything the dice program keeps between its steps, for the whole run. Every number
// starts at 0 and the key text empty, as the program relies on.
struct ProgramState {
    Single diceCount, dieOne, dieTwo, faceColumn, faceRow;
    std::string key;
    Single barColour, barCounter, pauseLimit, barPauseLimit, passCounter, barTotal, barIndex, creditsPass;
};

extern ProgramState programState;
