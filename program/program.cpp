/*
 * Plays the dice game: seeds the random numbers, shows the title, asks once for the number of
 * dice, then rolls, draws the faces and waits for a key, over and over. The steps share their
 * values through programState. The loop has no exit of its own, so the game is left by a
 * ProgramStop thrown from a call inside it, which startUp catches.
 */
#include "program/program.hpp"

#include <string>

#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "console/line_input.hpp"
#include "numbers/clock.hpp"
#include "numbers/random.hpp"
#include "program/credits.hpp"
#include "program/faces.hpp"
#include "program/roll.hpp"
#include "program/state.hpp"
#include "screen/cp437.hpp"

namespace {

constexpr std::string_view escapeKey = "\x1b";

std::string blanks(std::size_t count) { return std::string(count, ' '); }

void drawTitleScreen() {
    clearScreen();
    setForeground(14);
    locate(5, 1);
    using namespace cp437;
    printLine(blanks(28) + boxTopLeft + std::string(22, boxHorizontal) + boxTopRight);
    setForeground(15);
    // The title is padded to 22 characters, the width of the two horizontal edges, so that the
    // right side lines up in column 52.
    printLine(blanks(28) + boxVertical + "    Rattletumblekin   " + boxVertical + blanks(1));
    setForeground(14);
    printLine(blanks(28) + boxBottomLeft + std::string(22, boxHorizontal) + boxBottomRight);
    locate(11, 4);
    setForeground(13);
    printLine(blanks(5) + "After this screen, every key press will yield a roll of the dice," + blanks(1));
    printLine(blanks(11) + "except for the ESC key, which will result in program exit." + blanks(4));
    printLine("");
    setForeground(9);
    printLine(blanks(16) + "Please note that when using two dice, doubles will");
    printLine(blanks(30) + "be displayed in blue.");
    setForeground(12);
    printLine("");
    printLine("");
}

// After each roll: any key rolls again, whatever its text; only the one byte 27 ends.
void waitForNextRoll() {
    waitForKey();
    programState.key = readKey();
    if (programState.key == escapeKey) showCredits();
    // The next roll prints its bars from wherever the cursor stands, so the old faces must be gone
    // first.
    clearScreen();
}

[[noreturn]] void rollLoop(bool twoDice) {
    for (;;) {
        rollDice();
        // Both dice are drawn from the random numbers on every roll; twoDice decides only how many
        // faces are shown.
        drawRolledDice(twoDice);
        waitForNextRoll();
    }
}

}  // namespace

bool wantsTwoDice(Single diceCount) { return diceCount == 2; }

void drawRolledDice(bool twoDice) {
    ProgramState& state = programState;
    if (!twoDice) {
        setForeground(14);
        // drawFace is passed only the die's value, so the position has to be in the state before
        // the call.
        state.faceColumn = 30;
        state.faceRow = 9;
        drawFace(state.dieOne);
        return;
    }
    // A double stands out in light cyan; both faces take the one colour.
    setForeground(state.dieTwo == state.dieOne ? 11 : 14);
    state.faceColumn = 14;
    state.faceRow = 3;
    drawFace(state.dieOne);
    state.faceColumn = 44;
    state.faceRow = 15;
    drawFace(state.dieTwo);
}

void runProgram() {
    // Must precede the first roll, which takes its dice, pauses and bar count from the random
    // numbers.
    seedFromClock(static_cast<double>(clockSeconds()));
    drawTitleScreen();
    programState.diceCount = inputNumber(diceCountPrompt);
    // Chosen once: there is no way back to the prompt.
    rollLoop(wantsTwoDice(programState.diceCount));
}
