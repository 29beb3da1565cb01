/*
 * Builds the expected screens by placing coloured text on a blank 25 by 80 grid. refusedLineScreen
 * draws over a fresh titleScreen, so a change to the title layout reaches both.
 */
#include "program_screens.hpp"

std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

const std::string dicePrompt = repeated(" ", 25) + "Enter number of dice (1 or 2): ";

ExpectedScreen titleScreen() {
    ExpectedScreen screen;
    place(screen, 5, 29, "┌" + repeated("─", 22) + "┐", 93);
    place(screen, 6, 29, "│    Rattletumblekin   │", 97);
    place(screen, 7, 29, "└" + repeated("─", 22) + "┘", 93);
    place(screen, 11, 9, "After this screen, every key press will yield a roll of the dice,", 95);
    place(screen, 12, 12, "except for the ESC key, which will result in program exit.", 95);
    place(screen, 14, 17, "Please note that when using two dice, doubles will", 94);
    place(screen, 15, 31, "be displayed in blue.", 94);
    place(screen, 18, 1, dicePrompt, 91);
    return screen;
}

ExpectedScreen refusedLineScreen(const std::string& typed) {
    ExpectedScreen screen = titleScreen();
    // The prompt is plain ASCII, so its byte count equals its width: 25 + 31 = 56, and typed
    // starts in column 57. More than 24 glyphs would make place throw.
    place(screen, 18, static_cast<int>(dicePrompt.size()) + 1, typed, 91);
    place(screen, 20, 1, "Redo from start", 91);
    place(screen, 21, 1, dicePrompt, 91);
    return screen;
}
