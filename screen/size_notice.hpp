#pragma once
#include <string>

#include "screen/screen.hpp"

// A terminal too small for the grid says so, on its last row of the grid: the size it has
// and the size it needs. The notice belongs to the terminal, never to the model: the grid
// under it is as the program drew it, and a repaint at a large enough size shows it whole.

// Everything the program draws fits in rows 1-24; row 25 holds only the function-key line,
// so the many terminals that open at 80 x 24 need no notice.
constexpr int neededRows = windowBottomRow;
constexpr int neededColumns = screenColumns;

bool terminalTooSmall(int rows, int columns);

// The notice for a terminal of that size, as CP437 text.
std::string sizeNotice(int rows, int columns);

// What a terminal too small for the grid shows: the model with the notice over the last row
// of the grid the terminal has, from column 1, in black on white.
TextScreen withSizeNotice(const TextScreen& model, int rows, int columns);
