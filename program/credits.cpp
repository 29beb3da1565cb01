#include "program/credits.hpp"

#include <chrono>
#include <string>

#include "console/display.hpp"
#include "numbers/random.hpp"
#include "numbers/rounding.hpp"
#include "program/idle.hpp"
#include "program/state.hpp"
#include "stops/stops.hpp"

namespace {

constexpr int twinklePasses = 200;
// When printing was slow, the count of passes alone made the twinkle last long enough to
// be seen; a terminal takes all 200 in some 30 ms, and the name is white again before
// anyone notices it change. So each pass also lasts a fixed time, and the name twinkles
// for about 1.2 s; the colours, their order and the last screen stay as they were.
constexpr auto twinklePassLength = std::chrono::microseconds(6000);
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
        pacedPass(twinklePassLength);
    }
    locate(1, nameColumn);
    setForeground(15);
    printLine(authorName);
    locate(15, 1);
    endProgram();
}
