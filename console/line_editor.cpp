/*
 * Turns one key at a time into an edit of a line of text and repaints that line in the screen
 * model. A key is first reduced to an action, insert mode is ended if the action calls for it, the
 * buffer and position change, and the line is then painted again from its first cell. beginEditing
 * has to come first, because it sets the rows and column that each later painting is measured
 * from. The edits keep the position between 0 and the buffer's size, which the erase, replace and
 * resize calls depend on.
 */
#include "console/line_editor.hpp"

#include <algorithm>

#include "keys/key_codes.hpp"

namespace {

enum class KeyAction {
    type,
    enter,
    backspace,
    deleteHere,
    clearLine,
    deleteToEnd,
    home,
    end,
    left,
    right,
    wordLeft,
    wordRight,
    tab,
    switchInsert,
    breakKey,
    switchKeyLine,
    nothingInsertOff,  // Ctrl+J: only ends insert mode
    nothing,
    bell,
};

// Extended keys that mean nothing to the editor but are real keys to the user, so they get
// the bell rather than silence: cursor moves the line has no room for, Alt and shifted
// function keys, Shift+Tab, Ctrl+PrtSc, Ctrl+2.
bool isBellCode(std::uint8_t code) {
    switch (code) {
        case keyCode::ctrl2:
        case keyCode::shiftTab:
        case keyCode::up:
        case keyCode::pageUp:
        case keyCode::down:
        case keyCode::pageDown:
        case keyCode::ctrlPrintScreen:
        case keyCode::ctrlPageDown:
        case keyCode::ctrlHome:
        case keyCode::ctrlPageUp:
            return true;
        default:
            break;
    }
    // Both ends belong to the range, so each pair below gives the first and last code of a run.
    const auto within = [code](std::uint8_t first, std::uint8_t last) { return code >= first && code <= last; };
    using namespace keyCode;
    return within(altQ, altP) || within(altA, altL) || within(altZ, altM) || within(alt1, altEquals) ||
           within(shiftF1, altF10) || within(shiftF11, altF12);  // Shift, Ctrl, Alt with the function keys
}

// Control codes without a case, such as 1 or 4, fall to the default and go into the line as
// characters.
KeyAction byteAction(std::uint8_t character) {
    switch (character) {
        case 2: return KeyAction::wordLeft;         // Ctrl+B
        case 5: return KeyAction::deleteToEnd;      // Ctrl+E
        case 6: return KeyAction::wordRight;        // Ctrl+F
        case 7:                                     // Ctrl+G
        case 12:                                    // Ctrl+L
        case 30:                                    // Ctrl+^
        case 31: return KeyAction::bell;            // Ctrl+_
        case 8: return KeyAction::backspace;        // Backspace, Ctrl+H
        case 9: return KeyAction::tab;              // Tab, Ctrl+I
        case 10: return KeyAction::nothingInsertOff;  // Ctrl+J, Ctrl+Enter
        case 11: return KeyAction::home;            // Ctrl+K
        case 13: return KeyAction::enter;           // Enter, Ctrl+M
        case 14: return KeyAction::end;             // Ctrl+N
        case 18: return KeyAction::switchInsert;    // Ctrl+R
        case 20: return KeyAction::switchKeyLine;   // Ctrl+T
        case 21:                                    // Ctrl+U
        case 27: return KeyAction::clearLine;       // Escape, Ctrl+[
        case 28: return KeyAction::right;           // Ctrl+Backslash
        case 29: return KeyAction::left;            // Ctrl+]
        default: return KeyAction::type;
    }
}

KeyAction extendedAction(std::uint8_t code) {
    switch (code) {
        case keyCode::home: return KeyAction::home;
        case keyCode::left: return KeyAction::left;
        case keyCode::right: return KeyAction::right;
        case keyCode::end: return KeyAction::end;
        case keyCode::insert: return KeyAction::switchInsert;
        case keyCode::del: return KeyAction::deleteHere;
        case keyCode::ctrlLeft: return KeyAction::wordLeft;
        case keyCode::ctrlRight: return KeyAction::wordRight;
        case keyCode::ctrlEnd: return KeyAction::deleteToEnd;
        default: break;
    }
    if (isBellCode(code)) return KeyAction::bell;
    // F1-F12, and extended keys nobody reads at all.
    return KeyAction::nothing;
}

// The break test comes first, so a break key never reaches the tables below. After it, a character
// of 0 marks an extended key, and only then does the scan code decide.
KeyAction actionOf(KeyStroke key) {
    if (isBreakKey(key)) return KeyAction::breakKey;
    return key.character != 0 ? byteAction(key.character) : extendedAction(key.scanCode);
}

// switchInsert has to stay out of this list: editKey clears the mode before it acts, so the toggle
// would then turn insert mode on every time. Backspace, Delete, Tab and typed bytes keep the mode
// as it is.
bool endsInsertMode(KeyAction action) {
    switch (action) {
        case KeyAction::enter:
        case KeyAction::clearLine:
        case KeyAction::deleteToEnd:
        case KeyAction::home:
        case KeyAction::end:
        case KeyAction::left:
        case KeyAction::right:
        case KeyAction::wordLeft:
        case KeyAction::wordRight:
        case KeyAction::nothingInsertOff:
            return true;
        default:
            return false;
    }
}

// Only ASCII letters and digits count, so bytes from 128 up separate words just as blanks and
// punctuation do.
bool isWordByte(char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
}

// Goes back over separators, then over the word before them. In "AB  CD", position 4 goes to 2 and
// then 0, while position 5, inside CD, stops at 4. At 0 it stays.
std::size_t wordLeftOf(const std::string& buffer, std::size_t position) {
    while (position > 0 && !isWordByte(buffer[position - 1])) --position;
    while (position > 0 && isWordByte(buffer[position - 1])) --position;
    return position;
}

// Leaves the current word, then skips separators to the start of the next: in "AB  CD", 0 goes to
// 2 and then 4. With no further word it ends at buffer.size().
std::size_t wordRightOf(const std::string& buffer, std::size_t position) {
    while (position < buffer.size() && isWordByte(buffer[position])) ++position;
    while (position < buffer.size() && !isWordByte(buffer[position])) ++position;
    return position;
}

// The length is checked before anything changes, so a refused group leaves both buffer and
// position alone. A full line of 255 bytes can still be overwritten, but an insert into it is
// refused.
void typeInto(LineEditor& editor, TextScreen& screen, std::string_view bytes) {
    const std::size_t length = editor.buffer.size();
    const std::size_t newLength =
        editor.insertMode ? length + bytes.size() : std::max(length, editor.position + bytes.size());
    if (newLength > lineCapacity) {
        ++screen.bellsPending;
        return;
    }
    if (editor.insertMode) {
        editor.buffer.insert(editor.position, bytes);
    } else {
        // Overwriting may run past the end: with 10 bytes, position 8 and 5 new ones, 2 are
        // replaced and 3 appended, giving 13.
        editor.buffer.replace(editor.position, std::min(bytes.size(), length - editor.position), bytes);
    }
    editor.position += bytes.size();
}

// Counts cells from column 1 of the line's first row. With startColumn 78, index 5 gives 82, which
// is the line's second row, column 3.
std::size_t cellOffset(const LineEditor& editor, std::size_t index) {
    return static_cast<std::size_t>(editor.startColumn - 1) + index;
}

int rowOfLineRow(const LineEditor& editor, std::size_t lineRow) {
    if (lineRow == 0) return editor.startRow;
    return editor.continueRow + static_cast<int>(lineRow) - 1;
}

// Screen row and column of the cell that shows the byte at index (buffer.size() included).
int lineCellRow(const LineEditor& editor, std::size_t index) {
    return rowOfLineRow(editor, cellOffset(editor, index) / screenColumns);
}

int lineCellColumn(const LineEditor& editor, std::size_t index) {
    return static_cast<int>(cellOffset(editor, index) % screenColumns) + 1;
}

}  // namespace

void beginEditing(LineEditor& editor, TextScreen& screen) {
    if (screen.cursorColumn == 81) lineEnd(screen);
    // Also sets shownLength to 0, so the first display doesn't blank cells on behalf of an earlier
    // line.
    editor = LineEditor{};
    editor.startRow = screen.cursorRow;
    editor.startColumn = screen.cursorColumn;
    // Below row 24 there is no row; reaching the line's second row then scrolls first.
    editor.continueRow = std::min(editor.startRow + 1, screenRows);
    showLine(editor, screen);
}

// byte is written only when the result is true.
bool typedByte(KeyStroke key, std::uint8_t& byte) {
    if (key.character == 0 || actionOf(key) != KeyAction::type) return false;
    byte = key.character;
    return true;
}

void showLine(LineEditor& editor, TextScreen& screen) {
    const std::size_t length = editor.buffer.size();
    // A cursor after a last byte in column 80 stands in column 1 of the next row, and that
    // cell is written (blank), so the row exists and the mark never rests beyond column 80.
    std::size_t needed = length;
    // With startColumn 1 and 80 bytes, the position after the last is offset 80, so 81 cells are
    // needed.
    if (editor.position == length && length > 0 && cellOffset(editor, length) % screenColumns == 0) ++needed;

    if (needed > 0) {
        const std::size_t lastLineRow = cellOffset(editor, needed - 1) / screenColumns;
        // Each scroll carries the line up a row, so its anchors follow. A line begun on row 24
        // continues at 25; one scroll makes that 23 and 24. Begun on row 25, only the continuation
        // moves. The lastLineRow > 0 test matters there: a line that fits on row 25 would
        // otherwise scroll without end, since its startRow never changes.
        while (lastLineRow > 0 && rowOfLineRow(editor, lastLineRow) > windowBottomRow) {
            scrollWindow(screen);
            --editor.continueRow;
            if (editor.startRow <= windowBottomRow) --editor.startRow;
        }
    }

    const std::uint8_t attribute = currentAttribute(screen);
    // After a line shrinks from 12 cells to 9, all 12 are painted, the last three as blanks.
    const std::size_t written = std::max(needed, editor.shownLength);
    for (std::size_t index = 0; index < written; ++index) {
        const std::uint8_t code = index < length ? static_cast<std::uint8_t>(editor.buffer[index]) : std::uint8_t{32};
        screen.at(lineCellRow(editor, index), lineCellColumn(editor, index)) = Cell{code, attribute};
    }
    // Holds needed rather than written, so cells blanked just now are not blanked again next time.
    editor.shownLength = needed;

    screen.cursorRow = lineCellRow(editor, editor.position);
    screen.cursorColumn = lineCellColumn(editor, editor.position);
    screen.markShape = editor.insertMode ? CursorShape::insert : CursorShape::normal;
}

void typeBytes(LineEditor& editor, TextScreen& screen, std::string_view bytes) {
    typeInto(editor, screen, bytes);
    showLine(editor, screen);
}

EditOutcome editKey(LineEditor& editor, TextScreen& screen, KeyStroke key) {
    const KeyAction action = actionOf(key);
    // Done before the action, so the blank that Right adds at the end of the line is typed with
    // insert mode already off.
    if (endsInsertMode(action)) editor.insertMode = false;
    std::string& buffer = editor.buffer;
    EditOutcome outcome = EditOutcome::keepEditing;
    switch (action) {
        case KeyAction::type: {
            const char byte = static_cast<char>(key.character);
            typeInto(editor, screen, std::string_view(&byte, 1));
            break;
        }
        case KeyAction::enter:
            outcome = EditOutcome::lineEnded;
            break;
        case KeyAction::backspace:
            if (editor.position > 0) {
                --editor.position;
                buffer.erase(editor.position, 1);
            } else if (!buffer.empty()) {
                // In column one of the line there is nothing to the left, so the byte under the
                // cursor goes instead and the position stays 0.
                buffer.erase(0, 1);
            }
            break;
        case KeyAction::deleteHere:
            if (editor.position < buffer.size()) buffer.erase(editor.position, 1);
            break;
        case KeyAction::clearLine:
            buffer.clear();
            editor.position = 0;
            break;
        case KeyAction::deleteToEnd:
            // The position is never beyond the end, so this can only shorten the line.
            buffer.resize(editor.position);
            break;
        case KeyAction::home:
            editor.position = 0;
            break;
        case KeyAction::end:
            editor.position = buffer.size();
            break;
        case KeyAction::left:
            if (editor.position > 0) --editor.position;
            break;
        case KeyAction::right:
            if (editor.position < buffer.size()) {
                ++editor.position;
            } else {
                // At the end of the line Right types a blank, and on a full line it gets the bell
                // from typeInto.
                typeInto(editor, screen, " ");
            }
            break;
        case KeyAction::wordLeft:
            editor.position = wordLeftOf(buffer, editor.position);
            break;
        case KeyAction::wordRight:
            editor.position = wordRightOf(buffer, editor.position);
            break;
        case KeyAction::tab:
            // Stops are counted from the start of the line, not the screen: position 5 gets 3
            // blanks, position 8 gets 8. Outside insert mode the blanks overwrite what is there.
            // At 248 the 8 blanks would make 256 bytes, so none go in.
            typeInto(editor, screen, std::string(8 - editor.position % 8, ' '));
            break;
        case KeyAction::switchInsert:
            editor.insertMode = !editor.insertMode;
            break;
        case KeyAction::breakKey:
            editor.position = buffer.size();
            outcome = EditOutcome::breakRequested;
            break;
        case KeyAction::switchKeyLine:
            screen.keyLineShown = !screen.keyLineShown;
            if (screen.keyLineShown) {
                writeKeyLine(screen);
            } else {
                eraseKeyLine(screen);
            }
            break;
        // Ctrl+J has already had its effect above, where insert mode was ended.
        case KeyAction::nothingInsertOff:
        case KeyAction::nothing:
            break;
        case KeyAction::bell:
            ++screen.bellsPending;
            break;
    }
    // Needed even when the text is unchanged, since a moved position or a switched mode reaches
    // the screen only through here.
    showLine(editor, screen);
    return outcome;
}
