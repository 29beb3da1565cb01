#include "screen/render.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "screen/control_sequences.hpp"
#include "screen/cursor_moves.hpp"
#include "screen/glyphs.hpp"

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, white) to ANSI order.
constexpr std::array<int, 8> ansiColour{0, 4, 2, 6, 1, 5, 3, 7};

static_assert(sizeof(Cell) == 2, "rows are compared as plain memory");

constexpr int eraseLineCost = 3;  // CSI K

int foregroundCode(int colour) {
    return (colour < 8 ? sequence::foreground : sequence::brightForeground) + ansiColour[static_cast<std::size_t>(colour & 7)];
}

// One render's work on one view. The view is brought along with every byte emitted, so
// that it always says what the terminal shows at that point of the stream.
struct Painter {
    TerminalView& view;
    const TextScreen& model;
    std::string& out;
    bool utf8;                  // else the glyphs' ASCII stand-ins
    bool erasesWithBackground;  // else erased and scrolled-in cells are in the default background
    const std::array<EncodedGlyph, 256>& glyphs = glyphTable(utf8);
    const std::array<bool, 256>& blanks = blankTable(utf8);
    int shownRows = std::min(view.rows, screenRows);
    int shownColumns = std::min(view.columns, screenColumns);
    int windowRows = std::min(view.rows, windowBottomRow);  // text-window rows on the terminal

    bool isBlank(Cell cell) const { return blanks[cell.code]; }


    // What CSI K, CSI 2J and a scrolled-in row leave behind, given the SGR set before them.
    bool looksErased(Cell cell) const { return isBlank(cell) && sameBlankLook(cell.attribute, 0); }

    // What the terminal's erase leaves from `column` to the end of a row.
    void noteErased(int row, int column) {
        auto& cells = view.cells[static_cast<std::size_t>(row - 1)];
        std::fill(cells.begin() + (column - 1), cells.end(), Cell{32, view.sgr});
        if (erasesWithBackground) return;
        auto& unpainted = view.defaultBackground[static_cast<std::size_t>(row - 1)];
        for (int c = column; c <= screenColumns; ++c) unpainted.set(static_cast<std::size_t>(c - 1));
    }

    // For a blank only its background and blink have to agree, so only those are changed.
    void setSgr(std::uint8_t wanted, bool blankOnly) {
        if (view.sgrKnown) {
            if (blankOnly) wanted = static_cast<std::uint8_t>((wanted & blankLookBits) | (view.sgr & foregroundBits));
            if (wanted == view.sgr) return;
        }
        const bool everything = !view.sgrKnown;
        const int changed = everything ? 0xFF : (wanted ^ view.sgr);
        out += sequence::csi;
        bool first = true;
        const auto part = [&](int value) {
            if (!first) out += ';';
            appendNumber(out, value);
            first = false;
        };
        if (everything) part(sequence::resetAttributes);
        if (changed & foregroundBits) part(foregroundCode(wanted & foregroundBits));
        if (changed & backgroundBits) part(sequence::background + ansiColour[static_cast<std::size_t>((wanted & backgroundBits) >> 4)]);
        if (wanted & blinkBit) {
            if (changed & blinkBit) part(sequence::blink);
        } else if (!everything && (changed & blinkBit)) {
            part(sequence::noBlink);
        }
        out += sequence::graphicRendition;
        view.sgr = wanted;
        view.sgrKnown = true;
    }

    // Black background, no blink: what erasing and scrolling must fill with.
    void setErasingSgr() { setSgr(0, true); }

    void writeCell(int row, int column, Cell wanted) {
        moveCursor(view, row, column, utf8, out);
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
        moveCursor(view, row, column, utf8, out);
        setErasingSgr();
        out += sequence::eraseToLineEnd;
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
            return unpainted[index] || !looksAlike(shown[index], wanted[index], blanks);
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
        out += sequence::resetScrollRegion;
        view.scrollRegionSet = false;
        view.sgrKnown = false;
        setSgr(7, false);
        out += sequence::eraseDisplay;
        eraseAll();
        view.cursorRow = 0;
        view.cursorColumn = 0;
        view.known = true;
    }

    void clearTerminal() {
        if (erasesWithBackground) setErasingSgr();
        out += sequence::eraseDisplay;
        eraseAll();
    }

    // The model's scrolls, as line feeds at the bottom of the text window: before each one
    // the bottom row gets the model row it will have become once all are done.
    void scrollWindow(std::uint64_t scrolls) {
        const int lines = static_cast<int>(std::min<std::uint64_t>(scrolls, static_cast<std::uint64_t>(windowRows)));
        if (lines == 0) return;
        if (view.rows > windowBottomRow && !view.scrollRegionSet) {
            out += sequence::textWindowRegion;
            view.scrollRegionSet = true;
            view.cursorRow = 0;  // setting the region homes the cursor on some terminals only
            view.cursorColumn = 0;
        }
        const auto bottom = static_cast<std::size_t>(windowRows - 1);
        for (int line = 1; line <= lines; ++line) {
            const int modelRow = windowRows - 1 - lines + line;
            if (modelRow >= 1) drawRow(windowRows, model.cells[static_cast<std::size_t>(modelRow - 1)]);
            moveCursorToRow(view, windowRows, out);
            if (erasesWithBackground) setErasingSgr();
            out += sequence::lineFeed;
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
        out += shape == CursorShape::insert ? sequence::linuxBlockCursor : sequence::linuxUnderlineCursor;
    } else {
        out += shape == CursorShape::insert ? sequence::blockCursor : sequence::underlineCursor;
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
    if (model.used && view.rows >= 1 && view.columns >= 1) {
        // Column 81 (just past a full row) shows on column 80; a mark off the terminal is hidden.
        const int markRow = model.cursorRow;
        const int markColumn = std::min(model.cursorColumn, screenColumns);
        const bool markWanted = (model.cursorVisible || model.markForced) && markRow <= view.rows &&
                                markColumn <= std::min(view.columns, screenColumns);
        if (!markWanted && (!view.markKnown || view.markShown)) {
            out += sequence::hideCursor;
            view.markKnown = true;
            view.markShown = false;
        }

        if (!view.known) {
            Painter painter{view, model, out, options.utf8, options.eraseUsesBackground};
            painter.startOver();
            painter.drawAll();
        } else if (view.clearCount != model.clearCount) {
            // Erasing everything is cheap when much changed; a plain difference wins when
            // the model cleared and drew back much of what is shown. Take the shorter.
            TerminalView erased = view;
            std::string erasedBytes;
            Painter eraser{erased, model, erasedBytes, options.utf8, options.eraseUsesBackground};
            eraser.clearTerminal();
            eraser.drawAll();
            std::string diffBytes;
            Painter differ{view, model, diffBytes, options.utf8, options.eraseUsesBackground};
            differ.drawAll();
            if (erasedBytes.size() < diffBytes.size()) {
                view = erased;
                out += erasedBytes;
            } else {
                out += diffBytes;
            }
        } else {
            Painter painter{view, model, out, options.utf8, options.eraseUsesBackground};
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
            moveCursor(view, markRow, markColumn, options.utf8, out);
            if (!view.markKnown || !view.markShown) {
                out += sequence::showCursor;
                view.markKnown = true;
                view.markShown = true;
            }
        }
    }
    view.bellsSent = std::max(model.bellsPending, 0);
    out.append(static_cast<std::size_t>(view.bellsSent), sequence::bell);
    return out;
}

std::string restoreSequence(const TerminalView& view, const TextScreen& model, const RenderOptions& options) {
    std::string out(sequence::resetAttributesSequence);
    // Resetting the region homes the cursor, so it is left out while the cursor still stands
    // where the user left it.
    if (model.used) out += sequence::resetScrollRegion;
    out += options.linuxConsole ? sequence::linuxOwnCursor : sequence::terminalsOwnCursor;
    if (model.used && view.rows >= 1 && view.columns >= 1) {
        const int row = std::min(model.cursorRow, view.rows);
        const int column = std::min({model.cursorColumn, screenColumns, view.columns});
        appendCursorPosition(out, row, column);
    }
    out += sequence::showCursor;
    return out;
}
