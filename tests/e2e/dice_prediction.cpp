#include "dice_prediction.hpp"

#include <array>
#include <cmath>

#include "numbers/clock.hpp"
#include "numbers/random.hpp"
#include "numbers/rounding.hpp"
#include "numbers/single.hpp"
#include "program_screens.hpp"

namespace {

// The face rows, left to right, as the user sees them.
const std::string faceTop = "┌" + repeated("─", 18) + "┐";
const std::string faceBottom = "└" + repeated("─", 18) + "┘";
const std::string faceEmpty = "│" + repeated(" ", 18) + "│";
const std::string faceCentre = "│" + repeated(" ", 8) + "██" + repeated(" ", 8) + "│";
const std::string faceLeft = "│" + repeated(" ", 4) + "██" + repeated(" ", 12) + "│";
const std::string faceRight = "│" + repeated(" ", 12) + "██" + repeated(" ", 4) + "│";
const std::string faceBoth = "│" + repeated(" ", 4) + "██" + repeated(" ", 6) + "██" + repeated(" ", 4) + "│";

void placeFace(ExpectedScreen& screen, int value, int row, int column, int foreground) {
    // Offsets 2, 4 and 6 carry the pips; the others are the same for every value.
    const std::array<std::array<const std::string*, 3>, 6> pipRows{{
        {&faceEmpty, &faceCentre, &faceEmpty},
        {&faceLeft, &faceEmpty, &faceRight},
        {&faceLeft, &faceCentre, &faceRight},
        {&faceBoth, &faceEmpty, &faceBoth},
        {&faceBoth, &faceCentre, &faceBoth},
        {&faceBoth, &faceBoth, &faceBoth},
    }};
    const auto& pips = pipRows.at(static_cast<std::size_t>(value - 1));
    const std::array<const std::string*, 9> rows{&faceTop, &faceEmpty, pips[0], &faceEmpty, pips[1],
                                                 &faceEmpty, pips[2],   &faceEmpty, &faceBottom};
    for (int offset = 0; offset < 9; ++offset) {
        place(screen, row + offset, column, *rows[static_cast<std::size_t>(offset)], foreground);
    }
}

// Draws one pause length and gives the idle passes it makes: the pass counter runs from 1
// while it is at most the stored limit.
int pausePasses(RandomGenerator& generator) {
    const Single limit = nextRandom(generator) * 11;
    return static_cast<int>(std::floor(static_cast<double>(limit)));
}

LocalTimeOfDay parseClock(const std::string& clock) {
    LocalTimeOfDay time{};
    time.hours = std::stoi(clock.substr(0, 2));
    time.minutes = std::stoi(clock.substr(3, 2));
    time.seconds = std::stoi(clock.substr(6, 2));
    time.hundredths = std::stoi(clock.substr(9, 2));
    return time;
}

}  // namespace

std::vector<PredictedRoll> predictRolls(const std::string& clock, int count) {
    // A generator of its own, fresh as at program load, seeded as the program seeds it.
    RandomGenerator generator;
    seedFromClock(generator, static_cast<double>(clockSecondsFrom(parseClock(clock))));
    std::vector<PredictedRoll> rolls;
    for (int i = 0; i < count; ++i) {
        // The order a roll draws in: first die, pause, second die, bar total, a pause per bar.
        const Single dieOne = intPart(nextRandom(generator) * 6 + 1);
        int idlePasses = pausePasses(generator);
        const Single dieTwo = intPart(nextRandom(generator) * 6 + 1);
        const Single barTotal = nextRandom(generator) * 111 + 111;
        PredictedRoll roll;
        roll.dieOne = static_cast<int>(dieOne);
        roll.dieTwo = static_cast<int>(dieTwo);
        // The bar loop counts 1, 2, ... while the count is at most the stored total.
        roll.bars = static_cast<int>(std::floor(static_cast<double>(barTotal)));
        for (int bar = 0; bar < roll.bars; ++bar) idlePasses += pausePasses(generator);
        roll.idlePasses = idlePasses;
        rolls.push_back(roll);
    }
    return rolls;
}

ExpectedScreen rollScreen(const PredictedRoll& roll, int diceCount) {
    ExpectedScreen screen;
    if (diceCount == 2) {
        const int colour = roll.isDouble() ? 96 : 93;
        placeFace(screen, roll.dieOne, 3, 14, colour);
        placeFace(screen, roll.dieTwo, 15, 44, colour);
    } else {
        placeFace(screen, roll.dieOne, 9, 30, 93);
    }
    return screen;
}
