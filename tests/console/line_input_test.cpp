#include "console/line_input.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/display.hpp"
#include "console/keys.hpp"
#include "runtime/stops.hpp"
#include "support/piped_input.hpp"
#include "support/screen_text.hpp"

namespace {

KeyStroke key(std::uint8_t character) { return KeyStroke{character, 0}; }
KeyStroke extended(std::uint8_t code) { return KeyStroke{0, code}; }

constexpr KeyStroke homeKey{0, 71};
constexpr KeyStroke leftKey{0, 75};
constexpr KeyStroke rightKey{0, 77};
constexpr KeyStroke endKey{0, 79};
constexpr KeyStroke insKey{0, 82};
constexpr KeyStroke delKey{0, 83};
constexpr KeyStroke ctrlLeftKey{0, 115};
constexpr KeyStroke ctrlRightKey{0, 116};
constexpr KeyStroke ctrlEndKey{0, 117};
constexpr KeyStroke enterKey{13, 0};
constexpr KeyStroke backspaceKey{8, 0};
constexpr KeyStroke tabKey{9, 0};
constexpr KeyStroke escapeKey{27, 0};
constexpr KeyStroke ctrlT{20, 0};

std::vector<KeyStroke> typing(std::string_view text) {
    std::vector<KeyStroke> keys;
    for (const char byte : text) keys.push_back(key(static_cast<std::uint8_t>(byte)));
    return keys;
}

// A screen full of something other than blanks, so that any cell the editor touches shows.
class LineEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = TextScreen{};
        editor = LineEditor{};
        for (int row = 1; row <= screenRows; ++row) {
            for (int column = 1; column <= screenColumns; ++column) {
                screen.at(row, column) = Cell{static_cast<std::uint8_t>('A' + (row - 1)), 0x1E};
            }
        }
        screen.foreground = 12;  // current attribute 12: tells written cells from old ones
    }

    void begin(int row, int column) {
        screen.cursorRow = row;
        screen.cursorColumn = column;
        beginEditing(editor, screen);
    }

    void press(const std::vector<KeyStroke>& keys) {
        for (const KeyStroke k : keys) ASSERT_EQ(editKey(editor, screen, k), EditOutcome::keepEditing);
    }
    void press(KeyStroke k) { press(std::vector<KeyStroke>{k}); }

    TextScreen screen;
    LineEditor editor;
};

TEST_F(LineEditorTest, KeysEditTheLineAsTheTableSays) {
    struct Case {
        const char* name;
        std::string typedFirst;
        std::vector<KeyStroke> keys;
        std::string buffer;
        std::size_t position;
        bool insertMode;
        int bells;
    };
    const std::vector<Case> cases = {
        {"overwrite at home", "123", {homeKey, key('9')}, "923", 1, false, 0},
        {"insert at home", "123", {homeKey, insKey, key('9')}, "9123", 1, true, 0},
        {"Ctrl+K, Ctrl+R as Home, Ins", "123", {key(11), key(18), key('9')}, "9123", 1, true, 0},
        {"overwrite in the middle, then append", "123", {leftKey, key('x'), key('y')}, "12xy", 4, false, 0},
        {"Backspace at position 0 deletes the byte there", "ab", {homeKey, backspaceKey}, "b", 0, false, 0},
        {"Backspace on an empty line", "", {backspaceKey}, "", 0, false, 0},
        {"Backspace in the middle", "abc", {leftKey, backspaceKey}, "ac", 1, false, 0},
        {"Del at home", "abc", {homeKey, delKey}, "bc", 0, false, 0},
        {"Del at the end", "abc", {delKey}, "abc", 3, false, 0},
        {"Escape empties", "abc", {escapeKey}, "", 0, false, 0},
        {"Ctrl+U empties", "abc", {leftKey, key(21)}, "", 0, false, 0},
        {"Ctrl+End deletes to the end", "abcdef", {homeKey, rightKey, rightKey, ctrlEndKey}, "ab", 2, false, 0},
        {"Ctrl+E deletes to the end", "abcdef", {leftKey, leftKey, key(5)}, "abcd", 4, false, 0},
        {"End, Ctrl+N", "abc", {homeKey, endKey, homeKey, key(14)}, "abc", 3, false, 0},
        {"Left stops at 0", "ab", {leftKey, leftKey, leftKey, key(29)}, "ab", 0, false, 0},
        {"Right at the end types a blank", "12", {rightKey}, "12 ", 3, false, 0},
        {"Ctrl+Backslash is Right", "12", {homeKey, key(28)}, "12", 1, false, 0},
        {"Tab at position 3", "123", {tabKey}, "123     ", 8, false, 0},
        {"Tab at position 0", "", {tabKey}, "        ", 8, false, 0},
        {"Tab at position 7", "1234567", {key(9)}, "1234567 ", 8, false, 0},
        {"Tab overwrites", "abcdef", {homeKey, rightKey, tabKey}, "a       ", 8, false, 0},
        {"Tab inserts and keeps insert mode", "ab", {homeKey, insKey, tabKey}, "        ab", 8, true, 0},
        {"typed control bytes", "", {key(1), key(4), key(15), key(26), key(127), key(255)}, "\x01\x04\x0F\x1A\x7F\xFF", 6,
         false, 0},
        {"bell keys", "ab", {key(7), key(12), key(30), key(31), extended(72), extended(80), extended(73),
                              extended(81), extended(119), extended(132), extended(118), extended(15), extended(16),
                              extended(50), extended(120), extended(131), extended(84), extended(113),
                              extended(135), extended(140), extended(114), extended(3)},
         "ab", 2, false, 22},
        {"F1-F12 and dropped codes do nothing", "ab", {extended(59), extended(68), extended(133), extended(134),
                                                       extended(1), extended(74), extended(141), extended(255)},
         "ab", 2, false, 0},
        {"Ins twice", "ab", {insKey, insKey}, "ab", 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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
    const std::vector<Case> cases = {
        {homeKey, false},      {endKey, false},     {leftKey, false},       {rightKey, false},
        {ctrlLeftKey, false},  {ctrlRightKey, false}, {ctrlEndKey, false},  {escapeKey, false},
        {key(10), false},      {key(2), false},     {key(6), false},        {key(14), false},
        {key('x'), true},      {tabKey, true},      {backspaceKey, true},   {delKey, true},
        {ctrlT, true},         {extended(59), true}, {extended(72), true},  {key(7), true},
        {extended(200), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << int{c.k.character} << "/" << int{c.k.scanCode});
        SetUp();
        begin(5, 1);
        typeBytes(editor, screen, "abc def");
        press({homeKey, rightKey, insKey});
        ASSERT_EQ(screen.markShape, CursorShape::insert);
        press(c.k);
        EXPECT_EQ(editor.insertMode, c.insertAfter);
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
    EXPECT_EQ(seen, (std::vector<std::size_t>{8, 4, 0, 0}));
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        press(key(6));  // Ctrl+F
        seen.push_back(editor.position);
    }
    EXPECT_EQ(seen, (std::vector<std::size_t>{4, 8, 11, 11}));
    // From inside a word, back to its own start.
    press({homeKey, rightKey, rightKey, rightKey, rightKey, rightKey, key(2)});
    EXPECT_EQ(editor.position, 4u);
}

TEST_F(LineEditorTest, EnterAndBreakEndEditing) {
    begin(3, 1);
    typeBytes(editor, screen, "12");
    press({leftKey, insKey});
    EXPECT_EQ(editKey(editor, screen, enterKey), EditOutcome::lineEnded);
    EXPECT_EQ(editor.position, 1u);  // Enter does not move it
    EXPECT_FALSE(editor.insertMode);

    for (const KeyStroke breakKey : {key(3), extended(0)}) {
        SetUp();
        begin(3, 1);
        typeBytes(editor, screen, "12");
        press(homeKey);
        EXPECT_EQ(editKey(editor, screen, breakKey), EditOutcome::breakRequested);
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
    EXPECT_EQ(screen.at(18, 57), (Cell{1, 12}));
    EXPECT_EQ(screen.at(18, 58), (Cell{' ', 12}));  // stale: blanked in the current attribute
    EXPECT_EQ(screen.at(18, 59), (Cell{' ', 12}));
    EXPECT_EQ(screen.at(18, 60), (Cell{'R', 0x1E}));
    EXPECT_EQ(screen.cursorColumn, 57);
}

TEST_F(LineEditorTest, LongLineWrapsScrollsAndMovesTheStartCellUp) {
    begin(24, 70);
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123";  // 30 bytes: 11 on the first row
    for (std::size_t at = 0; at < text.size(); at += typingGroupLimit) {
        typeBytes(editor, screen, std::string_view(text).substr(at, typingGroupLimit));
    }
    EXPECT_EQ(screen.scrollCount, 1u);
    EXPECT_EQ(editor.startRow, 23);
    EXPECT_EQ(rowText(screen, 23, 70, 80), text.substr(0, 11));
    EXPECT_EQ(rowText(screen, 24, 1, 19), text.substr(11));
    EXPECT_EQ(screen.at(24, 20), (Cell{' ', 12}));  // the row the scroll brought in
    EXPECT_EQ(screen.cursorRow, 24);
    EXPECT_EQ(screen.cursorColumn, 20);
    // Before the start cell: the old row 24, moved up with it.
    EXPECT_EQ(rowText(screen, 23, 1, 69), std::string(69, 'X'));
    EXPECT_EQ(screen.at(22, 1), (Cell{'W', 0x1E}));
    EXPECT_EQ(screen.at(25, 1), (Cell{'Y', 0x1E}));  // row 25 never scrolls

    // Moving onto the first row and shortening: the cursor follows, stale cells go blank.
    press({homeKey, rightKey, rightKey, ctrlEndKey});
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
    EXPECT_EQ(screen.scrollCount, 1u);
    EXPECT_EQ(editor.startRow, 24);
    EXPECT_EQ(editor.startColumn, 1);
}

TEST_F(LineEditorTest, LineBegunOnRow25ContinuesInTheWindow) {
    begin(25, 75);
    typeBytes(editor, screen, "0123456789");
    EXPECT_EQ(editor.startRow, 25);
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
    press(key('b'));
    press(rightKey);
    press(tabKey);
    press({homeKey, insKey, key('b')});
    EXPECT_EQ(screen.bellsPending, 4);
    EXPECT_EQ(editor.buffer, full);
    EXPECT_EQ(editor.position, 0u);

    // Overwriting within the line still works; Backspace makes room.
    press({insKey, key('z')});
    EXPECT_EQ(editor.buffer, "z" + std::string(254, 'a'));
    press({endKey, backspaceKey, key('q')});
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
    typeBytes(editor, screen, "123456");
    EXPECT_EQ(screen.bellsPending, 1);
    EXPECT_EQ(editor.buffer.size(), 250u);
    typeBytes(editor, screen, "12345");
    EXPECT_EQ(editor.buffer.size(), 255u);
    EXPECT_EQ(screen.bellsPending, 1);

    // In overwrite mode only the part beyond the end makes the line longer.
    press({leftKey, leftKey});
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
    EXPECT_EQ(rowText(screen, 25, 1, 80), expected);

    beginEditing(editor, screen);
    press(ctrlT);
    EXPECT_FALSE(screen.keyLineShown);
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
        KeyDecoder decoder;
        std::vector<KeyStroke> keys;
        decodeBytes(decoder, c.bytes, 1000, keys);
        decodeIdle(decoder, 1000 + escapeTimeoutMs, keys);
        press(keys);
        EXPECT_EQ(editor.buffer, c.buffer);
        EXPECT_EQ(editor.position, c.position);
        EXPECT_EQ(editor.insertMode, c.insertMode);
    }
}

// The dice-count prompt: 56 bytes.
const std::string dicePrompt = std::string(25, ' ') + "Enter number of dice (1 or 2): ";

// inputNumber on the global screen, with a prompt on row 18 in colour 12, its keys either
// from standard input (a pipe in place of fd 0) or queued as the keyboard would queue them.
class InputNumberTest : public ::testing::Test {
protected:
    void SetUp() override {
        freshScreen();
        savedConsole = frame.inputIsConsole;
    }
    void TearDown() override {
        pipedInput.reset();
        frame.inputIsConsole = savedConsole;
        keyQueue.clear();
    }

    void freshScreen() {
        textScreen = TextScreen{};
        for (int row = 1; row <= screenRows; ++row) {
            for (int column = 1; column <= screenColumns; ++column) {
                textScreen.at(row, column) = Cell{static_cast<std::uint8_t>('a' + (row - 1)), 0x1E};
            }
        }
        locate(textScreen, 18, 1);
        setForeground(textScreen, 12);
        keyQueue.clear();
    }

    void giveInput(std::string_view bytes) {
        pipedInput.emplace(bytes);
        frame.inputIsConsole = false;
    }

    void queueKeys(const std::vector<KeyStroke>& keys) {
        keyQueue.assign(keys.begin(), keys.end());
        frame.inputIsConsole = true;
    }

    // The stop that ends inputNumber when it does not return.
    ProgramStop stopOf() {
        try {
            inputNumber(dicePrompt);
        } catch (const ProgramStop& stop) {
            return stop;
        }
        ADD_FAILURE() << "inputNumber returned";
        return ProgramStop{StopKind::normalEnd, 0, 0, 0};
    }

    std::string row(int r, int from = 1, int to = 80) { return rowText(textScreen, r, from, to); }
    std::string untouched(int r) { return std::string(80, static_cast<char>('a' + (r - 1))); }

    bool savedConsole = false;
    std::optional<PipedStandardInput> pipedInput;
};

TEST_F(InputNumberTest, ANumberOnTheDicePromptRow) {
    giveInput("2\r");
    EXPECT_EQ(double{inputNumber(dicePrompt)}, 2.0);
    EXPECT_EQ(row(18, 1, 57), dicePrompt + "2");
    EXPECT_EQ(textScreen.at(18, 57), (Cell{'2', 12}));
    EXPECT_EQ(textScreen.at(18, 1).attribute, 12);
    EXPECT_EQ(row(18, 58, 80), untouched(18).substr(57));
    EXPECT_EQ(row(19), untouched(19));
    EXPECT_EQ(textScreen.cursorRow, 19);
    EXPECT_EQ(textScreen.cursorColumn, 1);
    EXPECT_FALSE(textScreen.markForced);
}

TEST_F(InputNumberTest, LinesAndTheirValues) {
    using namespace std::string_literals;
    struct Case {
        std::string input;
        double value;
    };
    const std::vector<Case> cases = {
        {"\r"s, 0.0},                  // an empty line
        {"\n"s, 0.0},                  // a line feed ends a line too
        {"1.5\n"s, 1.5},
        {"12\x1b" "3\r"s, 3.0},       // Escape empties the line
        {"1\x00" "2\r"s, 12.0},       // the byte 0 types nothing
        {"1234567890123456789\b\b\r"s, double{Single(12345678901234567.0)}},  // a group of 16, more, then Backspace
        {"19\x02" "2\r"s, 29.0},      // Ctrl+B back over the word, then overwrite
        {"1\x12" "\x0b" "5\r"s, 5.0},   // Ctrl+R, Ctrl+K: Home ends insert mode again
        {"5\x12\x1d" "2\r"s, 2.0},   // Ctrl+R, Ctrl+]: Left ends it too
        {"5\x1d\x12" "2\r"s, 25.0},  // Ctrl+], Ctrl+R: inserts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        freshScreen();
        giveInput(c.input);
        EXPECT_EQ(double{inputNumber(dicePrompt)}, c.value);
        EXPECT_EQ(textScreen.cursorRow, 19);
        EXPECT_EQ(textScreen.cursorColumn, 1);
    }
}

TEST_F(InputNumberTest, RefusalsAskAgainOnTheRowsBelow) {
    struct Case {
        std::string input;
        std::string message;  // empty: a plain refusal
    };
    const std::vector<Case> cases = {
        {"two\r2\r", ""},
        {"two\n2\n", ""},
        {"two\r\n2\r\n", ""},  // CR LF is one line end
        {"1E39\r2\r", "Overflow"},
        {"1.5%\r2\r", "Type mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        freshScreen();
        giveInput(c.input);
        EXPECT_EQ(double{inputNumber(dicePrompt)}, 2.0);
        const std::string typed = c.input.substr(0, c.input.find_first_of("\r\n"));
        EXPECT_EQ(row(18, 1, 56 + static_cast<int>(typed.size())), dicePrompt + typed);
        EXPECT_EQ(row(19), untouched(19));
        int next = 20;
        if (!c.message.empty()) {
            EXPECT_EQ(row(next, 1, static_cast<int>(c.message.size())), c.message);
            EXPECT_EQ(textScreen.at(next, 1).attribute, 12);
            EXPECT_EQ(textScreen.at(next, static_cast<int>(c.message.size()) + 1), (Cell{'a' + 19, 0x1E}));
            ++next;
        }
        EXPECT_EQ(row(next, 1, 15), "Redo from start");
        EXPECT_EQ(textScreen.at(next, 15).attribute, 12);
        EXPECT_EQ(row(next + 1, 1, 57), dicePrompt + "2");
        EXPECT_EQ(textScreen.cursorRow, next + 2);
        EXPECT_EQ(textScreen.cursorColumn, 1);
    }
}

TEST_F(InputNumberTest, EndOfInputInsideTheNumberIsError62) {
    giveInput("12");
    const ProgramStop stop = stopOf();
    EXPECT_EQ(stop.kind, StopKind::fatalError);
    EXPECT_EQ(stop.number, errorNumber::inputPastEndOfFile);
    EXPECT_EQ(row(18, 57, 58), "12");
    EXPECT_EQ(textScreen.cursorRow, 18);
    EXPECT_EQ(textScreen.cursorColumn, 59);

    // The cursor goes after the last byte even when the line was being edited elsewhere.
    freshScreen();
    giveInput("123\x0b");  // Ctrl+K: home
    EXPECT_EQ(stopOf().number, errorNumber::inputPastEndOfFile);
    EXPECT_EQ(textScreen.cursorColumn, 60);
}

TEST_F(InputNumberTest, BreakStopsWithTheCursorAfterTheTypedText) {
    giveInput("12\x0b\x03" "9\r");
    const ProgramStop stop = stopOf();
    EXPECT_EQ(stop.kind, StopKind::breakStop);
    EXPECT_EQ(row(18, 57, 59), "12" + untouched(18).substr(58, 1));
    EXPECT_EQ(textScreen.cursorRow, 18);
    EXPECT_EQ(textScreen.cursorColumn, 59);
    EXPECT_FALSE(textScreen.markForced);

    for (const KeyStroke breakKey : {key(3), extended(0)}) {
        freshScreen();
        queueKeys({key('1'), key('2'), homeKey, breakKey, key('9'), enterKey});
        EXPECT_EQ(stopOf().kind, StopKind::breakStop);
        EXPECT_EQ(textScreen.cursorColumn, 59);
    }
}

TEST_F(InputNumberTest, CursorWaitsAfterThePrompt) {
    // With no keyboard, the wait for a key that cannot come ends the program.
    queueKeys({});
    EXPECT_EQ(stopOf().kind, StopKind::normalEnd);
    EXPECT_EQ(textScreen.cursorRow, 18);
    EXPECT_EQ(textScreen.cursorColumn, 57);
    EXPECT_TRUE(textScreen.markForced);

    freshScreen();
    queueKeys({key('t'), key('w'), key('o'), enterKey});
    EXPECT_EQ(stopOf().kind, StopKind::normalEnd);
    EXPECT_EQ(textScreen.cursorRow, 21);
    EXPECT_EQ(textScreen.cursorColumn, 57);
}

TEST_F(InputNumberTest, KeyboardKeysAndPastedGroups) {
    queueKeys({key('t'), key('w'), key('o'), enterKey, key('1'), key('2'), leftKey, insKey, key('5'), enterKey});
    EXPECT_EQ(double{inputNumber(dicePrompt)}, 152.0);
    EXPECT_EQ(row(20, 1, 15), "Redo from start");
    EXPECT_EQ(row(21, 57, 59), "152");
    EXPECT_EQ(textScreen.markShape, CursorShape::normal);  // Enter ended insert mode

    // A paste goes in 16 keys at a time; the group that would pass 255 bytes is refused whole.
    for (const std::size_t pasted : {std::size_t{255}, std::size_t{256}}) {
        SCOPED_TRACE(pasted);
        freshScreen();
        std::vector<KeyStroke> keys(pasted, key('0'));
        keys.push_back(enterKey);
        queueKeys(keys);
        EXPECT_EQ(double{inputNumber(dicePrompt)}, 0.0);
        const std::size_t kept = pasted == 255 ? 255 : 240;
        std::string shown;
        for (int r = 18; r <= 24 && shown.size() < 56 + kept; ++r) shown += row(r);
        ASSERT_GE(shown.size(), 56 + kept);
        EXPECT_EQ(shown.substr(56, kept), std::string(kept, '0'));
        if (pasted == 256) {
            EXPECT_NE(shown[56 + kept], '0');
        }
    }
}

}  // namespace
