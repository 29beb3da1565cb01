/*
 * Writes a terminal's size and the size needed over one row of a copied grid, leaving the caller's
 * grid unchanged.
 */
#include "screen/size_notice.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Black on white, a colour the program never draws in, so it cannot be taken for its own.
constexpr std::uint8_t noticeAttribute = 0x70;

std::string sizeText(int columns, int rows) { return std::to_string(columns) + " x " + std::to_string(rows); }

}  // namespace

bool terminalTooSmall(int rows, int columns) { return rows < neededRows || columns < neededColumns; }

std::string sizeNotice(int rows, int columns) {
    return " Terminal " + sizeText(columns, rows) + ": needs " + sizeText(neededColumns, neededRows) + " ";
}

TextScreen withSizeNotice(const TextScreen& model, int rows, int columns) {
    TextScreen shown = model;
    const std::string text = sizeNotice(rows, columns);
    // The clamp keeps the index inside the grid: 10 rows give index 9, 40 give 24 and 0 gives 0.
    auto& row = shown.cells[static_cast<std::size_t>(std::clamp(rows, 1, screenRows) - 1)];
    // At most 80 cells are written; those after the text keep the model's content.
    const std::size_t length = std::min(text.size(), row.size());
    for (std::size_t column = 0; column < length; ++column) {
        row[column] = Cell{static_cast<std::uint8_t>(text[column]), noticeAttribute};
    }
    return shown;
}
