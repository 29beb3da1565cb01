#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "console/screen.hpp"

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

// What the terminal is known to show. Everything in it describes the terminal, never the
// model; renderScreen keeps it true by recording every byte's effect as it emits it.
struct TerminalView {
    int rows = 0;     // the terminal's size
    int columns = 0;
    bool known = false;  // false: nothing is known and the next render repaints everything
    // The terminal's top-left 25 x 80 corner, where the grid is drawn; the parts beyond its
    // size mean nothing. Beyond column 80 and row 25 the terminal is blank on black, or in
    // its default background where erasing does not use the SGR one.
    std::array<std::array<Cell, screenColumns>, screenRows> cells{};
    // Cells blanked by the terminal in its own default background, which no model cell looks
    // like whatever the attribute in `cells` says; only set when erasing does not use the
    // SGR background.
    std::array<std::bitset<screenColumns>, screenRows> defaultBackground{};
    int cursorRow = 0;     // 1-based; 0: unknown
    int cursorColumn = 0;  // 1-based; 0: unknown, as after writing the terminal's last column
    bool sgrKnown = false;
    std::uint8_t sgr = 7;  // the attribute the terminal writes and erases with
    bool markKnown = false;
    bool markShown = false;
    bool shapeKnown = false;
    CursorShape markShape = CursorShape::normal;
    bool scrollRegionSet = false;  // rows 1-24 set as the terminal's scroll region
    std::uint64_t scrollCount = 0; // the model's scrolls and clears already on the terminal
    std::uint64_t clearCount = 0;
    // Bells in the bytes of the last render: the model's bellsPending at that time. The
    // caller takes them off the model's count once the bytes are written.
    int bellsSent = 0;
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
