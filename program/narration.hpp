#pragma once
#include <cstdint>
#include <string>

#include "program/state.hpp"
#include "screen/screen.hpp"

// The program's screens in words, for those who cannot see them or cannot read them at the
// size they are shown (the page's live region and its caption): what the program's state
// and its screen model say, as plain sentences, each time the program waits for the user
// and when it ends. Every sentence said of the program is made here.

// What the program waits for, as the page offers it: the dice count (a line), a key after
// a roll, or a key after a report ("Hit any key to return to system").
enum class Awaited { line, roll, key };

// What was said before, so that a wait which shows nothing new says nothing.
struct NarrationMemory {
    bool promptSeen = false;
    // The row of the prompt being answered, counted from the top of the screen as it stood
    // before any scroll: a line that wraps and scrolls the window does not move it, a
    // refusal and the prompt written again below it do.
    std::uint64_t promptRow = 0;
    std::string typed;
    std::string said;
    std::uint64_t saidAtClear = 0;
    std::uint64_t saidAtScroll = 0;
};

struct Narration {
    Awaited awaited = Awaited::key;
    std::string sentence;  // UTF-8; empty when there is nothing new to say
};

// The program is about to wait for the user: what for, and what is new on the screen.
Narration narrateWait(const TextScreen& screen, const ProgramState& state, NarrationMemory& memory);

// The program has ended: the credits if they are shown, and how to start again.
std::string narrateEnd(const TextScreen& screen, const ProgramState& state);

// The words of the screen's rows first to last: their text without the box-drawing and
// block characters, rows run together into sentences, each paragraph closed by a full stop.
std::string screenWords(const TextScreen& screen, int firstRow, int lastRow);

// The name the page knows each wait by.
const char* awaitedName(Awaited awaited);
