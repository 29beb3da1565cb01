#pragma once
// Test support: a screen row read back as text, one byte per cell (its code), so that whole
// rows or stretches of them compare as strings.
#include <string>

#include "screen/screen.hpp"

inline std::string rowText(const TextScreen& screen, int row, int fromColumn = 1, int toColumn = screenColumns) {
    std::string text;
    for (int column = fromColumn; column <= toColumn; ++column) text += static_cast<char>(screen.at(row, column).code);
    return text;
}
