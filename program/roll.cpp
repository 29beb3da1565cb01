#include "program/roll.hpp"

#include "console/display.hpp"
#include "numbers/random.hpp"
#include "numbers/rounding.hpp"
#include "program/idle.hpp"
#include "program/state.hpp"

void rollAndTumble() {
    ProgramState& state = programState;
    state.barColour = 1;
    // The numbers are drawn in this order, and every later roll depends on it.
    state.dieOne = intPart(nextRandom() * 6 + 1);
    state.pauseLimit = nextRandom() * 11;
    idlePause(state.pauseLimit);
    state.dieTwo = intPart(nextRandom() * 6 + 1);
    state.barTotal = nextRandom() * 111 + 111;
    for (state.barIndex = 1; state.barIndex <= state.barTotal; state.barIndex = state.barIndex + 1) {
        state.barPauseLimit = nextRandom() * 11;
        idlePause(state.barPauseLimit);
        setForeground(roundToInt(state.barColour));
        printLine(tumbleBar);
        // Both tests read the counter before it changes: at 22 the colour moves on and the
        // counter starts again, so a colour lasts 23 bars. The counter carries over from
        // roll to roll, which is why a roll's first colour may be shorter.
        if (state.barCounter == 22) state.barColour = state.barColour + 1;
        if (state.barCounter == 22) {
            state.barCounter = 0;
        } else {
            state.barCounter = state.barCounter + 1;
        }
        if (state.barColour == 16) state.barColour = 1;
    }
}

void rollDice() {
    rollAndTumble();
    clearScreen();
}
