#pragma once
#include <string_view>

#include "numbers/single.hpp"

// The dice program from its first statement until Escape; never returns.
[[noreturn]] void runProgram();

// The dice-count prompt: 25 blanks, the question and one blank, 56 bytes from column 1.
constexpr std::string_view diceCountPrompt = "                         Enter number of dice (1 or 2): ";
static_assert(diceCountPrompt.size() == 56);

// Only exactly 2 gives two dice; every other number, 0, 3, 1.5 or a negative one, one die.
bool wantsTwoDice(Single diceCount);

// The faces of the dice just rolled, on the screen the roll cleared: one face in the
// middle, or two, corner to corner, in yellow, a double in light cyan.
void drawRolledDice(bool twoDice);
