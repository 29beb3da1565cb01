#pragma once
#include <array>
#include <string_view>

// How a colour display shows the sixteen text colours, by colour number, as CSS writes
// them: for pictures of the screen, and for the page's terminal theme (web/page.js, which a
// test holds to this table). A terminal is only ever sent colour numbers.
constexpr std::array<std::string_view, 16> pcPalette{
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};
