// Draws a picture of a roll from the screen model, for the README: the end of the tumble
// and the faces that follow it, side by side, as an SVG file. The roll is the program's
// own, played into the model from a clock reading given on the command line, so the
// picture is what a run started at that time of day shows. Run it through tools/render-roll.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "console/display.hpp"
#include "numbers/clock.hpp"
#include "numbers/random.hpp"
#include "program/program.hpp"
#include "program/roll.hpp"
#include "program/state.hpp"
#include "screen/glyphs.hpp"
#include "screen/palette.hpp"

namespace {

constexpr int cellWidth = 9;
constexpr int cellHeight = 18;
constexpr int panelWidth = screenColumns * cellWidth;
constexpr int panelHeight = screenRows * cellHeight;
constexpr int panelGap = 16;

using Grid = std::array<std::array<Cell, screenColumns>, screenRows>;

// Block and line characters are drawn as shapes, so that they join up whatever fonts the
// viewer has; everything else is text.
void drawCell(std::ostream& out, int x, int y, const Cell& cell) {
    const std::string_view colour = pcPalette[cell.attribute & 0x0F];
    const int midX = x + cellWidth / 2;
    const int midY = y + cellHeight / 2;
    const auto line = [&](int x1, int y1, int x2, int y2) {
        out << "<line x1='" << x1 << "' y1='" << y1 << "' x2='" << x2 << "' y2='" << y2 << "' stroke='" << colour
            << "' stroke-width='2'/>";
    };
    const auto rect = [&](int top, int height) {
        out << "<rect x='" << x << "' y='" << top << "' width='" << cellWidth << "' height='" << height
            << "' fill='" << colour << "'/>";
    };
    switch (cell.code) {
        case 32: return;
        case 219: rect(y, cellHeight); return;                    // full block
        case 220: rect(midY, cellHeight - cellHeight / 2); return;  // lower half block
        case 196: line(x, midY, x + cellWidth, midY); return;     // horizontal
        case 179: line(midX, y, midX, y + cellHeight); return;    // vertical
        case 218: line(midX, midY, x + cellWidth, midY); line(midX, midY, midX, y + cellHeight); return;
        case 191: line(x, midY, midX, midY); line(midX, midY, midX, y + cellHeight); return;
        case 192: line(midX, y, midX, midY); line(midX, midY, x + cellWidth, midY); return;
        case 217: line(midX, y, midX, midY); line(x, midY, midX, midY); return;
        default: break;
    }
    std::string glyph;
    appendUtf8(glyph, cp437ToUnicode[cell.code]);
    if (glyph == "<") glyph = "&lt;";
    if (glyph == "&") glyph = "&amp;";
    out << "<text x='" << x << "' y='" << y + cellHeight - 4 << "' fill='" << colour << "'>" << glyph << "</text>";
}

void drawPanel(std::ostream& out, int left, const Grid& cells) {
    out << "<rect x='" << left << "' y='0' width='" << panelWidth << "' height='" << panelHeight
        << "' fill='#000000'/>\n";
    for (int row = 0; row < screenRows; ++row) {
        for (int column = 0; column < screenColumns; ++column) {
            drawCell(out, left + column * cellWidth, row * cellHeight,
                     cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
        }
        out << '\n';
    }
}

bool readClock(const std::string& text, LocalTimeOfDay& time) {
    char colon1 = 0;
    char colon2 = 0;
    char point = 0;
    std::istringstream in(text);
    in >> time.hours >> colon1 >> time.minutes >> colon2 >> time.seconds >> point >> time.hundredths;
    return !in.fail() && colon1 == ':' && colon2 == ':' && point == '.' && time.hours >= 0 && time.hours <= 23 &&
           time.minutes >= 0 && time.minutes <= 59 && time.seconds >= 0 && time.seconds <= 59 &&
           time.hundredths >= 0 && time.hundredths <= 99;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string outputPath = argc > 1 ? argv[1] : "doc/roll.svg";
    const std::string clock = argc > 2 ? argv[2] : "12:34:56.38";
    const int diceCount = argc > 3 ? std::atoi(argv[3]) : 2;
    const int rollNumber = argc > 4 ? std::atoi(argv[4]) : 2;
    LocalTimeOfDay time;
    if (!readClock(clock, time) || (diceCount != 1 && diceCount != 2) || rollNumber < 1) {
        std::cerr << "usage: render_roll [output.svg] [HH:MM:SS.CC] [1|2 dice] [roll number]\n";
        return 2;
    }

    // The run as the program makes it, without a terminal: seeded once from the clock, then
    // roll after roll, each on a cleared screen. The tumble's last view does not depend on
    // where it began, since every roll prints more bars than the window holds.
    seedFromClock(static_cast<double>(clockSecondsFrom(time)));
    clearScreen();
    Grid tumble{};
    for (int roll = 1; roll <= rollNumber; ++roll) {
        rollAndTumble();
        tumble = textScreen.cells;
        clearScreen();
        drawRolledDice(diceCount == 2);
        if (roll < rollNumber) clearScreen();
    }

    std::ofstream out(outputPath);
    const int width = 2 * panelWidth + panelGap;
    out << "<svg xmlns='http://www.w3.org/2000/svg' width='" << width << "' height='" << panelHeight
        << "' viewBox='0 0 " << width << ' ' << panelHeight << "' font-family='monospace' font-size='15'>\n";
    out << "<!-- render_roll " << clock << ", " << diceCount << (diceCount == 2 ? " dice" : " die") << ", roll "
        << rollNumber << ": " << static_cast<int>(programState.dieOne);
    if (diceCount == 2) out << " and " << static_cast<int>(programState.dieTwo);
    out << " after " << static_cast<int>(programState.barTotal) << " bars -->\n";
    drawPanel(out, 0, tumble);
    drawPanel(out, panelWidth + panelGap, textScreen.cells);
    out << "</svg>\n";
    if (!out) {
        std::cerr << "render_roll: cannot write " << outputPath << '\n';
        return 1;
    }
    std::cout << outputPath << ": " << clock << ", roll " << rollNumber << ": " << static_cast<int>(programState.dieOne);
    if (diceCount == 2) std::cout << " and " << static_cast<int>(programState.dieTwo);
    std::cout << " after " << static_cast<int>(programState.barTotal) << " bars\n";
    return 0;
}
