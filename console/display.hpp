#pragma once
#include <cstdint>
#include <string_view>

#include "console/screen.hpp"

// The one TextScreen of the run, and the operations the program draws with. Each one
// changes the model, then brings the terminal up to date (when there is one) before it
// returns, so each operation's effect is on the display as it returns.
extern TextScreen textScreen;

void clearScreen();
void setForeground(int colour, CallSite where = CallSite::here());
void locate(int row, int column, CallSite where = CallSite::here());
void printLine(std::string_view text);
void putChar(std::uint8_t code);
void lineEnd();

// Sends the terminal what differs between it and the model, in one write. Does nothing
// when there is no terminal.
void presentScreen();
