#include "program/narration.hpp"

#include <algorithm>
#include <string_view>

#include "program/program.hpp"
#include "screen/glyphs.hpp"

namespace {

constexpr std::string_view endedWords = "The program has ended. Press any key or Play again to start again.";

// The box-drawing, block and shade characters: drawing, not words.
bool isDrawing(std::uint8_t code) { return code >= 0xB0 && code <= 0xDF; }

// One row as words: drawing taken for blanks, runs of blanks as one, none at either end.
std::string rowWords(const TextScreen& screen, int row, int fromColumn = 1) {
    std::string words;
    bool blankBefore = false;
    for (int column = fromColumn; column <= screenColumns; ++column) {
        const std::uint8_t code = screen.at(row, column).code;
        if (code == ' ' || code == 0 || code == 0xFF || isDrawing(code)) {
            blankBefore = !words.empty();
            continue;
        }
        if (blankBefore) words += ' ';
        blankBefore = false;
        const EncodedGlyph& glyph = utf8Glyphs[code];
        words.append(glyph.bytes.data(), glyph.size);
    }
    return words;
}

bool endsSentence(const std::string& words) {
    return !words.empty() && std::string_view(".:!?").find(words.back()) != std::string_view::npos;
}

void closeSentence(std::string& words) {
    if (!words.empty() && !endsSentence(words)) words += '.';
}

bool startsUpper(const std::string& words) { return !words.empty() && words.front() >= 'A' && words.front() <= 'Z'; }

void append(std::string& sentence, std::string_view more) {
    if (more.empty()) return;
    if (!sentence.empty()) sentence += ' ';
    sentence += more;
}

// Where the line being typed begins: the row, at or above the cursor, that starts with the
// prompt; 0 when there is none.
int promptRowOf(const TextScreen& screen) {
    for (int row = std::min(screen.cursorRow, windowBottomRow); row >= 1; --row) {
        bool prompt = true;
        for (std::size_t at = 0; at < diceCountPrompt.size() && prompt; ++at) {
            prompt = screen.at(row, static_cast<int>(at) + 1).code == static_cast<std::uint8_t>(diceCountPrompt[at]);
        }
        if (prompt) return row;
    }
    return 0;
}

// The line as typed so far: from the end of the prompt to the bottom of the text window, as
// the line editor shows it, trailing blanks left out.
std::string typedLine(const TextScreen& screen, int promptRow) {
    std::string typed;
    std::size_t kept = 0;
    int column = static_cast<int>(diceCountPrompt.size()) + 1;
    for (int row = promptRow; row <= windowBottomRow; ++row, column = 1) {
        for (; column <= screenColumns; ++column) {
            const std::uint8_t code = screen.at(row, column).code;
            const EncodedGlyph& glyph = utf8Glyphs[code];
            typed.append(glyph.bytes.data(), glyph.size);
            if (code != ' ' && code != 0) kept = typed.size();
        }
    }
    typed.resize(kept);
    return typed;
}

std::string typedWords(const std::string& typed) {
    if (typed.empty()) return "The line is empty.";
    return "You typed " + typed + ".";
}

std::string promptWords() {
    const std::size_t first = diceCountPrompt.find_first_not_of(' ');
    const std::size_t last = diceCountPrompt.find_last_not_of(' ');
    return std::string(diceCountPrompt.substr(first, last - first + 1));
}

// The last paragraph that ends at lastRow or, when that row is blank, just above it, but
// not above lowestRow.
std::string paragraphAbove(const TextScreen& screen, int lastRow, int lowestRow) {
    if (lastRow >= lowestRow && rowWords(screen, lastRow).empty()) --lastRow;
    int firstRow = lastRow;
    while (firstRow - 1 >= lowestRow && !rowWords(screen, firstRow - 1).empty()) --firstRow;
    return firstRow > lastRow ? std::string{} : screenWords(screen, firstRow, lastRow);
}

std::string lineWaitWords(const TextScreen& screen, NarrationMemory& memory) {
    const int promptRow = promptRowOf(screen);
    if (promptRow == 0) return {};
    const std::string typed = typedLine(screen, promptRow);
    const std::uint64_t row = screen.scrollCount + static_cast<std::uint64_t>(promptRow);
    const bool newPrompt = !memory.promptSeen || row != memory.promptRow;
    std::string sentence;
    if (newPrompt) {
        if (!memory.promptSeen) {
            sentence = screenWords(screen, 1, promptRow - 1);
        } else {
            // A refusal: its message and "Redo from start" stand between the line refused and
            // the prompt written again.
            const std::uint64_t refusedRow = memory.promptRow;
            const int lowest = refusedRow > screen.scrollCount ? static_cast<int>(refusedRow - screen.scrollCount) + 1 : 1;
            sentence = paragraphAbove(screen, promptRow - 1, lowest);
        }
        append(sentence, promptWords());
        if (!typed.empty()) append(sentence, typedWords(typed));
    } else if (typed != memory.typed) {
        sentence = typedWords(typed);
    }
    memory.promptSeen = true;
    memory.promptRow = row;
    memory.typed = typed;
    return sentence;
}

std::string rollWords(const ProgramState& state) {
    const int one = static_cast<int>(state.dieOne);
    const int two = static_cast<int>(state.dieTwo);
    if (!wantsTwoDice(state.diceCount)) return "You rolled " + std::to_string(one) + ".";
    std::string sentence = "You rolled " + std::to_string(one) + " and " + std::to_string(two);
    return sentence + (one == two ? ", a double." : ".");
}

}  // namespace

std::string screenWords(const TextScreen& screen, int firstRow, int lastRow) {
    std::string sentence;
    bool paragraphEnded = false;
    for (int row = std::max(firstRow, 1); row <= std::min(lastRow, screenRows); ++row) {
        const std::string words = rowWords(screen, row);
        if (words.empty()) {
            paragraphEnded = true;
            continue;
        }
        // A row that goes on with a capital after one without a stop starts a sentence too.
        if (paragraphEnded || (!endsSentence(sentence) && startsUpper(words))) closeSentence(sentence);
        append(sentence, words);
        paragraphEnded = false;
    }
    closeSentence(sentence);
    return sentence;
}

Narration narrateWait(const TextScreen& screen, const ProgramState& state, NarrationMemory& memory) {
    Narration narration;
    if (screen.markForced) {
        narration.awaited = Awaited::line;
        narration.sentence = lineWaitWords(screen, memory);
        if (!narration.sentence.empty()) memory.said = narration.sentence;
        return narration;
    }
    // The roll sets the dice; before the first roll only a report waits for a key.
    narration.awaited = state.dieOne != 0 ? Awaited::roll : Awaited::key;
    const std::string sentence = narration.awaited == Awaited::roll
                                     ? rollWords(state)
                                     : paragraphAbove(screen, std::min(screen.cursorRow, windowBottomRow), 1);
    // The same wait again, with the screen as it was: nothing new. The same dice rolled
    // again come after a clearScreen, and are said again.
    const bool same = sentence == memory.said && screen.clearCount == memory.saidAtClear &&
                      screen.scrollCount == memory.saidAtScroll;
    memory.said = sentence;
    memory.saidAtClear = screen.clearCount;
    memory.saidAtScroll = screen.scrollCount;
    if (!same) narration.sentence = sentence;
    return narration;
}

std::string narrateEnd(const TextScreen& screen, const ProgramState& state) {
    std::string sentence;
    if (state.creditsPass > 0) sentence = screenWords(screen, 1, windowBottomRow);
    append(sentence, endedWords);
    return sentence;
}

const char* awaitedName(Awaited awaited) {
    switch (awaited) {
        case Awaited::line: return "line";
        case Awaited::roll: return "roll";
        case Awaited::key: return "key";
    }
    return "key";
}
