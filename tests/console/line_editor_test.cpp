/*
 * Drives the line editor against an in-memory TextScreen and checks both what the line holds and
 * what the screen shows. A test puts the cursor somewhere, starts editing there, feeds keys or
 * groups of bytes, then reads buffer, position and insert mode from the editor and cells, cursor,
 * scrolls and bells from the screen. Editing has to begin before the first key, because the start
 * cell comes from the cursor. Tables of cases rebuild screen and editor for each row. The last
 * test sends raw terminal bytes through the key decoder first, so that decoder and editor are
 * checked together.
 */
#include "console/line_editor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/line_input.hpp"
#include "keys/key_codes.hpp"
#include "keys/key_decoder.hpp"
#include "support/key_strokes.hpp"
#include "support/screen_text.hpp"

namespace {

// A screen full of something other than blanks, so that any cell the editor touches shows.
class LineEditorTest : public ::testing::Test {
protected:
    // Runs before each test, and is also called by hand wherever one test needs a second fresh
    // start. It does not begin editing; begin() must follow.
    void SetUp() override {
        screen = TextScreen{};
        editor = LineEditor{};
        for (int row = 1; row <= screenRows; ++row) {
            for (int column = 1; column <= screenColumns; ++column) {
                // The letter names the row a cell started on: row 18 holds R, row 24 X, row 25 Y.
                // After a scroll it therefore tells where a row came from, and attribute 0x1E
                // tells that nobody has written the cell.
                screen.at(row, column) = Cell{static_cast<std::uint8_t>('A' + (row - 1)), 0x1E};
            }
        }
        screen.foreground = 12;  // current attribute 12: tells written cells from old ones
    }

    // The cursor has to be placed before beginEditing, which takes the line's start cell from it.
    // Column 81 is accepted too: it means that column 80 has been filled and the wrap is still
    // due.
    void begin(int row, int column) {
        screen.cursorRow = row;
        screen.cursorColumn = column;
        beginEditing(editor, screen);
    }

    // Only for keys that keep the line open: Enter or a break key fails here, so tests of those
    // call editKey themselves. A failed ASSERT leaves this helper only, not the test that called
    // it.
    void press(const std::vector<KeyStroke>& keys) {
        for (const KeyStroke k : keys) ASSERT_EQ(editKey(editor, screen, k), EditOutcome::keepEditing);
    }
    void press(KeyStroke k) { press(std::vector<KeyStroke>{k}); }

    // Screen and editor belong together, since the editor's start row and column refer to cells of
    // this screen; replace both or neither.
    TextScreen screen;
    LineEditor editor;
};

TEST_F(LineEditorTest, KeysEditTheLineAsTheTableSays) {
    // typedFirst goes in as one group through typeBytes, keys then one by one through editKey.
    // bells is the total for the row, typedFirst included.
    struct Case {
        const char* name;
        std::string typedFirst;
        std::vector<KeyStroke> keys;
        std::string buffer;
        std::size_t position;
        bool insertMode;
        int bells;
    };
    // Tab fills with blanks up to the next multiple of 8: from position 3 it writes 5, from 7 just
    // one, from 0 all 8. In overwrite mode those blanks replace text, so "abcdef" with Tab at 1
    // becomes "a" and 7 blanks; in insert mode they push the text right. The bell row lists 22
    // keys and expects one bell for each.
    const std::vector<Case> cases = {
        {"overwrite at home", "123", {homeKey, typedKey('9')}, "923", 1, false, 0},
        {"insert at home", "123", {homeKey, insKey, typedKey('9')}, "9123", 1, true, 0},
        {"Ctrl+K, Ctrl+R as Home, Ins", "123", {typedKey(11), typedKey(18), typedKey('9')}, "9123", 1, true, 0},
        {"overwrite in the middle, then append", "123", {leftKey, typedKey('x'), typedKey('y')}, "12xy", 4, false, 0},
        {"Backspace at position 0 deletes the byte there", "ab", {homeKey, backspaceKey}, "b", 0, false, 0},
        {"Backspace on an empty line", "", {backspaceKey}, "", 0, false, 0},
        {"Backspace in the middle", "abc", {leftKey, backspaceKey}, "ac", 1, false, 0},
        {"Del at home", "abc", {homeKey, delKey}, "bc", 0, false, 0},
        {"Del at the end", "abc", {delKey}, "abc", 3, false, 0},
        {"Escape empties", "abc", {escapeKey}, "", 0, false, 0},
        {"Ctrl+U empties", "abc", {leftKey, typedKey(21)}, "", 0, false, 0},
        {"Ctrl+End deletes to the end", "abcdef", {homeKey, rightKey, rightKey, ctrlEndKey}, "ab", 2, false, 0},
        {"Ctrl+E deletes to the end", "abcdef", {leftKey, leftKey, typedKey(5)}, "abcd", 4, false, 0},
        {"End, Ctrl+N", "abc", {homeKey, endKey, homeKey, typedKey(14)}, "abc", 3, false, 0},
        {"Left stops at 0", "ab", {leftKey, leftKey, leftKey, typedKey(29)}, "ab", 0, false, 0},
        {"Right at the end types a blank", "12", {rightKey}, "12 ", 3, false, 0},
        {"Ctrl+Backslash is Right", "12", {homeKey, typedKey(28)}, "12", 1, false, 0},
        {"Tab at position 3", "123", {tabKey}, "123     ", 8, false, 0},
        {"Tab at position 0", "", {tabKey}, "        ", 8, false, 0},
        {"Tab at position 7", "1234567", {typedKey(9)}, "1234567 ", 8, false, 0},
        {"Tab overwrites", "abcdef", {homeKey, rightKey, tabKey}, "a       ", 8, false, 0},
        {"Tab inserts and keeps insert mode", "ab", {homeKey, insKey, tabKey}, "        ab", 8, true, 0},
        {"typed control bytes", "", {typedKey(1), typedKey(4), typedKey(15), typedKey(26), typedKey(127), typedKey(255)}, "\x01\x04\x0F\x1A\x7F\xFF", 6,
         false, 0},
        {"bell keys", "ab",
         {typedKey(7), typedKey(12), typedKey(30), typedKey(31), extendedKey(keyCode::up), extendedKey(keyCode::down),
          extendedKey(keyCode::pageUp), extendedKey(keyCode::pageDown), extendedKey(keyCode::ctrlHome),
          extendedKey(keyCode::ctrlPageUp), extendedKey(keyCode::ctrlPageDown), extendedKey(keyCode::shiftTab),
          extendedKey(keyCode::altQ), extendedKey(keyCode::altM), extendedKey(keyCode::alt1), extendedKey(keyCode::altEquals),
          extendedKey(keyCode::shiftF1), extendedKey(keyCode::altF10), extendedKey(keyCode::shiftF11), extendedKey(keyCode::altF12),
          extendedKey(keyCode::ctrlPrintScreen), extendedKey(keyCode::ctrl2)},
         "ab", 2, false, 22},
        {"F1-F12 and dropped codes do nothing", "ab",
         {extendedKey(keyCode::f1), extendedKey(keyCode::f10), extendedKey(keyCode::f11), extendedKey(keyCode::f12),
          extendedKey(keyCode::altEscape), extendedKey(keyCode::altKeypadMinus), extendedKey(keyCode::ctrlUp),
          extendedKey(255)},  // no key has the code 255
         "ab", 2, false, 0},
        {"Ins twice", "ab", {insKey, insKey}, "ab", 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp once per test, not once per row. Without this call the 22
        // bells of the bell row would still be counted in the next row, which expects none.
        SetUp();
        begin(5, 1);
        typeBytes(editor, screen, c.typedFirst);
        press(c.keys);
        EXPECT_EQ(editor.buffer, c.buffer);
        EXPECT_EQ(editor.position, c.position);
        EXPECT_EQ(editor.insertMode, c.insertMode);
        EXPECT_EQ(screen.bellsPending, c.bells);
    }
}

TEST_F(LineEditorTest, SomeKeysEndInsertModeOthersKeepIt) {
    struct Case {
        KeyStroke k;
        bool insertAfter;
    };
    // Keys that move the cursor by themselves or cut the line with Escape or Ctrl+End end insert
    // mode. Typing, Tab, Backspace and Del keep it, and so do keys that only ring the bell or do
    // nothing.
    const std::vector<Case> cases = {
        {homeKey, false},      {endKey, false},     {leftKey, false},       {rightKey, false},
        {ctrlLeftKey, false},  {ctrlRightKey, false}, {ctrlEndKey, false},  {escapeKey, false},
        {typedKey(10), false},      {typedKey(2), false},     {typedKey(6), false},        {typedKey(14), false},
        {typedKey('x'), true},      {tabKey, true},      {backspaceKey, true},   {delKey, true},
        {ctrlT, true},         {extendedKey(keyCode::f1), true}, {extendedKey(keyCode::up), true},  {typedKey(7), true},
        {extendedKey(200), true},  // no key has the code 200
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << int{c.k.character} << "/" << int{c.k.scanCode});
        SetUp();
        begin(5, 1);
        typeBytes(editor, screen, "abc def");
        // Ins comes last because Home and Right would switch insert mode off again. The cursor
        // ends at position 1, inside the text, so moves and deletions in both directions have
        // something to act on.
        press({homeKey, rightKey, insKey});
        // Makes sure insert mode is really on; otherwise the rows that expect it to end would pass
        // without testing anything.
        ASSERT_EQ(screen.markShape, CursorShape::insert);
        press(c.k);
        EXPECT_EQ(editor.insertMode, c.insertAfter);
        // The cursor shape must follow the mode in both directions, or the user would see the
        // wrong one.
        EXPECT_EQ(screen.markShape, c.insertAfter ? CursorShape::insert : CursorShape::normal);
    }
}

TEST_F(LineEditorTest, WordMovesStopOnTheFirstByteOfAWord) {
    begin(3, 1);
    typeBytes(editor, screen, "ab  cd, ef!");
    std::vector<std::size_t> seen;
    for (int i = 0; i < 4; ++i) {
        press(ctrlLeftKey);
        seen.push_back(editor.position);
    }
    // The words start at 0 (ab), 4 (cd) and 8 (ef); blanks and punctuation both separate them.
    // From the end, 11, the moves go to 8, 4 and 0, and a further one stays at 0.
    EXPECT_EQ(seen, (std::vector<std::size_t>{8, 4, 0, 0}));
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        press(typedKey(6));  // Ctrl+F
        seen.push_back(editor.position);
    }
    // With no further word to the right the move goes to the end of the line, past the "!", and
    // stays there.
    EXPECT_EQ(seen, (std::vector<std::size_t>{4, 8, 11, 11}));
    // From inside a word, back to its own start.
    press({homeKey, rightKey, rightKey, rightKey, rightKey, rightKey, typedKey(2)});
    // Five Rights from 0 stand on the d at position 5, so the move goes to 4, not to the word
    // before.
    EXPECT_EQ(editor.position, 4u);
}

TEST_F(LineEditorTest, EnterAndBreakEndEditing) {
    begin(3, 1);
    typeBytes(editor, screen, "12");
    press({leftKey, insKey});
    // Called directly because press() accepts only keys that keep editing.
    EXPECT_EQ(editKey(editor, screen, enterKey), EditOutcome::lineEnded);
    EXPECT_EQ(editor.position, 1u);  // Enter does not move it
    EXPECT_FALSE(editor.insertMode);

    // Break arrives in two forms, as the typed byte 3 and as an extended code, and both must act
    // alike.
    for (const KeyStroke breakKey : {typedKey(3), extendedKey(keyCode::ctrlBreak)}) {
        SetUp();
        begin(3, 1);
        typeBytes(editor, screen, "12");
        press(homeKey);
        EXPECT_EQ(editKey(editor, screen, breakKey), EditOutcome::breakRequested);
        // Unlike Enter, a break moves to the end of the line: from 0 to 2, which is column 3 for a
        // line begun in column 1. Output that follows then does not overwrite the line.
        EXPECT_EQ(editor.position, 2u);
        EXPECT_EQ(screen.cursorRow, 3);
        EXPECT_EQ(screen.cursorColumn, 3);
    }
}

TEST_F(LineEditorTest, LineIsShownFromTheStartCellAndCellsBeforeItStay) {
    begin(18, 57);
    press(typing("2"));
    EXPECT_EQ(screen.at(18, 57), (Cell{'2', 12}));
    EXPECT_EQ(screen.cursorRow, 18);
    EXPECT_EQ(screen.cursorColumn, 58);
    EXPECT_EQ(screen.at(18, 56), (Cell{'R', 0x1E}));
    EXPECT_EQ(screen.at(18, 58), (Cell{'R', 0x1E}));  // beyond the line: untouched

    press(typing("x\x01"));
    EXPECT_EQ(rowText(screen, 18, 57, 59), "2x\x01");  // control bytes are shown as glyphs
    press({homeKey, delKey, delKey});
    // Deleting "2x" from the front leaves one byte, which moves to the start cell. The two cells
    // it no longer needs are blanked; column 60 never held a byte of the line and keeps its old
    // content.
    EXPECT_EQ(screen.at(18, 57), (Cell{1, 12}));
    EXPECT_EQ(screen.at(18, 58), (Cell{' ', 12}));  // stale: blanked in the current attribute
    EXPECT_EQ(screen.at(18, 59), (Cell{' ', 12}));
    EXPECT_EQ(screen.at(18, 60), (Cell{'R', 0x1E}));
    EXPECT_EQ(screen.cursorColumn, 57);
}

TEST_F(LineEditorTest, LongLineWrapsScrollsAndMovesTheStartCellUp) {
    begin(24, 70);
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123";  // 30 bytes: 11 on the first row
    // The text is fed in pieces of at most typingGroupLimit bytes, so the wrap and the scroll have
    // to come out right across several calls.
    for (std::size_t at = 0; at < text.size(); at += typingGroupLimit) {
        typeBytes(editor, screen, std::string_view(text).substr(at, typingGroupLimit));
    }
    EXPECT_EQ(screen.scrollCount, 1u);
    // The scroll moves the text up, so the start row must go from 24 to 23 with it; otherwise the
    // next redraw would begin one row too low.
    EXPECT_EQ(editor.startRow, 23);
    EXPECT_EQ(rowText(screen, 23, 70, 80), text.substr(0, 11));
    EXPECT_EQ(rowText(screen, 24, 1, 19), text.substr(11));
    EXPECT_EQ(screen.at(24, 20), (Cell{' ', 12}));  // the row the scroll brought in
    EXPECT_EQ(screen.cursorRow, 24);
    EXPECT_EQ(screen.cursorColumn, 20);
    // Before the start cell: the old row 24, moved up with it.
    EXPECT_EQ(rowText(screen, 23, 1, 69), std::string(69, 'X'));
    // This W stood on row 23 before the scroll, which shows that the rows above the line moved up
    // as well.
    EXPECT_EQ(screen.at(22, 1), (Cell{'W', 0x1E}));
    EXPECT_EQ(screen.at(25, 1), (Cell{'Y', 0x1E}));  // row 25 never scrolls

    // Moving onto the first row and shortening: the cursor follows, stale cells go blank.
    press({homeKey, rightKey, rightKey, ctrlEndKey});
    // Position 2 is column 70 + 2 on the first row. The line now fits on that row, yet the scroll
    // is not undone and the start row stays 23.
    EXPECT_EQ(screen.cursorRow, 23);
    EXPECT_EQ(screen.cursorColumn, 72);
    EXPECT_EQ(rowText(screen, 23, 70, 80), "ab         ");
    EXPECT_EQ(rowText(screen, 24, 1, 19), std::string(19, ' '));
    EXPECT_EQ(screen.at(23, 73).attribute, 12);
    EXPECT_EQ(rowText(screen, 23, 1, 69), std::string(69, 'X'));
    EXPECT_EQ(screen.scrollCount, 1u);
}

TEST_F(LineEditorTest, CursorAfterColumn80StandsInColumn1OfTheNextRow) {
    begin(24, 71);
    typeBytes(editor, screen, "0123456789");
    // The cursor cell on the next row is written as a blank, which takes a scroll on row 24.
    EXPECT_EQ(screen.scrollCount, 1u);
    // Ten bytes from column 71 fill the row exactly, so it is the cursor alone, not a byte of
    // text, that needs the new row.
    EXPECT_EQ(editor.startRow, 23);
    EXPECT_EQ(rowText(screen, 23, 71, 80), "0123456789");
    EXPECT_EQ(screen.cursorRow, 24);
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_EQ(screen.at(24, 1), (Cell{' ', 12}));

    press(leftKey);
    EXPECT_EQ(screen.cursorRow, 23);
    EXPECT_EQ(screen.cursorColumn, 80);

    // Mid-screen, the cell after a line ending in column 80 is written blank too.
    SetUp();
    begin(10, 79);
    typeBytes(editor, screen, "ab");
    EXPECT_EQ(screen.cursorRow, 11);
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_EQ(screen.at(11, 1), (Cell{' ', 12}));
    EXPECT_EQ(screen.at(11, 2), (Cell{'K', 0x1E}));
    // Row 11 is inside the window, so the cursor can move down to it without a scroll.
    EXPECT_EQ(screen.scrollCount, 0u);
}

TEST_F(LineEditorTest, EditingBegunInColumn81StartsOnTheNextRow) {
    begin(10, 81);
    EXPECT_EQ(editor.startRow, 11);
    EXPECT_EQ(editor.startColumn, 1);
    EXPECT_EQ(screen.cursorRow, 11);
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_EQ(screen.scrollCount, 0u);

    SetUp();
    begin(24, 81);
    // Row 24 is the last row that scrolls, so the due wrap scrolls at once, before a key is
    // pressed, and the start row remains 24.
    EXPECT_EQ(screen.scrollCount, 1u);
    EXPECT_EQ(editor.startRow, 24);
    EXPECT_EQ(editor.startColumn, 1);
}

TEST_F(LineEditorTest, LineBegunOnRow25ContinuesInTheWindow) {
    begin(25, 75);
    typeBytes(editor, screen, "0123456789");
    EXPECT_EQ(editor.startRow, 25);
    // Row 25 stands outside the scrolling window. Six bytes fit in columns 75 to 80; for the other
    // four the window scrolls once and they go on row 24. The start row stays 25, because that row
    // did not move.
    EXPECT_EQ(screen.scrollCount, 1u);
    EXPECT_EQ(rowText(screen, 25, 75, 80), "012345");
    EXPECT_EQ(rowText(screen, 24, 1, 4), "6789");
    EXPECT_EQ(screen.cursorRow, 24);
    EXPECT_EQ(screen.cursorColumn, 5);
    press(homeKey);
    EXPECT_EQ(screen.cursorRow, 25);
    EXPECT_EQ(screen.cursorColumn, 75);
}

TEST_F(LineEditorTest, LineHoldsAt255Bytes) {
    begin(20, 1);
    const std::string full(lineCapacity, 'a');
    typeBytes(editor, screen, full);
    ASSERT_EQ(editor.buffer.size(), 255u);
    ASSERT_EQ(screen.bellsPending, 0);

    // Refused in overwrite and in insert mode, by typing, Right at the end and Tab.
    press(typedKey('b'));
    // Right at the end types a blank, so it needs room in the line just as a letter does.
    press(rightKey);
    press(tabKey);
    press({homeKey, insKey, typedKey('b')});
    // One bell each for b, Right, Tab and the b in insert mode; Home and Ins ring none. A refused
    // key changes neither buffer nor position.
    EXPECT_EQ(screen.bellsPending, 4);
    EXPECT_EQ(editor.buffer, full);
    EXPECT_EQ(editor.position, 0u);

    // Overwriting within the line still works; Backspace makes room.
    press({insKey, typedKey('z')});
    // Ins switches insert mode off first, so z replaces an a and the length stays 255.
    EXPECT_EQ(editor.buffer, "z" + std::string(254, 'a'));
    press({endKey, backspaceKey, typedKey('q')});
    EXPECT_EQ(editor.buffer.size(), 255u);
    EXPECT_EQ(editor.buffer.back(), 'q');
    EXPECT_EQ(screen.bellsPending, 4);
    // 255 bytes from column 1 end in column 15 of the fourth row.
    EXPECT_EQ(screen.cursorRow - editor.startRow, 3);
    EXPECT_EQ(screen.cursorColumn, 16);
}

TEST_F(LineEditorTest, GroupThatDoesNotFitIsRefusedWholeWithOneBell) {
    begin(10, 1);
    typeBytes(editor, screen, std::string(250, 'a'));
    // 250 + 6 would be 256, one too many, so not even the five bytes that would fit are taken. The
    // next group of five reaches 255 exactly and is accepted.
    typeBytes(editor, screen, "123456");
    EXPECT_EQ(screen.bellsPending, 1);
    EXPECT_EQ(editor.buffer.size(), 250u);
    typeBytes(editor, screen, "12345");
    EXPECT_EQ(editor.buffer.size(), 255u);
    EXPECT_EQ(screen.bellsPending, 1);

    // In overwrite mode only the part beyond the end makes the line longer.
    press({leftKey, leftKey});
    // The position is 253, two before the end. Three bytes would end at 256 and are refused; two
    // end at 255 and only replace what is there.
    typeBytes(editor, screen, "xyz");
    EXPECT_EQ(screen.bellsPending, 2);
    typeBytes(editor, screen, "xy");
    EXPECT_EQ(editor.buffer.substr(250), "123xy");
    EXPECT_EQ(screen.bellsPending, 2);
}

TEST_F(LineEditorTest, CtrlTShowsAndErasesTheKeyLine) {
    begin(5, 1);
    typeBytes(editor, screen, "12");
    press(ctrlT);
    EXPECT_TRUE(screen.keyLineShown);
    std::string expected(80, ' ');
    // Each label starts 8 columns after the one before: 1 at index 0, 9 at index 64. The tenth has
    // two digits, so indexes 72 and 73 are set separately.
    for (int n = 1; n <= 9; ++n) expected[static_cast<std::size_t>(8 * (n - 1))] = static_cast<char>('0' + n);
    expected[72] = '1';
    expected[73] = '0';
    EXPECT_EQ(rowText(screen, 25, 1, 80), expected);
    EXPECT_EQ(screen.at(25, 2).attribute, 12);
    EXPECT_EQ(editor.buffer, "12");
    EXPECT_EQ(editor.position, 2u);
    EXPECT_EQ(screen.cursorRow, 5);
    EXPECT_EQ(screen.cursorColumn, 3);

    clearScreen(screen);
    // Clearing the screen leaves row 25 alone while the key line is shown.
    EXPECT_EQ(rowText(screen, 25, 1, 80), expected);

    // clearScreen changed the screen without going through the editor, so editing is begun again
    // before the next key.
    beginEditing(editor, screen);
    press(ctrlT);
    EXPECT_FALSE(screen.keyLineShown);
    // Erasing leaves blanks; the Ys that stood on row 25 before the key line do not come back.
    EXPECT_EQ(rowText(screen, 25, 1, 80), std::string(80, ' '));
}

// st sends its editing keys as screen-editing controls of its own; through the key decoder
// they must edit the line as the keys they are. Each row's bytes come in one read.
TEST_F(LineEditorTest, StEditingKeysThroughTheDecoder) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::string buffer;
        std::size_t position;
        bool insertMode;
    };
    // In the first row two Lefts go from 3 to 1 and Delete takes the 2, leaving "13". In the last,
    // Ctrl+Delete does nothing to the line, and 2 and 3 must arrive as typed digits rather than be
    // swallowed as part of the sequence.
    const std::vector<Case> cases = {
        {"Delete deletes", "123\x1b[D\x1b[D\x1b[P", "13", 1, false},
        {"Shift+Delete deletes", "123\x1b[H\x1b[2K", "23", 0, false},
        {"Insert switches the mode", "123\x1b[H\x1b[4h" "9", "9123", 1, true},
        {"Ctrl+End deletes to the end", "123456\x1b[H\x1b[C\x1b[C\x1b[J", "12", 2, false},
        {"Shift+Home goes home", "123\x1b[2J" "9", "923", 1, false},
        {"Shift+End goes to the end", "123\x1b[H\x1b[K" "9", "1239", 4, false},
        {"Ctrl+Delete leaves the digits after it typed", "1\x1b[M" "23", "123", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        begin(5, 1);
        // A new decoder for each row, so that no bytes held back from one row can join the next.
        KeyDecoder decoder;
        std::vector<KeyStroke> keys;
        decodeBytes(decoder, c.bytes, 1000, keys);
        // A silence of the full timeout settles whatever the decoder still holds, so that keys is
        // complete before it is pressed.
        decodeIdle(decoder, 1000 + escapeTimeoutMs, keys);
        press(keys);
        EXPECT_EQ(editor.buffer, c.buffer);
        EXPECT_EQ(editor.position, c.position);
        EXPECT_EQ(editor.insertMode, c.insertMode);
    }
}

}  // namespace
