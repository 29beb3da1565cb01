/*
 * Picks a cheap byte sequence that takes the terminal's cursor to a given cell, appends it to the
 * output and brings the TerminalView up to date. Candidates are priced in bytes before the chosen
 * one is written, so the cost functions must agree with the functions that emit. Full cursor
 * positioning is the opening bid, which a row move paired with a column move may undercut. A
 * cursor row or column of 0 in the view means unknown and rules out relative moves on that axis.
 */
#include "screen/cursor_moves.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "screen/control_sequences.hpp"
#include "screen/glyphs.hpp"

namespace {

// Larger than any real cost, yet far enough below INT_MAX that adding a few bytes to it cannot
// overflow.
constexpr int impossible = INT_MAX / 4;

int digits(int number) {
    int count = 1;
    while (number >= 10) {
        number /= 10;
        ++count;
    }
    return count;
}

// A control sequence with one count, left out when it is 1 (the default).
int countedCost(int count) { return count == 1 ? 3 : 3 + digits(count); }

// Has to write exactly the bytes countedCost charges: a count of 1 gives ESC [ A, 3 bytes, and a
// count of 12 gives ESC [ 12 A, 5 bytes.
void appendCounted(std::string& out, int count, char final) {
    out += sequence::csi;
    if (count != 1) appendNumber(out, count);
    out += final;
}

// Mirrors appendCursorPosition: row 24, column 80 costs 4 + 2 + 2 = 8 bytes, while column 1 drops
// the semicolon and the column, so row 24 alone costs 5.
int cupCost(int row, int column) {
    if (column == 1) return countedCost(row);
    return 4 + digits(row) + digits(column);
}

enum class Vertical : std::uint8_t { none, up, down, absolute };
enum class Horizontal : std::uint8_t {
    none,
    right,
    left,
    backspaces,
    rewrite,         // write again the glyphs already shown up to the target
    absolute,
    carriageReturn,  // to column 1
    returnRight,
    returnRewrite,
};

// A plan nobody filled in also has the kind none; only its cost, impossible, tells it from a
// cursor already in the right column.
struct HorizontalPlan {
    Horizontal kind = Horizontal::none;
    int cost = impossible;
};

// One move on one view: the view is brought along with every byte emitted, so that it
// always says what the terminal shows at that point of the stream.
struct Mover {
    TerminalView& view;
    std::string& out;
    const std::array<EncodedGlyph, 256>& glyphs;
    const std::array<bool, 256>& blanks;

    // Rows and columns count from 1 as on the terminal, the arrays from 0.
    bool inDefaultBackground(int row, int column) const {
        return view.defaultBackground[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    }

    // A rewrite sends no colour change, so a cell qualifies only if it looks the same under the
    // attributes now in force; while those are unknown, none does.
    bool writableWithCurrentSgr(Cell shown) const {
        return view.sgrKnown && looksAlike(shown, Cell{shown.code, view.sgr}, blanks);
    }

    // Sums the encoded sizes of the glyphs from fromColumn up to, but not including, toColumn,
    // since writing the last one before the target leaves the cursor on it. A total that reaches
    // the budget is no gain, so the count stops there.
    int rewriteCost(int row, int fromColumn, int toColumn, int budget) const {
        int cost = 0;
        for (int column = fromColumn; column < toColumn; ++column) {
            const Cell shown = view.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
            // Written again, a blank in the default background would change its look.
            if (!writableWithCurrentSgr(shown) || inDefaultBackground(row, column)) return impossible;
            cost += glyphs[shown.code].size;
            if (cost >= budget) return impossible;
        }
        return cost;
    }

    // Checks nothing itself: the range must be one that rewriteCost has accepted under the same
    // attributes.
    void emitRewrite(int row, int fromColumn, int toColumn) {
        auto& cells = view.cells[static_cast<std::size_t>(row - 1)];
        for (int column = fromColumn; column < toColumn; ++column) {
            Cell& shown = cells[static_cast<std::size_t>(column - 1)];
            const EncodedGlyph& glyph = glyphs[shown.code];
            out.append(glyph.bytes.data(), glyph.size);
            // The cell looks as before but may have held another attribute; the view must record
            // the one actually sent.
            shown.attribute = view.sgr;
        }
    }

    // Only a strictly cheaper candidate replaces the best, so on a tie the earlier one stays. From
    // column 10 to 7, cursor back costs 4 and three backspaces 3, so the backspaces win; from 10
    // to 5 they would cost 5 and cursor back stays at 4.
    HorizontalPlan planHorizontal(int row, int fromColumn, int column, int budget) const {
        HorizontalPlan best;
        const auto consider = [&](Horizontal kind, int cost) {
            if (cost < best.cost && cost < budget) best = {kind, cost};
        };
        if (fromColumn == column) {
            consider(Horizontal::none, 0);
            return best;
        }
        if (column == 1) consider(Horizontal::carriageReturn, 1);
        if (fromColumn != 0 && column > fromColumn) consider(Horizontal::right, countedCost(column - fromColumn));
        if (fromColumn != 0 && column < fromColumn) {
            consider(Horizontal::left, countedCost(fromColumn - column));
            consider(Horizontal::backspaces, fromColumn - column);
        }
        consider(Horizontal::absolute, countedCost(column));
        if (column > 1) consider(Horizontal::returnRight, 1 + countedCost(column - 1));
        const int limit = std::min(best.cost, budget);
        if (fromColumn != 0 && column > fromColumn) {
            consider(Horizontal::rewrite, rewriteCost(row, fromColumn, column, limit));
        }
        // One byte of the budget is kept for the carriage return. From column 70 to 3, over two
        // one-byte glyphs, this costs 3 against 4 for the absolute move.
        if (column > 1) consider(Horizontal::returnRewrite, 1 + rewriteCost(row, 1, column, std::min(best.cost, budget) - 1));
        return best;
    }

    // The cheapest way there, from what is known of the cursor. Never a line feed, which
    // scrolls at the margin; no relative move down across the scroll region's bottom,
    // where the terminal would stop it.
    void moveTo(int row, int column) {
        const int fromRow = view.cursorRow;
        const int fromColumn = view.cursorColumn;
        if (fromRow == row && fromColumn == column) return;
        // Positioning both row and column works from anywhere, so it is the fallback when the
        // cursor's row is unknown.
        int best = cupCost(row, column);
        bool useCup = true;
        Vertical vertical = Vertical::none;
        HorizontalPlan horizontal;
        if (fromRow != 0) {
            const auto consider = [&](Vertical kind, int cost) {
                if (cost >= best) return;
                // The column move may spend only what the row move leaves below the best so far.
                // From row 5 to 6 in column 10, full positioning costs 7, but one step down costs
                // 3 and needs no column move, so it wins.
                const HorizontalPlan plan = planHorizontal(row, fromColumn, column, best - cost);
                if (cost + plan.cost < best) {
                    best = cost + plan.cost;
                    useCup = false;
                    vertical = kind;
                    horizontal = plan;
                }
            };
            if (fromRow == row) {
                consider(Vertical::none, 0);
            } else {
                if (row < fromRow) consider(Vertical::up, countedCost(fromRow - row));
                const bool leavesRegion = view.scrollRegionSet && fromRow <= windowBottomRow && row > windowBottomRow;
                if (row > fromRow && !leavesRegion) consider(Vertical::down, countedCost(row - fromRow));
                consider(Vertical::absolute, countedCost(row));
            }
        }
        if (useCup) {
            appendCursorPosition(out, row, column);
        } else {
            // The row move must go out first: a rewrite was priced on the target row's cells, and
            // sent earlier it would put their glyphs on the starting row.
            switch (vertical) {
            case Vertical::none: break;
            case Vertical::up: appendCounted(out, fromRow - row, sequence::cursorUp); break;
            case Vertical::down: appendCounted(out, row - fromRow, sequence::cursorDown); break;
            case Vertical::absolute: appendCounted(out, row, sequence::rowAbsolute); break;
            }
            switch (horizontal.kind) {
            case Horizontal::none: break;
            case Horizontal::right: appendCounted(out, column - fromColumn, sequence::cursorForward); break;
            case Horizontal::left: appendCounted(out, fromColumn - column, sequence::cursorBack); break;
            case Horizontal::backspaces: out.append(static_cast<std::size_t>(fromColumn - column), sequence::backspace); break;
            case Horizontal::rewrite: emitRewrite(row, fromColumn, column); break;
            case Horizontal::absolute: appendCounted(out, column, sequence::columnAbsolute); break;
            case Horizontal::carriageReturn: out += sequence::carriageReturn; break;
            case Horizontal::returnRight:
                out += sequence::carriageReturn;
                appendCounted(out, column - 1, sequence::cursorForward);
                break;
            case Horizontal::returnRewrite:
                out += sequence::carriageReturn;
                emitRewrite(row, 1, column);
                break;
            }
        }
        view.cursorRow = row;
        view.cursorColumn = column;
    }
};

}  // namespace

// Twelve characters hold any 32-bit int, whose longest form, with its sign, takes 11, so the
// conversion needs no error check.
void appendNumber(std::string& out, int number) {
    std::array<char, 12> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), number);
    out.append(text.data(), result.ptr);
}

void appendCursorPosition(std::string& out, int row, int column) {
    if (column == 1) {
        appendCounted(out, row, sequence::cursorPosition);
        return;
    }
    out += sequence::csi;
    appendNumber(out, row);
    out += ';';
    appendNumber(out, column);
    out += sequence::cursorPosition;
}

// The view is changed at once, so the appended bytes must reach the terminal in order for the two
// to agree. The utf8 flag must match the encoding the terminal is being sent, because rewritten
// glyphs are priced and emitted in it.
void moveCursor(TerminalView& view, int row, int column, bool utf8, std::string& out) {
    Mover{view, out, glyphTable(utf8), blankTable(utf8)}.moveTo(row, column);
}

// Leaves the view's column alone, even when it is unknown. A relative move wins ties here: from
// row 20 to 22, two down costs 4 against 5 for the absolute row.
void moveCursorToRow(TerminalView& view, int row, std::string& out) {
    if (view.cursorRow == row) return;
    if (view.cursorRow != 0 && view.cursorRow > row && countedCost(view.cursorRow - row) <= countedCost(row)) {
        appendCounted(out, view.cursorRow - row, sequence::cursorUp);
    } else if (view.cursorRow != 0 && view.cursorRow < row && countedCost(row - view.cursorRow) <= countedCost(row)) {
        appendCounted(out, row - view.cursorRow, sequence::cursorDown);
    } else {
        appendCounted(out, row, sequence::rowAbsolute);  // keeps the column, known or not
    }
    view.cursorRow = row;
}
