#include "program/idle.hpp"

#include <chrono>

#include "program/state.hpp"
#include "terminal/terminal.hpp"

namespace {

// An average roll makes about 166 bars with 5 passes before each, some 835 passes; at this
// length they give the tumble about 1.3 s, to which drawing the bars adds a little, and
// the longest rolls stay under 2 s. 1.6 ms, not 1.5: the tumble's pace was found when each
// pass slept on its own, and a sleep of 1.5 ms lasts some 1.6 ms with the timer's slack and
// the wake-up; the passes before a bar are now slept in one sleep that ends on time.
constexpr auto idlePassLength = std::chrono::microseconds(1600);

}  // namespace

void pacedPass(std::chrono::microseconds length) {
    if (!terminalIsOpen()) return;
    idleFor(length);
}

void idlePass() { pacedPass(idlePassLength); }

void idlePause(Single limit) {
    ProgramState& state = programState;
    for (state.passCounter = 1; state.passCounter <= limit; state.passCounter = state.passCounter + 1) idlePass();
}
