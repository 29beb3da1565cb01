#include "program/credits.hpp"

#include <string>

#include "console/display.hpp"
#include "numbers/random.hpp"
#include "numbers/rounding.hpp"
#include "program/state.hpp"
#include "runtime/stops/stops.hpp"

namespace {

constexpr int twinklePasses = 200;
// The name follows "Brought to you by ", so its first character stands in column 19.
constexpr int nameColumn = 19;
static_assert(18 + authorName.size() + 2 + authorAddress.size() + 1 < 80, "the credits line fits its row");

}  // namespace

std::int16_t twinkleColour(Single draw) { return roundToInt(draw * 7 + 7); }

void showCredits() {
    ProgramState& state = programState;
    clearScreen();
    setForeground(15);
    printLine("Brought to you by " + std::string(authorName) + " (" + std::string(authorAddress) + ")");
    printLine("");
    setForeground(13);
    printLine("");
    printLine("");
    for (state.creditsPass = 1; state.creditsPass <= twinklePasses; state.creditsPass = state.creditsPass + 1) {
        for (std::size_t index = 0; index < authorName.size(); ++index) {
            if (authorName[index] == ' ') continue;
            locate(1, nameColumn + static_cast<int>(index));
            setForeground(twinkleColour(nextRandom()));
            printLine(authorName.substr(index, 1));
        }
    }
    locate(1, nameColumn);
    setForeground(15);
    printLine(authorName);
    locate(15, 1);
    endProgram();
}
