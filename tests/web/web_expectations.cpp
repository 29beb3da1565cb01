// What the browser edition must show, worked out natively: the same screens and predicted
// rolls the terminal runs are held to, as JSON for the browser test. The page draws with the
// libraries compiled to WebAssembly; holding it to the native numbers shows that a clock
// reading gives the same dice in both.
//   web_expectations CLOCK DICE ROLLS [CLOCK DICE ROLLS]...
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "dice_prediction.hpp"
#include "program/credits.hpp"
#include "program_screens.hpp"

namespace {

// The line the browser test types to be refused.
constexpr std::string_view refusedText = "two";

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Rows top to bottom, each its text and the SGR foreground of every cell; 0 for a blank,
// whose colour nobody sees.
std::string screenJson(const ExpectedScreen& screen) {
    std::string out = "[";
    for (std::size_t row = 0; row < screen.rows.size(); ++row) {
        std::string text;
        std::string colours;
        for (std::size_t column = 0; column < screen.rows[row].size(); ++column) {
            const ExpectedCell& cell = screen.rows[row][column];
            text += cell.glyph;
            if (column > 0) colours += ",";
            colours += std::to_string(cell.glyph == " " ? 0 : cell.foreground);
        }
        if (row > 0) out += ",\n  ";
        out += "{\"text\":" + quoted(text) + ",\"fg\":[" + colours + "]}";
    }
    return out + "]";
}

std::string runJson(const std::string& clock, int diceCount, int count) {
    std::string out = "{\"clock\":" + quoted(clock) + ",\"diceCount\":" + std::to_string(diceCount) + ",\"rolls\":[";
    const std::vector<PredictedRoll> rolls = predictRolls(clock, count);
    for (std::size_t i = 0; i < rolls.size(); ++i) {
        const PredictedRoll& roll = rolls[i];
        if (i > 0) out += ",\n";
        out += "{\"dieOne\":" + std::to_string(roll.dieOne) + ",\"dieTwo\":" + std::to_string(roll.dieTwo) +
               ",\"bars\":" + std::to_string(roll.bars) + ",\"idlePasses\":" + std::to_string(roll.idlePasses) +
               ",\"screen\":" + screenJson(rollScreen(roll, diceCount)) + "}";
    }
    return out + "]}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (argc - 1) % 3 != 0) {
        std::fputs("usage: web_expectations CLOCK DICE ROLLS [CLOCK DICE ROLLS]...\n", stderr);
        return 2;
    }
    std::string runs;
    for (int at = 1; at + 2 < argc; at += 3) {
        if (!runs.empty()) runs += ",\n";
        runs += runJson(argv[at], std::atoi(argv[at + 1]), std::atoi(argv[at + 2]));
    }
    const std::string credits =
        "Brought to you by " + std::string(authorName) + " (" + std::string(authorAddress) + ")";
    std::cout << "{\"title\":" << screenJson(titleScreen()) << ",\n\"refused\":{\"typed\":" << quoted(refusedText)
              << ",\"screen\":" << screenJson(refusedLineScreen(std::string(refusedText))) << "},\n\"prompt\":"
              << quoted(dicePrompt) << ",\n\"creditsLine\":" << quoted(credits) << ",\n\"runs\":[" << runs << "]}\n";
    return 0;
}
