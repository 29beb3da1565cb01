// The screen in words (web/narration.cpp), worked out natively: screens made with the same
// operations and line editor the program uses, and the sentences the page is to say at each
// wait. The browser test holds the page to them; here are the cases a run seldom meets
// (a refusal with its message, a line that wraps and scrolls, the same wait twice).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/line_editor.hpp"
#include "keys/key_codes.hpp"
#include "program/program.hpp"
#include "screen/cp437.hpp"
#include "stops/messages.hpp"
#include "program/narration.hpp"

namespace {

// The screen of a run at the prompt, with the line editor as line input drives it: each
// step changes the screen, then the program waits, and the narration is asked.
struct PromptRun {
    TextScreen screen;
    ProgramState state;
    NarrationMemory memory;
    LineEditor editor;

    explicit PromptRun(int promptRow = 18) {
        printLine(screen, std::string(28, ' ') + cp437::boxTopLeft + std::string(22, cp437::boxHorizontal) + cp437::boxTopRight);
        printLine(screen, std::string(28, ' ') + cp437::boxVertical + "    Rattletumblekin   " + cp437::boxVertical);
        printLine(screen, "     After this screen, every key press will yield a roll of the dice,");
        printLine(screen, "           except for the ESC key, which will result in program exit.");
        while (screen.cursorRow < promptRow) lineEnd(screen);
        prompt();
    }

    void prompt() {
        putText(screen, diceCountPrompt);
        editor = LineEditor{};
        beginEditing(editor, screen);
    }

    std::string wait() {
        screen.markForced = true;
        const Narration said = narrateWait(screen, state, memory);
        screen.markForced = false;
        EXPECT_EQ(said.awaited, Awaited::line);
        return said.sentence;
    }

    void type(std::string_view bytes) { typeBytes(editor, screen, bytes); }
    void key(std::uint8_t character, std::uint8_t scanCode = 0) { editKey(editor, screen, KeyStroke{character, scanCode}); }

    // What line input does with a line that is not a number.
    void refuse(MessageNumber message = 0) {
        key(13);
        lineEnd(screen);
        if (message != 0) {
            lineEnd(screen);
            putText(screen, messageText(message));
        }
        lineEnd(screen);
        putText(screen, messageText(messageNumber::redoFromStart));
        lineEnd(screen);
        prompt();
    }
};

constexpr std::string_view promptWords = "Enter number of dice (1 or 2):";

TEST(Narration, TheTitleAndThePromptAreSaidOnceThenWhatIsTyped) {
    PromptRun run;
    EXPECT_EQ(run.wait(), "Rattletumblekin. After this screen, every key press will yield a roll of the dice, except for "
                          "the ESC key, which will result in program exit. " + std::string(promptWords));
    run.type("2");
    EXPECT_EQ(run.wait(), "You typed 2.");
    // Moving along the line changes nothing that is said.
    run.key(0, keyCode::left);
    EXPECT_EQ(run.wait(), "");
    run.key(0, keyCode::del);
    EXPECT_EQ(run.wait(), "The line is empty.");
}

TEST(Narration, ARefusalIsSaidWithItsMessageAndThePromptAgain) {
    struct Case {
        const char* name;
        int promptRow;  // 24: every refusal scrolls the window
        MessageNumber message;
        std::string words;
    };
    const std::vector<Case> cases{
        {"not a number", 18, 0, "Redo from start."},
        {"overflow", 18, errorNumber::overflow, "Overflow. Redo from start."},
        {"type mismatch at the bottom", 24, errorNumber::typeMismatch, "Type mismatch. Redo from start."},
        {"not a number at the bottom", 24, 0, "Redo from start."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PromptRun run(c.promptRow);
        run.wait();
        for (int attempt = 1; attempt <= 3; ++attempt) {
            SCOPED_TRACE(attempt);
            // The same refused line each time: only the place of the prompt tells them apart.
            run.type("two");
            EXPECT_EQ(run.wait(), "You typed two.");
            run.refuse(c.message);
            EXPECT_EQ(run.wait(), c.words + " " + std::string(promptWords));
        }
    }
}

TEST(Narration, ALineThatWrapsAndScrollsIsStillTheSameLine) {
    PromptRun run(24);
    run.wait();
    const std::string longLine(40, '7');
    run.type(longLine);
    EXPECT_EQ(run.wait(), "You typed " + longLine + ".");
    ASSERT_GT(run.screen.scrollCount, 0u) << "the line was to wrap below the window";
    run.key(0, keyCode::home);
    run.key(0, keyCode::ctrlEnd);
    EXPECT_EQ(run.wait(), "The line is empty.");
}

TEST(Narration, EachRollSaysItsDice) {
    struct Case {
        float diceCount, dieOne, dieTwo;
        const char* words;
    };
    const std::vector<Case> cases{
        {1, 5, 3, "You rolled 5."},
        {0, 6, 6, "You rolled 6."},  // every count but 2 is one die
        {2, 4, 2, "You rolled 4 and 2."},
        {2, 4, 4, "You rolled 4 and 4, a double."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        TextScreen screen;
        ProgramState state;
        NarrationMemory memory;
        state.diceCount = c.diceCount;
        state.dieOne = c.dieOne;
        state.dieTwo = c.dieTwo;
        clearScreen(screen);
        Narration said = narrateWait(screen, state, memory);
        EXPECT_EQ(said.awaited, Awaited::roll);
        EXPECT_EQ(said.sentence, c.words);
        // The same wait again, the screen untouched: nothing new.
        EXPECT_EQ(narrateWait(screen, state, memory).sentence, "");
        // The same dice again, a roll later: said again.
        clearScreen(screen);
        EXPECT_EQ(narrateWait(screen, state, memory).sentence, c.words);
    }
}

TEST(Narration, AReportThatWaitsForAKeyIsReadFromTheScreen) {
    PromptRun run;
    run.wait();
    run.type("12");
    run.key(0, keyCode::end);
    // The break: its mark after what was typed, then the return prompt on a row of its own.
    putText(run.screen, "*Break*");
    lineEnd(run.screen);
    putText(run.screen, messageText(messageNumber::hitAnyKey));
    const Narration said = narrateWait(run.screen, run.state, run.memory);
    EXPECT_EQ(said.awaited, Awaited::key);
    EXPECT_EQ(said.sentence, std::string(promptWords) + " 12*Break*. Hit any key to return to system.");
}

TEST(Narration, TheEndSaysTheCreditsWhenTheyAreShown) {
    const std::string ended = "The program has ended. Press any key or Play again to start again.";
    TextScreen screen;
    ProgramState state;
    EXPECT_EQ(narrateEnd(screen, state), ended);
    printLine(screen, "Brought to you by R.M. Pellicant (rmp@example.org)");
    state.creditsPass = 201;
    EXPECT_EQ(narrateEnd(screen, state), "Brought to you by R.M. Pellicant (rmp@example.org). " + ended);
}

}  // namespace
