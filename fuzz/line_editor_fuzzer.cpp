// Arbitrary terminal bytes through the key decoder into the line editor, as the keyboard
// would bring them, checking after every step what the user must always be able to rely on:
// the line fits its limit, the screen shows exactly the line from where it began, nothing
// before that moves except with the scrolling window, and the cursor stays on the grid.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/line_editor.hpp"
#include "console/line_input.hpp"
#include "keys/key_decoder.hpp"
#include "screen/screen.hpp"

namespace {

constexpr int linesPerRun = 6;

struct Run {
    TextScreen screen;
    LineEditor editor;
    TextScreen before;           // the screen as editing of this line began, scrolled along with it
    std::uint64_t scrollsSeen = 0;
    bool keyLineShown = false;
    int firstStartRow = 1;
    std::uint64_t scrollsAtStart = 0;
    int lines = 0;
    std::size_t extent = 0;  // the most cells from the start cell the line has covered
};

void require(bool condition) {
    if (!condition) std::abort();
}

void startLine(Run& run) {
    beginEditing(run.editor, run.screen);
    run.before = run.screen;
    run.scrollsSeen = run.screen.scrollCount;
    run.keyLineShown = run.screen.keyLineShown;
    run.firstStartRow = run.editor.startRow;
    run.scrollsAtStart = run.screen.scrollCount;
    run.extent = 0;
}

void checkInvariants(Run& run) {
    const TextScreen& screen = run.screen;
    const LineEditor& editor = run.editor;
    const std::string& buffer = editor.buffer;
    require(buffer.size() <= lineCapacity);
    require(editor.position <= buffer.size());
    for (const char byte : buffer) require(byte != 0);

    // Bring the picture of what came before up to date with the scrolls and the key line.
    while (run.scrollsSeen < screen.scrollCount) {
        scrollWindow(run.before);
        ++run.scrollsSeen;
    }
    if (run.keyLineShown != screen.keyLineShown) {
        run.keyLineShown = screen.keyLineShown;
        if (run.keyLineShown) {
            writeKeyLine(run.before);
        } else {
            eraseKeyLine(run.before);
        }
    }

    // The line starts where editing began, moved up by one row for every scroll since.
    require(editor.startRow == run.firstStartRow - static_cast<int>(screen.scrollCount - run.scrollsAtStart));
    require(editor.startRow >= 1 && editor.startRow <= windowBottomRow);
    require(editor.startColumn >= 1 && editor.startColumn <= screenColumns);

    const auto cellOf = [&](std::size_t index, int& row, int& column) {
        const std::size_t offset = static_cast<std::size_t>(editor.startColumn - 1) + index;
        row = editor.startRow + static_cast<int>(offset / screenColumns);
        column = static_cast<int>(offset % screenColumns) + 1;
    };
    const std::uint8_t attribute = currentAttribute(screen);
    for (std::size_t index = 0; index < buffer.size(); ++index) {
        int row = 0;
        int column = 0;
        cellOf(index, row, column);
        require(row <= windowBottomRow);
        require(screen.at(row, column) == (Cell{static_cast<std::uint8_t>(buffer[index]), attribute}));
    }
    // What the line covered once and no longer covers is blank.
    std::size_t covered = buffer.size();
    if (editor.position == buffer.size() && !buffer.empty() && (editor.startColumn - 1 + buffer.size()) % 80 == 0) {
        ++covered;  // the blank the cursor stands on
    }
    run.extent = std::max(run.extent, covered);
    for (std::size_t index = buffer.size(); index < run.extent; ++index) {
        int row = 0;
        int column = 0;
        cellOf(index, row, column);
        require(screen.at(row, column) == (Cell{32, attribute}));
    }

    int cursorRow = 0;
    int cursorColumn = 0;
    cellOf(editor.position, cursorRow, cursorColumn);
    require(screen.cursorRow == cursorRow && screen.cursorColumn == cursorColumn);
    // A cursor that went past column 80 at the end stands on a blank of its own.
    if (editor.position == buffer.size() && !buffer.empty() && cursorColumn == 1) {
        require(screen.at(cursorRow, cursorColumn) == (Cell{32, attribute}));
    }
    require(screen.cursorColumn >= 1 && screen.cursorColumn <= screenColumns);
    require(screen.cursorRow >= 1 && screen.cursorRow <= windowBottomRow);
    require(screen.markShape == (editor.insertMode ? CursorShape::insert : CursorShape::normal));

    // Nothing before the start cell changes; row 25 only by the key line.
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            const bool beforeStart =
                row < editor.startRow || (row == editor.startRow && column < editor.startColumn) || row == 25;
            if (beforeStart) require(screen.at(row, column) == run.before.at(row, column));
        }
    }
}

// Hands the decoded keys to the editor as the console loop does: typed keys in groups of up
// to typingGroupLimit, every other key alone. False once the run has edited enough lines.
bool feedKeys(Run& run, const std::vector<KeyStroke>& keys) {
    std::size_t next = 0;
    while (next < keys.size()) {
        std::string group;
        std::uint8_t byte = 0;
        while (next < keys.size() && group.size() < typingGroupLimit && typedByte(keys[next], byte)) {
            group.push_back(static_cast<char>(byte));
            ++next;
        }
        if (!group.empty()) {
            typeBytes(run.editor, run.screen, group);
            checkInvariants(run);
            continue;
        }
        const EditOutcome outcome = editKey(run.editor, run.screen, keys[next++]);
        checkInvariants(run);
        if (outcome == EditOutcome::keepEditing) continue;
        if (outcome == EditOutcome::breakRequested) {
            require(run.editor.position == run.editor.buffer.size());
        }
        if (++run.lines >= linesPerRun) return false;
        lineEnd(run.screen);
        startLine(run);
        checkInvariants(run);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    Run run;
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            run.screen.at(row, column) = Cell{static_cast<std::uint8_t>(33 + (row * 7 + column) % 90), 0x1E};
        }
    }
    run.screen.cursorRow = 1 + data[0] % windowBottomRow;
    run.screen.cursorColumn = 1 + data[1] % 81;  // 81 included: a prompt that filled its row
    run.screen.foreground = data[2] % 32;
    startLine(run);
    checkInvariants(run);

    KeyDecoder decoder;
    std::int64_t nowMs = 0;
    std::size_t at = 3;
    while (at < size) {
        // A control byte: how many bytes come in this read, and how long the silence after it
        // is, long enough now and then for a lone Escape to count.
        const std::uint8_t control = data[at++];
        const std::size_t count = 1 + (control & 15u);
        const std::string_view bytes(reinterpret_cast<const char*>(data + at), std::min(count, size - at));
        at += bytes.size();
        std::vector<KeyStroke> keys;
        decodeBytes(decoder, bytes, nowMs, keys);
        nowMs += 8 * (control >> 4);
        decodeIdle(decoder, nowMs, keys);
        if (!feedKeys(run, keys)) return 0;
    }
    std::vector<KeyStroke> keys;
    decodeIdle(decoder, decoderDeadlineMs(decoder), keys);
    feedKeys(run, keys);
    return 0;
}
