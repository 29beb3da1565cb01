#pragma once
#include <string>
#include <string_view>
#include <vector>

// What a terminal pane shows, read back from `tmux capture-pane -p -e -N`: a glyph and its
// colours per cell, plus the cursor from `display -p`.

// Colours as the SGR number that selects them: 30-37 and 90-97 foreground, 40-47 and
// 100-107 background, 39/49 the terminal's default. A 256-colour index 0-15 is folded onto
// these; any other colour is noted as otherColour.
constexpr int defaultForeground = 39;
constexpr int defaultBackground = 49;
constexpr int otherColour = -1;

struct PaneCell {
    std::string glyph = " ";  // one character, UTF-8
    int foreground = defaultForeground;
    int background = defaultBackground;
};

struct PaneCapture {
    std::vector<std::vector<PaneCell>> rows;  // rows[0] is screen row 1
    int cursorX = -1;                         // 0-based, as tmux gives it
    int cursorY = -1;
    bool cursorShown = false;
};

// Parses the capture text; every row is padded with default blanks to `columns` cells.
PaneCapture parseCapture(std::string_view text, int columns);

// Row `row` (1-based) as UTF-8 text, all of its cells; empty when there is no such row.
std::string rowText(const PaneCapture& capture, int row);
std::string trimRight(std::string text);

// The screen as text for a failure message: row numbers, glyphs and the cursor.
std::string describe(const PaneCapture& capture);

// The cells a test expects. Blank cells' foreground is never compared: a blank looks the
// same in every foreground colour.
struct ExpectedCell {
    std::string glyph = " ";
    int foreground = defaultForeground;
};

struct ExpectedScreen {
    std::vector<std::vector<ExpectedCell>> rows = std::vector<std::vector<ExpectedCell>>(25, std::vector<ExpectedCell>(80));
};

// Puts UTF-8 `text` from (row, column), 1-based, one glyph per cell, in `foreground`.
void place(ExpectedScreen& screen, int row, int column, std::string_view text, int foreground);

// Every difference between the capture and the expected screen, one line per row, in
// glyphs, foregrounds of the non-blank cells, and (when asked) a non-blank cell whose
// background is not black (40). Blanks are left out there too: tmux does not keep the
// colours of cleared cells apart from blanks in the default colours. Empty when they agree.
std::vector<std::string> differences(const PaneCapture& capture, const ExpectedScreen& expected,
                                     bool requireBlackBackground);

// Splits UTF-8 text into one string per character.
std::vector<std::string> glyphsOf(std::string_view text);
