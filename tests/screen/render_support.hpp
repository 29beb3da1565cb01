/*
 * Bytes from the renderer go into StrictTerminal::feed, which decodes them and passes glyphs to
 * put and control sequences to control; these update one shared state of grid, cursor, scroll
 * margins, colours and pending wrap. Breaches of the allowed set collect in faults while decoding
 * goes on, and none of the methods here empties that list, so one stray sequence shows in later
 * comparisons of the same terminal too. compareTerminal then turns faults, wrong cells and a
 * misplaced mark into one text, where empty means agreement. RandomOperations changes only the
 * TextScreen, which serves as the reference. Rows and columns count from 1 throughout.
 */
#pragma once
// Shared by the renderer tests: a strict model of the terminal the renderer may assume, the
// comparison of a terminal's cells with the screen model, and a seeded stream of random
// screen operations.
#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "screen/glyphs.hpp"
#include "screen/render.hpp"
#include "screen/screen.hpp"
#include "stops/stops.hpp"

namespace rendertest {

// One cell as a terminal shows it; colours are PC colour numbers, -1 for the terminal's default.
struct ShownCell {
    char32_t glyph = U' ';
    int foreground = -1;
    // The default is kept apart from black: -1 never equals a model background of 0 to 7, so a
    // grid cell left in the terminal's own background counts as a mismatch even when it is blank.
    int background = -1;
    bool blink = false;
};

// Indexed by the last digit of the SGR number. ANSI and PC numbering swap the red and blue bits,
// so SGR 31 (red) gives pcFromAnsi[1] = 4, and SGR 34 (blue) gives pcFromAnsi[4] = 1.
constexpr std::array<int, 8> pcFromAnsi{0, 4, 2, 6, 1, 5, 3, 7};

// Takes the glyph from the same tables for a given code whatever its attribute; the options must
// be those the renderer ran with, or each non-ASCII cell may be reported as different.
inline char32_t expectedGlyph(std::uint8_t code, const RenderOptions& options) {
    return options.utf8 ? cp437ToUnicode[code] : static_cast<char32_t>(cp437ToAscii[code]);
}

inline std::string describe(const ShownCell& cell) {
    return "glyph U+" + std::to_string(static_cast<unsigned>(cell.glyph)) + " fg " + std::to_string(cell.foreground) +
           " bg " + std::to_string(cell.background) + (cell.blink ? " blink" : "");
}

// Empty when the cell shows the model's cell. A blank shows no foreground, so only its
// background and blink count.
inline std::string cellMismatch(const ShownCell& shown, Cell wanted, const RenderOptions& options) {
    const char32_t glyph = expectedGlyph(wanted.code, options);
    // The attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blink
    // in bit 7. For example 0x9E means foreground 14, background 1 and blinking.
    const int background = (wanted.attribute >> 4) & 7;
    const bool blink = (wanted.attribute & 0x80) != 0;
    bool same = shown.glyph == glyph && shown.background == background && shown.blink == blink;
    if (glyph != U' ') same = same && shown.foreground == (wanted.attribute & 15);
    if (same) return {};
    // A blank is reported with foreground -1 on the model's side, because its foreground was not
    // compared.
    ShownCell expected{glyph, glyph == U' ' ? -1 : wanted.attribute & 15, background, blink};
    return "shows " + describe(shown) + ", model " + describe(expected) + " (code " + std::to_string(wanted.code) + ")";
}

// Where the mark must be, or {0, 0} when it must be hidden.
struct MarkPlace {
    int row = 0;
    int column = 0;
};

inline MarkPlace expectedMark(const TextScreen& model, int rows, int columns) {
    // Either flag alone is enough to show the mark, so it is hidden only when both are off.
    if (!model.cursorVisible && !model.markForced) return {};
    // The model's column can lie past the last one, and the mark then stays on the last column.
    // The clamp comes before the test against the terminal's width, so on a terminal narrower than
    // the grid a mark out of view is expected to be hidden, not moved to the edge.
    const int column = std::min(model.cursorColumn, screenColumns);
    if (model.cursorRow > rows || column > columns) return {};
    return {model.cursorRow, column};
}

// A terminal that does exactly what the renderer may count on, and records as a fault
// everything it must not do: lean on the automatic wrap, move by line feed, move
// relatively while the column is unsure, erase on anything but black, send a sequence
// outside the small set that tmux, screen and the Linux console agree on.
//
// With erasesInDefaultBackground it erases and scrolls in as GNU screen does by default:
// in the terminal's own default background (-1), whatever the SGR says.
struct StrictTerminal {
    int rows = 25;
    int columns = 80;
    std::vector<ShownCell> cells;
    int row = 1;
    int column = 1;
    // Set after a glyph is written in the last column: column stays at columns, and the next glyph
    // would wrap. Moves clear it, but relative ones and a backspace are faults while it is set,
    // since terminals differ on where they start from.
    bool pendingWrap = false;
    // First and last row of the scroll region, both inclusive. They limit the relative vertical
    // moves and decide where a line feed scrolls.
    int top = 1;
    int bottom = 25;
    int foreground = -1;
    int background = -1;
    bool blink = false;
    bool cursorShown = true;
    std::string shape;  // the last shape sequence, as sent
    int bells = 0;
    bool erasesInDefaultBackground = false;
    std::vector<std::string> faults;

    // Whatever the terminal showed before: not blank, so that a first render that does not
    // blank everything shows.
    StrictTerminal(int rowCount, int columnCount)
        : rows(rowCount), columns(columnCount),
          cells(static_cast<std::size_t>(rowCount * columnCount), ShownCell{U'?', -1, -1, false}), bottom(rowCount) {}

    // Cells lie row after row, so with 80 columns at(2, 1) is index 80. Nothing checks the range:
    // callers must stay within 1 to rows and 1 to columns.
    ShownCell& at(int r, int c) { return cells[static_cast<std::size_t>((r - 1) * columns + (c - 1))]; }
    const ShownCell& at(int r, int c) const { return cells[static_cast<std::size_t>((r - 1) * columns + (c - 1))]; }

    // The position is the one at the time of the call, so callers report before they move the
    // cursor.
    void fault(const std::string& what) { faults.push_back(what + " at row " + std::to_string(row) + " column " + std::to_string(column)); }

    // As left by a program that set rows top-bottom as its scroll region and never reset it.
    void leaveScrollRegion(int regionTop, int regionBottom) {
        // Unlike the sequence CSI r, this leaves the cursor and the pending wrap as they are. The
        // margins are taken unchecked and must satisfy 1 <= top < bottom <= rows.
        top = regionTop;
        bottom = regionBottom;
    }

    ShownCell erased() const {
        if (erasesInDefaultBackground) return ShownCell{U' ', -1, -1, false};
        // Erased cells take the background set now, as terminals with background colour erase do,
        // but never the blink.
        return ShownCell{U' ', -1, background, false};
    }

    void checkErase(const char* what) {
        if (erasesInDefaultBackground) return;  // the SGR makes no difference
        // The default background (-1) is refused too, so after SGR 0 an erase is a fault until SGR
        // 40 has been sent.
        if (background != 0 || blink) fault(std::string(what) + " without black background");
    }

    // The cells of the grid on the terminal that are not on black, as "row,column" texts.
    std::string gridOffBlack() const {
        std::string found;
        // Only the part common to grid and terminal is scanned, so a smaller terminal is never
        // read out of range. Cells in the default background are listed as well, since -1 is not
        // 0.
        for (int r = 1; r <= std::min(rows, screenRows); ++r)
            for (int c = 1; c <= std::min(columns, screenColumns); ++c)
                if (at(r, c).background != 0) found += std::to_string(r) + "," + std::to_string(c) + " ";
        return found;
    }

    void scrollUp() {
        // Going from the top down reads each row before it is overwritten; the other direction
        // would copy the bottom row over the whole region. Rows outside the margins and the cursor
        // stay put.
        for (int r = top; r < bottom; ++r)
            for (int c = 1; c <= columns; ++c) at(r, c) = at(r + 1, c);
        for (int c = 1; c <= columns; ++c) at(bottom, c) = erased();
    }

    void put(char32_t glyph) {
        if (pendingWrap) {
            // The glyph is dropped and the wrap stays pending, so each further glyph is another
            // fault until a move clears it.
            fault("glyph written past the last column (automatic wrap)");
            return;
        }
        at(row, column) = ShownCell{glyph, foreground, background, blink};
        // With 80 columns, a glyph in column 79 moves the cursor to 80, while one in column 80
        // leaves it there with the wrap pending.
        if (column == columns) {
            pendingWrap = true;
        } else {
            ++column;
        }
    }

    void sgr(const std::vector<int>& parameters) {
        // A sequence without parameters means reset, the same as SGR 0.
        if (parameters.empty()) {
            foreground = background = -1;
            blink = false;
            return;
        }
        // Parameters act from left to right, so a 0 undoes only what stands before it: 0;93;44
        // ends with foreground 8 + 6 = 14 on background 1. An omitted parameter inside a list
        // arrives as -1 and is a fault, not a reset.
        for (const int p : parameters) {
            if (p == 0) {
                foreground = background = -1;
                blink = false;
            } else if (p >= 30 && p <= 37) {
                foreground = pcFromAnsi[static_cast<std::size_t>(p - 30)];
            } else if (p >= 90 && p <= 97) {
                foreground = 8 + pcFromAnsi[static_cast<std::size_t>(p - 90)];
            } else if (p >= 40 && p <= 47) {
                background = pcFromAnsi[static_cast<std::size_t>(p - 40)];
            } else if (p == 5) {
                blink = true;
            } else if (p == 25) {
                blink = false;
            } else {
                // Bold (1) ends here too: bright foregrounds are accepted only as 90 to 97.
                fault("SGR " + std::to_string(p) + " outside the 16 colours");
            }
        }
    }

    static int parameter(const std::vector<int>& parameters, std::size_t index, int otherwise) {
        // Omitted parameters are stored as -1, and 0 counts as omitted as well, so CSI 0 C moves
        // by one and CSI ;5H goes to row 1, column 5.
        if (index >= parameters.size() || parameters[index] <= 0) return otherwise;
        return parameters[index];
    }

    void control(char prefix, const std::vector<int>& p, char intermediate, char final) {
        if (prefix == '?') {
            // Showing and hiding the cursor is the only private mode accepted, and it must come
            // alone in its sequence.
            if ((final == 'h' || final == 'l') && p.size() == 1 && p[0] == 25) {
                cursorShown = final == 'h';
            } else if (final == 'c' && p.size() == 1) {
                // The Linux console's way to set the cursor's shape; the other one, CSI n SP q, is
                // stored in the same field, so the last of either kind wins.
                shape = "\x1b[?" + std::to_string(p[0]) + "c";
            } else {
                fault(std::string("private sequence ending ") + final);
            }
            return;
        }
        if (intermediate == ' ') {
            if (final == 'q') {
                shape = "\x1b[" + std::to_string(parameter(p, 0, 0)) + " q";
            } else {
                fault("unknown sequence with an intermediate");
            }
            return;
        }
        if (intermediate != 0) {
            fault("unknown sequence with an intermediate");
            return;
        }
        const int n = parameter(p, 0, 1);
        switch (final) {
        case 'A': {
            // From within or below the region the top margin stops the cursor, from above it the
            // first row does. With top 5, CSI 3 A from row 7 aims at row 4: that is a fault, and
            // the cursor stops at row 5.
            const int limit = row >= top ? top : 1;
            if (row - n < limit) fault("cursor up stopped by the margin");
            row = std::max(row - n, limit);
            pendingWrap = false;
            break;
        }
        case 'B': {
            // The mirror image of cursor up: with bottom 24 of 25 rows, CSI 5 B from row 20 is a
            // fault and stops at row 24, while from row 25, already below the region, the limit is
            // the last row.
            const int limit = row <= bottom ? bottom : rows;
            if (row + n > limit) fault("cursor down stopped by the margin");
            row = std::min(row + n, limit);
            pendingWrap = false;
            break;
        }
        case 'C':
        case 'D':
            if (pendingWrap) fault("relative move from the last column");
            // The edges of the screen clamp the move without a fault, unlike the margins for
            // vertical moves.
            column = final == 'C' ? std::min(column + n, columns) : std::max(column - n, 1);
            pendingWrap = false;
            break;
        case 'G':
            column = std::min(n, columns);
            pendingWrap = false;
            break;
        case 'd':
            // Absolute rows ignore the margins, which makes this and CSI H the ways across a
            // scroll region's edge. The column is kept.
            row = std::min(n, rows);
            pendingWrap = false;
            break;
        case 'H':
            row = std::min(parameter(p, 0, 1), rows);
            column = std::min(parameter(p, 1, 1), columns);
            pendingWrap = false;
            break;
        case 'J':
            if (parameter(p, 0, 0) != 2) fault("erase of part of the display");
            // Checked before the cells are filled, with the background that erased() is about to
            // use. The cursor does not move.
            checkErase("erase display");
            for (ShownCell& cell : cells) cell = erased();
            break;
        case 'K':
            if (parameter(p, 0, 0) != 0) fault("erase of part of the line");
            checkErase("erase line");
            // The cursor's own cell is included. With the wrap pending that is the last column, so
            // the glyph just written there would be erased.
            for (int c = column; c <= columns; ++c) at(row, c) = erased();
            break;
        case 'm': sgr(p); break;
        case 'r':
            top = parameter(p, 0, 1);
            bottom = std::min(parameter(p, 1, rows), rows);
            // A region needs at least two rows; anything less falls back to the whole screen, and
            // CSI r without parameters gives the same.
            if (top >= bottom) {
                top = 1;
                bottom = rows;
            }
            // Setting the region also sends the cursor to the corner, so any position reached
            // earlier is lost and must be set again.
            row = 1;
            column = 1;
            pendingWrap = false;
            break;
        case 'b': fault("REP"); break;
        default: fault(std::string("unknown sequence ending ") + final); break;
        }
    }

    // No partial input is kept between calls: each call must hold whole control sequences and
    // whole UTF-8 characters, or the cut is recorded as a fault. Grid, cursor and colours do carry
    // over.
    void feed(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1B) {
                if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
                    fault("escape not starting a control sequence");
                    // Only the escape is skipped; the bytes after it are then read as ordinary
                    // text.
                    ++i;
                    continue;
                }
                i += 2;
                char prefix = 0;
                if (i < bytes.size() && (bytes[i] == '?' || bytes[i] == '>')) prefix = bytes[i++];
                std::vector<int> parameters;
                // -1 marks a parameter with no digits yet, which keeps an omitted one apart from a
                // written 0.
                int current = -1;
                while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
                    if (bytes[i] == ';') {
                        parameters.push_back(current);
                        current = -1;
                    } else {
                        current = (current < 0 ? 0 : current * 10) + (bytes[i] - '0');
                    }
                    ++i;
                }
                // The last parameter has no semicolon after it and is added here. Thus ;5 gives
                // {-1, 5}, 5; gives {5, -1}, and no digits or semicolons at all leave the list
                // empty, which sgr takes as a reset.
                if (current >= 0 || !parameters.empty()) parameters.push_back(current);
                char intermediate = 0;
                if (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) intermediate = bytes[i++];
                if (i >= bytes.size()) {
                    fault("control sequence cut off");
                    return;
                }
                // The final byte is consumed here, so the loop continues without the increment at
                // its end.
                control(prefix, parameters, intermediate, bytes[i++]);
                continue;
            }
            if (byte == '\r') {
                column = 1;
                pendingWrap = false;
            } else if (byte == '\n') {
                // A line feed is allowed for scrolling only, with the cursor on the bottom margin.
                // The row uncovered there is filled like an erase, hence the same check on the
                // background first. The column does not change.
                if (row == bottom) {
                    checkErase("scroll");
                    scrollUp();
                } else {
                    fault("line feed used to move");
                    if (row < rows) ++row;
                }
                pendingWrap = false;
            } else if (byte == '\b') {
                if (pendingWrap) fault("backspace from the last column");
                column = std::max(column - 1, 1);
                pendingWrap = false;
            } else if (byte == '\a') {
                ++bells;
            } else if (byte < 0x20 || byte == 0x7F) {
                fault("control byte " + std::to_string(byte));
            } else if (byte < 0x80) {
                put(byte);
            } else {
                // UTF-8: the renderer sends only whole, shortest forms.
                int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
                // Length 0 means a continuation byte (0x80 to 0xBF) where a character should
                // start. The size test keeps the loop below from reading past the end.
                if (length == 0 || i + static_cast<std::size_t>(length) > bytes.size()) {
                    fault("broken UTF-8");
                    ++i;
                    continue;
                }
                // The shift leaves just the payload bits of the first byte: 0x0F for three bytes.
                // E2 94 80 gives 2, then (2 << 6) | 0x14 = 0x94, then (0x94 << 6) | 0 = U+2500.
                char32_t point = static_cast<char32_t>(byte & (0x7F >> length));
                for (int k = 1; k < length; ++k) {
                    point = (point << 6) | (static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) & 0x3F);
                }
                put(point);
                i += static_cast<std::size_t>(length);
                continue;
            }
            ++i;
        }
    }
};

// Every cell of the grid that the terminal shows, the blank rest of a larger terminal and
// the mark; empty when all agree, else the first few differences.
template <typename CellAt>
std::string compareWithModel(CellAt cellAt, int rows, int columns, const TextScreen& model,
                             const RenderOptions& options, bool checkBeyondGrid = true) {
    std::string report;
    int differences = 0;
    // Both loops stop at five differences, so that one shifted row does not flood the report.
    for (int r = 1; r <= rows && differences < 5; ++r) {
        for (int c = 1; c <= columns && differences < 5; ++c) {
            const ShownCell shown = cellAt(r, c);
            std::string mismatch;
            // The model is read only inside the grid; on a larger terminal the cells outside it
            // have no counterpart and must be blank on black.
            if (r <= screenRows && c <= screenColumns) {
                mismatch = cellMismatch(shown, model.at(r, c), options);
            } else if (checkBeyondGrid && (shown.glyph != U' ' || shown.background != 0 || shown.blink)) {
                mismatch = "beyond the grid shows " + describe(shown);
            }
            if (!mismatch.empty()) {
                report += "row " + std::to_string(r) + " column " + std::to_string(c) + ": " + mismatch + "\n";
                ++differences;
            }
        }
    }
    return report;
}

inline std::string compareTerminal(const StrictTerminal& terminal, const TextScreen& model, const RenderOptions& options) {
    std::string report;
    for (const std::string& fault : terminal.faults) report += "fault: " + fault + "\n";
    // Beyond the grid, a terminal that erases in its default background shows that one.
    report += compareWithModel([&](int r, int c) { return terminal.at(r, c); }, terminal.rows, terminal.columns, model,
                               options, !terminal.erasesInDefaultBackground);
    // The check skipped above is made up for here without the background: cells beyond the grid
    // must still be blank and not blinking. Only the first offender is reported. Inside the grid
    // the background stays strict.
    if (terminal.erasesInDefaultBackground) {
        const auto beyondGrid = [&]() -> std::string {
            for (int r = 1; r <= terminal.rows; ++r) {
                for (int c = 1; c <= terminal.columns; ++c) {
                    const ShownCell& shown = terminal.at(r, c);
                    if ((r > screenRows || c > screenColumns) && (shown.glyph != U' ' || shown.blink)) {
                        return "row " + std::to_string(r) + " column " + std::to_string(c) +
                               ": beyond the grid shows " + describe(shown) + "\n";
                    }
                }
            }
            return {};
        };
        report += beyondGrid();
    }
    const MarkPlace mark = expectedMark(model, terminal.rows, terminal.columns);
    // Row 0 stands for hidden, since real rows start at 1. Where a hidden cursor rests does not
    // matter.
    if (mark.row == 0) {
        // A pending wrap fails the next test even in the right column, so a mark in the last
        // column must be placed by a move and not left over from writing the glyph there.
        if (terminal.cursorShown) report += "mark shown, should be hidden\n";
    } else if (!terminal.cursorShown || terminal.pendingWrap || terminal.row != mark.row || terminal.column != mark.column) {
        report += "mark at " + std::to_string(terminal.row) + "," + std::to_string(terminal.column) +
                  (terminal.cursorShown ? "" : " hidden") + ", should be shown at " + std::to_string(mark.row) + "," +
                  std::to_string(mark.column) + "\n";
    }
    return report;
}

// Random screen operations, each applied to the model; what a program could do with the
// console, the line editor's mark and function-key line included.
struct RandomOperations {
    // Each draw advances this one generator, so adding, removing or reordering draws changes
    // everything a seed produces afterwards. The distribution's algorithm is left to the standard
    // library, so a seed repeats a run only with the same one.
    std::mt19937 random;
    explicit RandomOperations(unsigned seed) : random(seed) {}

    // Gives 0 to bound - 1; bound must be at least 1.
    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); }

    std::uint8_t randomCode() {
        // Six in ten codes are printable ASCII (32 to 126), three in ten are 127 to 255, and one
        // in ten is a control code below 32.
        const int kind = below(10);
        if (kind < 6) return static_cast<std::uint8_t>(32 + below(95));
        if (kind < 9) return static_cast<std::uint8_t>(127 + below(129));
        return static_cast<std::uint8_t>(below(32));
    }

    std::string randomText() {
        const int kind = below(10);
        // Mostly short texts of 0 to 29 bytes, some up to 99, and one in ten of 100 to 249, long
        // enough to exceed an 80-column row.
        const int length = kind < 6 ? below(30) : kind < 9 ? below(100) : 100 + below(150);
        std::string text;
        // Drawn once per text, so three texts in four have no control codes at all: there a code
        // such as 7 is moved up to 39.
        const bool controls = below(4) == 0;
        for (int k = 0; k < length; ++k) {
            std::uint8_t code = randomCode();
            if (code < 32 && !controls) code = static_cast<std::uint8_t>(code + 32);
            text += static_cast<char>(code);
        }
        return text;
    }

    // Applies one operation and names it, for the failure report.
    std::string apply(TextScreen& screen) {
        // The bounds below are cumulative: putChar takes 25 in 100, printLine the next 20, and so
        // on to markShape with the last 5. Widening one range narrows its neighbour.
        const int pick = below(100);
        try {
            if (pick < 25) {
                const std::uint8_t code = randomCode();
                putChar(screen, code);
                return "putChar(" + std::to_string(code) + ")";
            }
            if (pick < 45) {
                const std::string text = randomText();
                printLine(screen, text);
                return "printLine(" + std::to_string(text.size()) + " bytes)";
            }
            if (pick < 60) {
                const int row = 1 + below(25);
                const int column = 1 + below(80);
                locate(screen, row, column);
                return "locate(" + std::to_string(row) + "," + std::to_string(column) + ")";
            }
            if (pick < 70) {
                const int colour = below(32);
                setForeground(screen, colour);
                return "setForeground(" + std::to_string(colour) + ")";
            }
            if (pick < 72) {
                clearScreen(screen);
                return "clearScreen";
            }
            if (pick < 80) {
                lineEnd(screen);
                return "lineEnd";
            }
            if (pick < 82) {
                // The flag is switched before the line is written or erased, so those calls
                // already see the new state.
                screen.keyLineShown = !screen.keyLineShown;
                if (screen.keyLineShown) {
                    writeKeyLine(screen);
                } else {
                    eraseKeyLine(screen);
                }
                return screen.keyLineShown ? "writeKeyLine" : "eraseKeyLine";
            }
            if (pick < 88) {
                screen.cursorVisible = !screen.cursorVisible;
                return "cursorVisible";
            }
            if (pick < 95) {
                screen.markForced = !screen.markForced;
                return "markForced";
            }
            screen.markShape = screen.markShape == CursorShape::normal ? CursorShape::insert : CursorShape::normal;
            return "markShape";
        } catch (const ProgramStop&) {
            // A stop raised by the screen is a normal outcome here: the sequence goes on from the
            // model as the refused call left it. Other exceptions pass through to the caller.
            return "refused operation";
        }
    }
};

}  // namespace rendertest
