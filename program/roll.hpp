#pragma once
#include <string_view>

// 32 blanks and 14 lower half blocks: the blocks stand in columns 33-46, the middle of
// the screen.
constexpr std::string_view tumbleBar =
    "                                "
    "\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC";
static_assert(tumbleBar.size() == 46);

// One roll: draws both dice, plays the tumble of 111 to 222 coloured bars from wherever
// the cursor stands, and clears the screen for the faces. The foreground is left at the
// colour of the last bar.
void rollDice();

// rollDice without the closing clearScreen: the screen still shows the end of the
// tumble. For pictures of a roll (and the tests that look at the bars).
void rollAndTumble();
