/*
 * Turns captured pane text into a grid of coloured glyph cells and reports where that grid departs
 * from an expected one. parseCapture makes one pass over the text: SGR sequences go to applySgr,
 * which changes the running colours, and every later cell is stamped with them. The expected grid
 * is filled by place, which cuts its text into glyphs by the same UTF-8 rule as the parser, so
 * both sides agree on what one cell holds. differences then compares row by row, text first and
 * colours only where the text agrees.
 */
#include "pane_capture.hpp"

#include <cstddef>
#include <sstream>
#include <string>

namespace {

// UTF-8 continuation bytes have the top bits 10. In "─" (E2 94 80), 0x94 & 0xC0 is 0x80, so it
// belongs to the character before it, while 0xE2 & 0xC0 is 0xC0 and starts a new one.
bool isContinuationByte(unsigned char byte) { return (byte & 0xC0u) == 0x80u; }

// With bases 30 and 90, index 3 becomes 33 and index 9 becomes 90 + 9 - 8 = 91. An index outside
// 0-15 has no SGR number of its own here and gives otherColour.
int foldIndexedColour(int index, int normalBase, int brightBase) {
    if (index >= 0 && index < 8) return normalBase + index;
    if (index >= 8 && index < 16) return brightBase + index - 8;
    return otherColour;
}

// Any non-digit ends a parameter, and one without digits counts as 0: "1;;31" gives 1, 0, 31. The
// result is never empty, since even empty text gives a single 0, which makes a bare ESC[m a reset.
std::vector<int> sgrParameters(std::string_view text) {
    std::vector<int> values;
    int current = 0;
    bool any = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            current = current * 10 + (c - '0');
            any = true;
        } else {
            values.push_back(any ? current : 0);
            current = 0;
            any = false;
        }
    }
    values.push_back(any ? current : 0);
    return values;
}

// Parameters act from left to right on the caller's running colours, so "0;91;40" first resets
// both and then sets foreground 91 and background 40.
void applySgr(std::string_view parameters, int& foreground, int& background) {
    const std::vector<int> values = sgrParameters(parameters);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int value = values[i];
        if (value == 0) {
            foreground = defaultForeground;
            background = defaultBackground;
        } else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97) || value == 39) {
            foreground = value;
        } else if ((value >= 40 && value <= 47) || (value >= 100 && value <= 107) || value == 49) {
            background = value;
        } else if (value == 38 || value == 48) {
            int colour = otherColour;
            // The indexed form takes three parameters, and the index must be skipped with its
            // introducer. In "38;5;40" the 40 would otherwise be read as a black background of its
            // own.
            if (i + 2 < values.size() && values[i + 1] == 5) {
                colour = value == 38 ? foldIndexedColour(values[i + 2], 30, 90) : foldIndexedColour(values[i + 2], 40, 100);
                i += 2;
            } else if (i + 4 < values.size() && values[i + 1] == 2) {
                // The form with three colour components keeps otherColour. Its four further values
                // are skipped, because a component of 0 would otherwise reset both colours.
                i += 4;
            }
            (value == 38 ? foreground : background) = colour;
        }
        // Bold, underline, blink and the like carry no colour; the program asks for none of them.
    }
}

}  // namespace

std::vector<std::string> glyphsOf(std::string_view text) {
    std::vector<std::string> glyphs;
    for (std::size_t i = 0; i < text.size();) {
        // Starting at i + 1 makes every round consume at least one byte, so even a stray
        // continuation byte becomes a glyph and the loop still ends.
        std::size_t end = i + 1;
        while (end < text.size() && isContinuationByte(static_cast<unsigned char>(text[end]))) ++end;
        glyphs.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return glyphs;
}

PaneCapture parseCapture(std::string_view text, int columns) {
    PaneCapture capture;
    // tmux carries the colours over from one line to the next, so the state lives across rows.
    int foreground = defaultForeground;
    int background = defaultBackground;
    std::vector<PaneCell> row;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            capture.rows.push_back(row);
            row.clear();
            ++i;
        } else if (byte == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            // A control sequence runs to its first byte in 0x40-0x7E: in ESC[1;31m that is the m,
            // and "1;31" is what applySgr receives. Sequences with another final byte are dropped
            // without producing a cell.
            std::size_t end = i + 2;
            while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
            if (end < text.size() && text[end] == 'm') applySgr(text.substr(i + 2, end - i - 2), foreground, background);
            // For a sequence cut off by the end of the text this goes one past the size, which the
            // loop's < comparison still ends on.
            i = end + 1;
        } else {
            std::size_t end = i + 1;
            while (end < text.size() && isContinuationByte(static_cast<unsigned char>(text[end]))) ++end;
            row.push_back(PaneCell{std::string{text.substr(i, end - i)}, foreground, background});
            i = end;
        }
    }
    // A last line without a newline still counts as a row, while a final newline adds no empty row
    // after it.
    if (!row.empty()) capture.rows.push_back(row);
    for (std::vector<PaneCell>& cells : capture.rows) {
        // Only short rows change, gaining blanks in the default colours. A row longer than columns
        // keeps its extra cells.
        if (cells.size() < static_cast<std::size_t>(columns)) cells.resize(static_cast<std::size_t>(columns));
    }
    return capture;
}

std::string rowText(const PaneCapture& capture, int row) {
    // The test for row < 1 comes first, so that a zero or negative row never reaches the cast to
    // an unsigned type.
    if (row < 1 || static_cast<std::size_t>(row) > capture.rows.size()) return {};
    std::string text;
    for (const PaneCell& cell : capture.rows[static_cast<std::size_t>(row - 1)]) text += cell.glyph;
    return text;
}

std::string trimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string describe(const PaneCapture& capture) {
    std::ostringstream out;
    for (std::size_t row = 0; row < capture.rows.size(); ++row) {
        out << (row + 1 < 10 ? " " : "") << row + 1 << "|" << trimRight(rowText(capture, static_cast<int>(row + 1)))
            << "\n";
    }
    out << "cursor x=" << capture.cursorX << " y=" << capture.cursorY << (capture.cursorShown ? " shown" : " hidden");
    return out.str();
}

// at() throws std::out_of_range when the row does not exist or the text runs past the last column.
// A row or column of 0 wraps to a huge index and throws too, once a cell is touched.
void place(ExpectedScreen& screen, int row, int column, std::string_view text, int foreground) {
    std::vector<ExpectedCell>& cells = screen.rows.at(static_cast<std::size_t>(row - 1));
    std::size_t at = static_cast<std::size_t>(column - 1);
    for (std::string& glyph : glyphsOf(text)) {
        cells.at(at++) = ExpectedCell{std::move(glyph), foreground};
    }
}

std::vector<std::string> differences(const PaneCapture& capture, const ExpectedScreen& expected,
                                     bool requireBlackBackground) {
    std::vector<std::string> found;
    if (capture.rows.size() < expected.rows.size()) {
        // The loop below indexes capture.rows by the expected row number, so too few rows must end
        // the comparison here. Extra captured rows are not compared.
        found.push_back("capture has " + std::to_string(capture.rows.size()) + " rows, expected " +
                        std::to_string(expected.rows.size()));
        return found;
    }
    for (std::size_t r = 0; r < expected.rows.size(); ++r) {
        const std::vector<ExpectedCell>& want = expected.rows[r];
        const std::vector<PaneCell>& have = capture.rows[r];
        std::string wantText;
        for (const ExpectedCell& cell : want) wantText += cell.glyph;
        const std::string haveText = rowText(capture, static_cast<int>(r + 1));
        const std::string rowName = "row " + std::to_string(r + 1) + ": ";
        if (trimRight(wantText) != trimRight(haveText)) {
            found.push_back(rowName + "expected '" + trimRight(wantText) + "' actual '" + trimRight(haveText) + "'");
            // Once glyphs differ they may also be shifted, and comparing colours column by column
            // would only add noise.
            continue;
        }
        // Colour faults come in runs; one line per row names the first and counts the rest.
        int wrongColours = 0;
        std::string firstWrong;
        int badBackground = 0;
        // The texts agree apart from trailing blanks, but the rows may still differ in width, so
        // the shorter one sets the limit.
        for (std::size_t c = 0; c < want.size() && c < have.size(); ++c) {
            if (want[c].glyph != " " && have[c].foreground != want[c].foreground) {
                if (wrongColours++ == 0) {
                    firstWrong = "column " + std::to_string(c + 1) + " '" + want[c].glyph + "' SGR " +
                                 std::to_string(have[c].foreground) + ", expected " + std::to_string(want[c].foreground);
                }
            }
            if (requireBlackBackground && have[c].glyph != " " && have[c].background != 40) ++badBackground;
        }
        if (wrongColours > 0) {
            found.push_back(rowName + "foreground of " + std::to_string(wrongColours) + " cells wrong, first " + firstWrong);
        }
        if (badBackground > 0) {
            found.push_back(rowName + std::to_string(badBackground) + " cells without the black background (SGR 40)");
        }
    }
    return found;
}
