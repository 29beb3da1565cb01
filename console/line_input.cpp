#include "console/line_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "console/line_editor.hpp"
#include "keys/key_codes.hpp"
#include "numbers/parse.hpp"
#include "stops/messages.hpp"
#include "stops/stops.hpp"
#include "terminal/terminal.hpp"

namespace {

// The end of editing without a line: the cursor goes after the last byte, where the report
// that follows is written.
void showWholeLine(LineEditor& editor) {
    editor.position = editor.buffer.size();
    showLine(editor, textScreen);
    textScreen.markForced = false;
    presentScreen();
}

void editFromKeyboard(LineEditor& editor) {
    for (;;) {
        textScreen.markForced = true;
        presentScreen();
        const KeyStroke key = nextKeyStroke();
        textScreen.markForced = false;
        std::uint8_t byte = 0;
        if (typedByte(key, byte)) {
            std::string group(1, static_cast<char>(byte));
            while (group.size() < typingGroupLimit && keyWaiting() && typedByte(keyQueue.front(), byte)) {
                group.push_back(static_cast<char>(byte));
                keyQueue.pop_front();
            }
            typeBytes(editor, textScreen, group);
            continue;
        }
        switch (editKey(editor, textScreen, key)) {
            case EditOutcome::keepEditing:
                break;
            case EditOutcome::lineEnded:
                return;
            case EditOutcome::breakRequested:
                showWholeLine(editor);
                breakStop();
        }
    }
}

// A byte of standard input as the key that types it. A line feed ends the line as a
// carriage return does, as lines end in POSIX text; no key types the byte 0, which is what
// a terminal sends for Ctrl+2.
KeyStroke keyOfInputByte(std::uint8_t byte) {
    if (byte == 10) return KeyStroke{13, 0};
    if (byte == 0) return KeyStroke{0, keyCode::ctrl2};
    return KeyStroke{byte, 0};
}

// lineEndedByReturn: the line before this one ended with a carriage return, so a line feed
// right after it is the rest of that line end (a CR LF file), not an empty line.
void editFromInput(LineEditor& editor, bool& lineEndedByReturn) {
    std::string group;
    const auto putGroupIn = [&] {
        if (group.empty()) return;
        typeBytes(editor, textScreen, group);
        group.clear();
    };
    bool firstByte = true;
    textScreen.markForced = true;
    presentScreen();
    for (;;) {
        // The keyboard's break works whatever standard input is, or a pipe that never
        // delivers would trap the user: Ctrl+C typed at the terminal is the break here too.
        // The other keys typed there stay queued for the roll loop.
        while (!awaitStandardInput()) {
            if (std::none_of(keyQueue.begin(), keyQueue.end(), isBreakKey)) continue;
            putGroupIn();
            showWholeLine(editor);
            breakStop();
        }
        std::uint8_t byte = 0;
        if (const InputRead read = readInputByte(byte); read != InputRead::byte) {
            const int readError = errno;
            putGroupIn();
            showWholeLine(editor);
            if (read == InputRead::failed) inputFailedStop(readError);
            reportFatalError(errorNumber::inputPastEndOfFile);
        }
        if (firstByte && lineEndedByReturn && byte == 10) {
            firstByte = false;
            continue;
        }
        firstByte = false;
        const KeyStroke key = keyOfInputByte(byte);
        std::uint8_t typed = 0;
        if (typedByte(key, typed)) {
            group.push_back(static_cast<char>(typed));
            if (group.size() < typingGroupLimit) continue;
            textScreen.markForced = false;
            putGroupIn();
        } else {
            textScreen.markForced = false;
            putGroupIn();
            switch (editKey(editor, textScreen, key)) {
                case EditOutcome::keepEditing:
                    break;
                case EditOutcome::lineEnded:
                    lineEndedByReturn = byte == 13;
                    return;
                case EditOutcome::breakRequested:
                    showWholeLine(editor);
                    breakStop();
            }
        }
        textScreen.markForced = true;
        presentScreen();
    }
}

}  // namespace

MessageNumber refusalMessage(ParseOutcome outcome) {
    switch (outcome) {
        case ParseOutcome::typeMismatch: return errorNumber::typeMismatch;
        case ParseOutcome::overflow: return errorNumber::overflow;
        case ParseOutcome::number:
        case ParseOutcome::notANumber: break;
    }
    return 0;
}

Single inputNumber(std::string_view prompt) {
    bool lineEndedByReturn = false;
    for (;;) {
        putText(textScreen, prompt);
        LineEditor editor;
        beginEditing(editor, textScreen);
        if (inputIsConsole()) {
            editFromKeyboard(editor);
        } else {
            editFromInput(editor, lineEndedByReturn);
        }
        textScreen.markForced = false;
        lineEnd(textScreen);
        const ParsedNumber parsed = parseNumber(editor.buffer);
        if (parsed.outcome == ParseOutcome::number) {
            presentScreen();
            return parsed.value;
        }
        if (const MessageNumber message = refusalMessage(parsed.outcome); message != 0) {
            lineEnd(textScreen);
            putText(textScreen, messageText(message));
        }
        lineEnd(textScreen);
        putText(textScreen, messageText(messageNumber::redoFromStart));
        lineEnd(textScreen);
    }
}
