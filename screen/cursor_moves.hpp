#pragma once
#include <string>

#include "screen/terminal_view.hpp"

// The renderer's cursor moves: the fewest bytes that take the terminal's cursor from where
// the view knows it to be to where it must go. The candidates are the absolute position,
// the relative moves up, down, left and right, the absolute row and column, a carriage
// return, backspaces, and writing again the glyphs the terminal already shows on the way;
// never a line feed, which scrolls at the margin, and no relative move down across the
// scroll region's bottom, where the terminal would stop it. Each move brings the view along.

// To (row, column), from whatever the view knows of the cursor (nothing, too). utf8 says
// how the glyphs written again on the way are drawn.
void moveCursor(TerminalView& view, int row, int column, bool utf8, std::string& out);

// To the row, in whatever column: what a line feed needs.
void moveCursorToRow(TerminalView& view, int row, std::string& out);

// The absolute position (CSI row ; column H), in its shortest form.
void appendCursorPosition(std::string& out, int row, int column);

// A control sequence's decimal parameter.
void appendNumber(std::string& out, int number);
