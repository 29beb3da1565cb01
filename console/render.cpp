#include "console/render.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

#include "console/glyphs.hpp"

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, white) to ANSI order.
constexpr std::array<int, 8> ansiColour{0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t foregroundBits = 0x0F;
constexpr std::uint8_t backgroundBits = 0x70;
constexpr std::uint8_t blinkBit = 0x80;
// All that a blank shows of its attribute: a foreground has nothing to colour.
constexpr std::uint8_t blankLookBits = backgroundBits | blinkBit;

static_assert(sizeof(Cell) == 2, "rows are compared as plain memory");

constexpr int eraseLineCost = 3;  // CSI K
constexpr int impossible = INT_MAX / 4;

// The codes drawn as a plain space, which show only their background.
constexpr std::array<bool, 256> blanksOf(bool utf8) {
    std::array<bool, 256> table{};
    for (std::size_t code = 0; code < 256; ++code) {
        const EncodedGlyph& glyph = glyphTable(utf8)[code];
        table[code] = glyph.size == 1 && glyph.bytes[0] == ' ';
    }
    return table;
}
constexpr std::array<bool, 256> utf8Blanks = blanksOf(true);
constexpr std::array<bool, 256> asciiBlanks = blanksOf(false);

int digits(int number) {
    int count = 1;
    while (number >= 10) {
        number /= 10;
        ++count;
    }
    return count;
}

void appendNumber(std::string& out, int number) {
    std::array<char, 12> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), number);
    out.append(text.data(), result.ptr);
}

// A control sequence with one count, left out when it is 1 (the default).
int countedCost(int count) { return count == 1 ? 3 : 3 + digits(count); }

void appendCounted(std::string& out, int count, char final) {
    out += "\x1b[";
    if (count != 1) appendNumber(out, count);
    out += final;
}

int cupCost(int row, int column) {
    if (column == 1) return countedCost(row);
    return 4 + digits(row) + digits(column);
}

void appendCup(std::string& out, int row, int column) {
    if (column == 1) {
        appendCounted(out, row, 'H');
        return;
    }
    out += "\x1b[";
    appendNumber(out, row);
    out += ';';
    appendNumber(out, column);
    out += 'H';
}

int foregroundCode(int colour) { return (colour < 8 ? 30 : 90) + ansiColour[static_cast<std::size_t>(colour & 7)]; }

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

struct HorizontalPlan {
    Horizontal kind = Horizontal::none;
    int cost = impossible;
};

// One render's work on one view. The view is brought along with every byte emitted, so
// that it always says what the terminal shows at that point of the stream.
struct Painter {
    TerminalView& view;
    const TextScreen& model;
    std::string& out;
    const std::array<EncodedGlyph, 256>& glyphs;
    const std::array<bool, 256>& blanks;
    bool erasesWithBackground;  // else erased and scrolled-in cells are in the default background
    int shownRows = std::min(view.rows, screenRows);
    int shownColumns = std::min(view.columns, screenColumns);
    int windowRows = std::min(view.rows, windowBottomRow);  // text-window rows on the terminal

    bool isBlank(Cell cell) const { return blanks[cell.code]; }

    bool sameLook(Cell shown, Cell wanted) const {
        return shown == wanted ||
               (isBlank(shown) && isBlank(wanted) && ((shown.attribute ^ wanted.attribute) & blankLookBits) == 0);
    }

    // What CSI K, CSI 2J and a scrolled-in row leave behind, given the SGR set before them.
    bool looksErased(Cell cell) const { return isBlank(cell) && (cell.attribute & blankLookBits) == 0; }

    bool inDefaultBackground(int row, int column) const {
        return view.defaultBackground[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    }

    // What the terminal's erase leaves from `column` to the end of a row.
    void noteErased(int row, int column) {
        auto& cells = view.cells[static_cast<std::size_t>(row - 1)];
        std::fill(cells.begin() + (column - 1), cells.end(), Cell{32, view.sgr});
        if (erasesWithBackground) return;
        auto& unpainted = view.defaultBackground[static_cast<std::size_t>(row - 1)];
        for (int c = column; c <= screenColumns; ++c) unpainted.set(static_cast<std::size_t>(c - 1));
    }

    bool writableWithCurrentSgr(Cell shown) const {
        if (!view.sgrKnown) return false;
        if (shown.attribute == view.sgr) return true;
        return isBlank(shown) && ((shown.attribute ^ view.sgr) & blankLookBits) == 0;
    }

    // For a blank only its background and blink have to agree, so only those are changed.
    void setSgr(std::uint8_t wanted, bool blankOnly) {
        if (view.sgrKnown) {
            if (blankOnly) wanted = static_cast<std::uint8_t>((wanted & blankLookBits) | (view.sgr & foregroundBits));
            if (wanted == view.sgr) return;
        }
        const bool everything = !view.sgrKnown;
        const int changed = everything ? 0xFF : (wanted ^ view.sgr);
        out += "\x1b[";
        bool first = true;
        const auto part = [&](int value) {
            if (!first) out += ';';
            appendNumber(out, value);
            first = false;
        };
        if (everything) part(0);
        if (changed & foregroundBits) part(foregroundCode(wanted & foregroundBits));
        if (changed & backgroundBits) part(40 + ansiColour[static_cast<std::size_t>((wanted & backgroundBits) >> 4)]);
        if (wanted & blinkBit) {
            if (changed & blinkBit) part(5);
        } else if (!everything && (changed & blinkBit)) {
            part(25);
        }
        out += 'm';
        view.sgr = wanted;
        view.sgrKnown = true;
    }

    // Black background, no blink: what erasing and scrolling must fill with.
    void setErasingSgr() { setSgr(0, true); }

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

    void emitRewrite(int row, int fromColumn, int toColumn) {
        auto& cells = view.cells[static_cast<std::size_t>(row - 1)];
        for (int column = fromColumn; column < toColumn; ++column) {
            Cell& shown = cells[static_cast<std::size_t>(column - 1)];
            const EncodedGlyph& glyph = glyphs[shown.code];
            out.append(glyph.bytes.data(), glyph.size);
            shown.attribute = view.sgr;
        }
    }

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
        int best = cupCost(row, column);
        bool useCup = true;
        Vertical vertical = Vertical::none;
        HorizontalPlan horizontal;
        if (fromRow != 0) {
            const auto consider = [&](Vertical kind, int cost) {
                if (cost >= best) return;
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
            appendCup(out, row, column);
        } else {
            switch (vertical) {
            case Vertical::none: break;
            case Vertical::up: appendCounted(out, fromRow - row, 'A'); break;
            case Vertical::down: appendCounted(out, row - fromRow, 'B'); break;
            case Vertical::absolute: appendCounted(out, row, 'd'); break;
            }
            switch (horizontal.kind) {
            case Horizontal::none: break;
            case Horizontal::right: appendCounted(out, column - fromColumn, 'C'); break;
            case Horizontal::left: appendCounted(out, fromColumn - column, 'D'); break;
            case Horizontal::backspaces: out.append(static_cast<std::size_t>(fromColumn - column), '\b'); break;
            case Horizontal::rewrite: emitRewrite(row, fromColumn, column); break;
            case Horizontal::absolute: appendCounted(out, column, 'G'); break;
            case Horizontal::carriageReturn: out += '\r'; break;
            case Horizontal::returnRight:
                out += '\r';
                appendCounted(out, column - 1, 'C');
                break;
            case Horizontal::returnRewrite:
                out += '\r';
                emitRewrite(row, 1, column);
                break;
            }
        }
        view.cursorRow = row;
        view.cursorColumn = column;
    }

    // To the row, in whatever column: what a line feed needs.
    void moveToRow(int row) {
        if (view.cursorRow == row) return;
        if (view.cursorRow != 0 && view.cursorRow > row && countedCost(view.cursorRow - row) <= countedCost(row)) {
            appendCounted(out, view.cursorRow - row, 'A');
        } else if (view.cursorRow != 0 && view.cursorRow < row && countedCost(row - view.cursorRow) <= countedCost(row)) {
            appendCounted(out, row - view.cursorRow, 'B');
        } else {
            appendCounted(out, row, 'd');  // keeps the column, known or not
        }
        view.cursorRow = row;
    }

    void writeCell(int row, int column, Cell wanted) {
        moveTo(row, column);
        const bool blank = isBlank(wanted);
        setSgr(wanted.attribute, blank);
        const EncodedGlyph& glyph = glyphs[wanted.code];
        out.append(glyph.bytes.data(), glyph.size);
        view.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] =
            Cell{wanted.code, blank ? view.sgr : wanted.attribute};
        view.defaultBackground[static_cast<std::size_t>(row - 1)].reset(static_cast<std::size_t>(column - 1));
        // Past the last column the terminal waits to wrap, and terminals disagree on where
        // the cursor then is: only the row is sure.
        view.cursorColumn = column == view.columns ? 0 : column + 1;
    }

    void eraseLine(int row, int column) {
        moveTo(row, column);
        setErasingSgr();
        out += "\x1b[K";
        noteErased(row, column);
    }

    // Makes one row of the terminal show `wanted`.
    void drawRow(int row, const std::array<Cell, screenColumns>& wanted) {
        if (row > shownRows) return;
        auto& shown = view.cells[static_cast<std::size_t>(row - 1)];
        auto& unpainted = view.defaultBackground[static_cast<std::size_t>(row - 1)];
        if (unpainted.none() && std::memcmp(shown.data(), wanted.data(), sizeof shown) == 0) return;
        const auto differs = [&](int column) {
            const auto index = static_cast<std::size_t>(column - 1);
            return unpainted[index] || !sameLook(shown[index], wanted[index]);
        };
        int first = 0;
        int last = 0;
        for (int column = 1; column <= shownColumns; ++column) {
            if (differs(column)) {
                if (first == 0) first = column;
                last = column;
            }
        }
        if (first != 0) {
            // An erase that leaves the default background saves nothing: the cells would
            // have to be written after it all the same.
            int erasableFrom = shownColumns + 1;
            while (erasesWithBackground && erasableFrom > first &&
                   looksErased(wanted[static_cast<std::size_t>(erasableFrom - 2)]))
                --erasableFrom;
            for (int column = first; column <= last; ++column) {
                const Cell cell = wanted[static_cast<std::size_t>(column - 1)];
                if (!differs(column)) continue;
                if (column >= erasableFrom && last - column + 1 > eraseLineCost) {
                    eraseLine(row, column);
                    break;
                }
                writeCell(row, column, cell);
            }
        }
        // The row now looks like the wanted one; taking its cells whole, invisible blank
        // foregrounds included, lets the next render see an unchanged row at a glance.
        shown = wanted;
        unpainted.reset();
    }

    void drawAll() {
        for (int row = 1; row <= shownRows; ++row) drawRow(row, model.cells[static_cast<std::size_t>(row - 1)]);
    }

    void eraseAll() {
        for (int row = 1; row <= screenRows; ++row) noteErased(row, 1);
    }

    // Nothing is known: the whole terminal is blanked, beyond the grid too.
    void startOver() {
        // A scroll region may be left from before the terminal was lost, or by a program that
        // died before resetting its own; resetting it also homes the cursor on most terminals.
        out += "\x1b[r";
        view.scrollRegionSet = false;
        view.sgrKnown = false;
        setSgr(7, false);
        out += "\x1b[2J";
        eraseAll();
        view.cursorRow = 0;
        view.cursorColumn = 0;
        view.known = true;
    }

    void clearTerminal() {
        if (erasesWithBackground) setErasingSgr();
        out += "\x1b[2J";
        eraseAll();
    }

    // The model's scrolls, as line feeds at the bottom of the text window: before each one
    // the bottom row gets the model row it will have become once all are done.
    void scrollWindow(std::uint64_t scrolls) {
        const int lines = static_cast<int>(std::min<std::uint64_t>(scrolls, static_cast<std::uint64_t>(windowRows)));
        if (lines == 0) return;
        if (view.rows > windowBottomRow && !view.scrollRegionSet) {
            out += "\x1b[1;24r";
            view.scrollRegionSet = true;
            view.cursorRow = 0;  // setting the region homes the cursor on some terminals only
            view.cursorColumn = 0;
        }
        const auto bottom = static_cast<std::size_t>(windowRows - 1);
        for (int line = 1; line <= lines; ++line) {
            const int modelRow = windowRows - 1 - lines + line;
            if (modelRow >= 1) drawRow(windowRows, model.cells[static_cast<std::size_t>(modelRow - 1)]);
            moveToRow(windowRows);
            if (erasesWithBackground) setErasingSgr();
            out += '\n';
            for (std::size_t row = 0; row < bottom; ++row) {
                view.cells[row] = view.cells[row + 1];
                view.defaultBackground[row] = view.defaultBackground[row + 1];
            }
            noteErased(windowRows, 1);
        }
    }
};

void appendShape(std::string& out, CursorShape shape, const RenderOptions& options) {
    if (options.linuxConsole) {
        // The Linux console knows no CSI SP q and would print its "q".
        out += shape == CursorShape::insert ? "\x1b[?8c" : "\x1b[?2c";
    } else {
        out += shape == CursorShape::insert ? "\x1b[2 q" : "\x1b[3 q";
    }
}

}  // namespace

TerminalView makeTerminalView(int rows, int columns) {
    TerminalView view;
    view.rows = rows;
    view.columns = columns;
    return view;
}

void forgetView(TerminalView& view, int rows, int columns) {
    const bool regionMaybeSet = view.scrollRegionSet;
    view = makeTerminalView(rows, columns);
    view.scrollRegionSet = regionMaybeSet;
}

std::string renderScreen(TerminalView& view, const TextScreen& model, const RenderOptions& options) {
    std::string out;
    const auto& glyphs = glyphTable(options.utf8);
    const auto& blanks = options.utf8 ? utf8Blanks : asciiBlanks;
    if (model.used && view.rows >= 1 && view.columns >= 1) {
        // Column 81 (just past a full row) shows on column 80; a mark off the terminal is hidden.
        const int markRow = model.cursorRow;
        const int markColumn = std::min(model.cursorColumn, screenColumns);
        const bool markWanted = (model.cursorVisible || model.markForced) && markRow <= view.rows &&
                                markColumn <= std::min(view.columns, screenColumns);
        if (!markWanted && (!view.markKnown || view.markShown)) {
            out += "\x1b[?25l";
            view.markKnown = true;
            view.markShown = false;
        }

        if (!view.known) {
            Painter painter{view, model, out, glyphs, blanks, options.eraseUsesBackground};
            painter.startOver();
            painter.drawAll();
        } else if (view.clearCount != model.clearCount) {
            // Erasing everything is cheap when much changed; a plain difference wins when
            // the model cleared and drew back much of what is shown. Take the shorter.
            TerminalView erased = view;
            std::string erasedBytes;
            Painter eraser{erased, model, erasedBytes, glyphs, blanks, options.eraseUsesBackground};
            eraser.clearTerminal();
            eraser.drawAll();
            std::string diffBytes;
            Painter differ{view, model, diffBytes, glyphs, blanks, options.eraseUsesBackground};
            differ.drawAll();
            if (erasedBytes.size() < diffBytes.size()) {
                view = erased;
                out += erasedBytes;
            } else {
                out += diffBytes;
            }
        } else {
            Painter painter{view, model, out, glyphs, blanks, options.eraseUsesBackground};
            if (model.scrollCount != view.scrollCount) painter.scrollWindow(model.scrollCount - view.scrollCount);
            painter.drawAll();
        }
        view.scrollCount = model.scrollCount;
        view.clearCount = model.clearCount;

        if (markWanted) {
            if (!view.shapeKnown || view.markShape != model.markShape) {
                appendShape(out, model.markShape, options);
                view.shapeKnown = true;
                view.markShape = model.markShape;
            }
            Painter painter{view, model, out, glyphs, blanks, options.eraseUsesBackground};
            painter.moveTo(markRow, markColumn);
            if (!view.markKnown || !view.markShown) {
                out += "\x1b[?25h";
                view.markKnown = true;
                view.markShown = true;
            }
        }
    }
    view.bellsSent = std::max(model.bellsPending, 0);
    out.append(static_cast<std::size_t>(view.bellsSent), '\a');
    return out;
}

std::string restoreSequence(const TerminalView& view, const TextScreen& model, const RenderOptions& options) {
    std::string out = "\x1b[0m";
    // Resetting the region homes the cursor, so it is left out while the cursor still stands
    // where the user left it.
    if (model.used) out += "\x1b[r";
    out += options.linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
    if (model.used && view.rows >= 1 && view.columns >= 1) {
        const int row = std::min(model.cursorRow, view.rows);
        const int column = std::min({model.cursorColumn, screenColumns, view.columns});
        appendCup(out, row, column);
    }
    out += "\x1b[?25h";
    return out;
}
