#pragma once
#include <chrono>

#include "numbers/single.hpp"

// The pauses of the tumble and the pace of the credits twinkle. The program fixes how many
// passes it makes, not how long one takes: a pass lasts a fixed short time on a terminal,
// so that a roll tumbles for about a second and a half without keeping the processor busy,
// and takes no time at all with no terminal, where nobody watches.

// One pass of `length` on a terminal (idleFor, which sleeps the passes before a draw in
// one), nothing without one. Does no visible work and changes nothing anything reads.
void pacedPass(std::chrono::microseconds length);

// One idle pass of the tumble.
void idlePass();

// passCounter from 1 while it is at most limit: floor(limit) passes, none for a limit
// below 1. Uses the program state's passCounter, as every pause of the roll does.
void idlePause(Single limit);
