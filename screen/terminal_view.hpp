#pragma once
#include <array>
#include <bitset>
#include <cstdint>

#include "screen/screen.hpp"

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
