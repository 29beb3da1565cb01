#pragma once
#include <cstdint>
#include <string_view>

#include "screen/screen.hpp"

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
// when there is no terminal. Ends the program with lostTerminalStop once the terminal is
// lost, so that every operation here does.
void presentScreen();

// Called at the end of every presentScreen, with a terminal to draw on or without. The
// keyboard sets it to note the keys that reach the terminal while the program draws. It is
// a hook, not a call, so that the display knows nothing of keys: the keyboard stands above
// the display, since its waits repaint the screen when the terminal asks for it.
using PresentHook = void (*)();
void setPresentHook(PresentHook hook);
