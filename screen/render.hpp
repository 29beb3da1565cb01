#pragma once
#include <string>

#include "screen/screen.hpp"
#include "screen/terminal_view.hpp"

// Turns the screen model into the bytes that bring a terminal up to date with it. Pure: the
// caller owns the device and writes the bytes; nothing here reads or writes a file.

struct RenderOptions {
    bool utf8 = true;          // glyphs in UTF-8; otherwise the ASCII stand-ins
    bool linuxConsole = false; // the Linux console: its own cursor-shape sequences
    // Erasing and scrolling fill with the SGR background set at the time. False where they
    // fill with the terminal's own default background instead (GNU screen unless told
    // otherwise), which on a light theme is not black: every such cell is then painted.
    bool eraseUsesBackground = true;
};

// A view that knows nothing yet: the next render blanks the whole terminal and repaints.
TerminalView makeTerminalView(int rows, int columns);

// After the terminal changed behind the program's back (a resize, a stop and continue):
// a new size, nothing known, a full repaint next.
void forgetView(TerminalView& view, int rows, int columns);

// The bytes that make the terminal show the model, given what it shows now; updates the
// view to the state after them. Only the difference is sent. Before the model has been
// used the terminal keeps what it shows and only the model's bells are sent.
std::string renderScreen(TerminalView& view, const TextScreen& model, const RenderOptions& options);

// The bytes that give the terminal back to the shell: colours reset, the scroll region
// reset, the terminal's own cursor shape, the cursor shown and, once the model has been
// used, left at the grid's cursor (clipped to the terminal) so the prompt appears there.
std::string restoreSequence(const TerminalView& view, const TextScreen& model, const RenderOptions& options);
