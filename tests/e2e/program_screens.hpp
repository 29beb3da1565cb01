#pragma once
#include <string>
#include <string_view>

#include "pane_capture.hpp"

// The screens of the program that do not depend on the clock, as a user sees them, for
// every run that checks them: in a terminal pane and in the browser.

std::string repeated(std::string_view text, int times);

// Row 18 of the title screen: the prompt for the dice count, up to where typing begins.
extern const std::string dicePrompt;

// The title screen with the prompt, nothing typed yet.
ExpectedScreen titleScreen();

// The title screen after the line `typed` was refused: "Redo from start" and the prompt
// again below it.
ExpectedScreen refusedLineScreen(const std::string& typed);
