#include "program/faces.hpp"

#include <array>
#include <string_view>

#include "console/display.hpp"
#include "numbers/rounding.hpp"
#include "program/state.hpp"
#include "screen/cp437.hpp"

namespace {

constexpr std::size_t faceWidth = 20;
using FaceRow = std::array<char, faceWidth>;

// A side row: the two sides and, between them, 18 cells in which each 'o' is a full block;
// a pip is two blocks side by side.
constexpr FaceRow sideRow(std::string_view inside) {
    if (inside.size() != faceWidth - 2) throw "a side row has 18 cells between its sides";
    FaceRow row{};
    row.front() = cp437::boxVertical;
    for (std::size_t cell = 0; cell < faceWidth - 2; ++cell) row[cell + 1] = inside[cell] == 'o' ? cp437::fullBlock : ' ';
    row.back() = cp437::boxVertical;
    return row;
}

constexpr FaceRow edgeRow(char left, char right) {
    FaceRow row{};
    row.fill(cp437::boxHorizontal);
    row.front() = left;
    row.back() = right;
    return row;
}

// The seven rows a face is made of.
enum RowText : std::uint8_t { top, empty, centrePip, leftPip, rightPip, twoPips, bottom };

constexpr std::array<FaceRow, 7> rowTexts{
    edgeRow(cp437::boxTopLeft, cp437::boxTopRight),
    sideRow("                  "),
    sideRow("        oo        "),
    sideRow("    oo            "),
    sideRow("            oo    "),
    sideRow("    oo      oo    "),
    edgeRow(cp437::boxBottomLeft, cp437::boxBottomRight),
};

// Rows 2, 4 and 6 of each face; the others are the same for every value.
struct FacePips {
    RowText upper, middle, lower;
};
constexpr std::array<FacePips, 6> faces{{
    {empty, centrePip, empty},
    {leftPip, empty, rightPip},
    {leftPip, centrePip, rightPip},
    {twoPips, empty, twoPips},
    {twoPips, centrePip, twoPips},
    {twoPips, twoPips, twoPips},
}};

RowText rowOf(const FacePips& face, int offset) {
    switch (offset) {
    case 0: return top;
    case 2: return face.upper;
    case 4: return face.middle;
    case 6: return face.lower;
    case 8: return bottom;
    default: return empty;
    }
}

}  // namespace

void drawFace(Single value) {
    const FacePips* face = nullptr;
    for (int number = 1; number <= 6 && face == nullptr; ++number) {
        if (static_cast<double>(value) == number) face = &faces[static_cast<std::size_t>(number - 1)];
    }
    if (face == nullptr) return;
    for (int offset = 0; offset <= 8; ++offset) {
        locate(roundToInt(programState.faceRow + offset), roundToInt(programState.faceColumn));
        const FaceRow& row = rowTexts[rowOf(*face, offset)];
        printLine(std::string_view(row.data(), row.size()));
    }
}
