#include "program/faces.hpp"

#include <array>
#include <string_view>

#include "console/display.hpp"
#include "numbers/rounding.hpp"
#include "program/state.hpp"

namespace {

// The seven row texts, 20 CP437 characters each: 0xDA 0xC4 0xBF 0xB3 0xC0 0xD9 are the
// box lines, 0xDB the full block; a pip is two blocks side by side.
enum RowText : std::uint8_t { top, empty, centrePip, leftPip, rightPip, twoPips, bottom };

constexpr std::array<std::string_view, 7> rowTexts{
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
    "\xB3                  \xB3",
    "\xB3        \xDB\xDB        \xB3",
    "\xB3    \xDB\xDB            \xB3",
    "\xB3            \xDB\xDB    \xB3",
    "\xB3    \xDB\xDB      \xDB\xDB    \xB3",
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
};
static_assert([] {
    for (const std::string_view text : rowTexts) {
        if (text.size() != 20) return false;
    }
    return true;
}());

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
        printLine(rowTexts[rowOf(*face, offset)]);
    }
}
