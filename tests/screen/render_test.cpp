#include "screen/render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "program/roll.hpp"
#include "screen/glyphs.hpp"
#include "screen/render_support.hpp"
#include "screen/screen.hpp"
#include "screen/terminal_view.hpp"

namespace {

using rendertest::StrictTerminal;

std::size_t countOf(const std::string& bytes, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) ++count;
    return count;
}

// The SGR sequences in a byte string, each as its parameter text.
std::vector<std::string> sgrSequences(const std::string& bytes) {
    std::vector<std::string> found;
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        if (end < bytes.size() && bytes[end] == 'm') found.push_back(bytes.substr(at + 2, end - at - 2));
    }
    return found;
}

// A model, the view of it and a strict terminal it is drawn on, rendered after each step.
struct Rig {
    TextScreen model;
    TerminalView view;
    StrictTerminal terminal;
    RenderOptions options;

    explicit Rig(int rows = 25, int columns = 80, RenderOptions renderOptions = {})
        : view(makeTerminalView(rows, columns)), terminal(rows, columns), options(renderOptions) {}

    std::string present() {
        std::string bytes = renderScreen(view, model, options);
        model.bellsPending -= view.bellsSent;
        terminal.feed(bytes);
        return bytes;
    }
    std::string check() const { return rendertest::compareTerminal(terminal, model, options); }
};

TEST(RenderTest, NothingIsSentBeforeTheModelIsUsed) {
    Rig rig;
    EXPECT_EQ(rig.present(), "");
    EXPECT_FALSE(rig.view.known);
}

TEST(RenderTest, FirstRenderBlanksTheWholeTerminalOnBlack) {
    Rig rig(30, 100);
    clearScreen(rig.model);
    printLine(rig.model, "Hello");
    const std::string bytes = rig.present();
    EXPECT_EQ(countOf(bytes, "\x1b[2J"), 1U);
    EXPECT_EQ(rig.check(), "");  // every cell beyond the grid included
    // Only what changed afterwards.
    printLine(rig.model, "x");
    EXPECT_LT(rig.present().size(), 12U);
    EXPECT_EQ(rig.check(), "");
}

struct SgrCase {
    int colour;
    std::vector<std::string> sequences;  // from white on black
};

TEST(RenderTest, SgrIsSentOnlyOnAChangeOfAttribute) {
    const std::vector<SgrCase> cases{
        {0, {"30"}},      {1, {"34"}},      {2, {"32"}},      {3, {"36"}},      {4, {"31"}},     {5, {"35"}},
        {6, {"33"}},      {7, {}},          {8, {"90"}},      {9, {"94"}},      {10, {"92"}},    {11, {"96"}},
        {12, {"91"}},     {13, {"95"}},     {14, {"93"}},     {15, {"97"}},     {16, {"30;5"}},  {20, {"31;5"}},
        {23, {"5"}},      {31, {"97;5"}},
    };
    for (const SgrCase& row : cases) {
        SCOPED_TRACE("colour " + std::to_string(row.colour));
        Rig rig;
        clearScreen(rig.model);
        rig.present();
        setForeground(rig.model, row.colour);
        EXPECT_EQ(rig.present(), "");  // nothing to see yet
        printLine(rig.model, "AB");
        EXPECT_EQ(sgrSequences(rig.present()), row.sequences);
        printLine(rig.model, "CD");
        EXPECT_EQ(sgrSequences(rig.present()), std::vector<std::string>{});
        EXPECT_EQ(rig.check(), "");
    }
    // Blink off again.
    Rig rig;
    clearScreen(rig.model);
    setForeground(rig.model, 20);
    printLine(rig.model, "A");
    rig.present();
    setForeground(rig.model, 4);
    printLine(rig.model, "B");
    EXPECT_EQ(sgrSequences(rig.present()), std::vector<std::string>{"25"});
    EXPECT_EQ(rig.check(), "");
}

TEST(RenderTest, BlanksDifferOnlyByBackgroundAndBlink) {
    Rig rig;
    clearScreen(rig.model);
    rig.present();
    // Blanks in another foreground look the same: nothing to send.
    setForeground(rig.model, 12);
    locate(rig.model, 5, 1);
    printLine(rig.model, std::string(80, ' '));
    EXPECT_EQ(rig.present(), "");
    // No trailing blanks written onto a blank row.
    printLine(rig.model, "AB" + std::string(30, ' '));
    const std::string text = rig.present();
    EXPECT_EQ(countOf(text, " "), 0U);
    // Blinking blanks do look different.
    setForeground(rig.model, 20);
    printLine(rig.model, "   ");
    const std::string blinking = rig.present();
    EXPECT_EQ(countOf(blinking, " "), 3U);
    EXPECT_EQ(sgrSequences(blinking), std::vector<std::string>{"5"});  // a blank's foreground is not sent
    EXPECT_EQ(rig.check(), "");
}

TEST(RenderTest, TextReplacedByBlanksIsErasedOnBlackOnly) {
    Rig rig;
    clearScreen(rig.model);
    printLine(rig.model, std::string(60, 'X'));
    rig.present();
    locate(rig.model, 1, 10);
    putChar(rig.model, 'Y');
    for (int k = 0; k < 50; ++k) putChar(rig.model, ' ');
    EXPECT_EQ(countOf(rig.present(), "\x1b[K"), 1U);
    EXPECT_EQ(rig.check(), "");
    // Blinking blanks cannot be erased: they are written.
    locate(rig.model, 3, 1);
    printLine(rig.model, std::string(20, 'Z'));
    rig.present();
    setForeground(rig.model, 23);
    locate(rig.model, 3, 1);
    for (int k = 0; k < 20; ++k) putChar(rig.model, ' ');
    const std::string bytes = rig.present();
    EXPECT_EQ(countOf(bytes, "\x1b[K"), 0U);
    EXPECT_EQ(rig.check(), "");
}

struct ScrollCase {
    int rows;
    int columns;
    bool region;  // the terminal's scroll region is needed to keep row 25 still
};

TEST(RenderTest, ScrollIsSentAsLineFeedsAtTheBottomOfTheWindow) {
    const std::vector<ScrollCase> cases{{25, 80, true}, {30, 100, true}, {24, 80, false}, {20, 60, false}};
    for (const ScrollCase& row : cases) {
        SCOPED_TRACE(std::to_string(row.rows) + "x" + std::to_string(row.columns));
        Rig rig(row.rows, row.columns);
        clearScreen(rig.model);
        for (int r = 1; r <= 24; ++r) {
            locate(rig.model, r, 1);
            putChar(rig.model, static_cast<std::uint8_t>('A' + r));
            putChar(rig.model, static_cast<std::uint8_t>('0' + r % 10));
        }
        locate(rig.model, 25, 1);
        putChar(rig.model, '#');
        locate(rig.model, 24, 1);
        rig.present();
        ASSERT_EQ(rig.check(), "");

        printLine(rig.model, "one");
        const std::string first = rig.present();
        EXPECT_EQ(countOf(first, "\n"), 1U);
        EXPECT_EQ(countOf(first, "\x1b[1;24r"), row.region ? 1U : 0U);
        EXPECT_LT(first.size(), 40U);  // nothing repainted
        EXPECT_EQ(rig.check(), "");

        printLine(rig.model, "two");
        const std::string second = rig.present();
        EXPECT_EQ(countOf(second, "\n"), 1U);
        EXPECT_EQ(countOf(second, "r"), 0U);  // the region is set once
        EXPECT_EQ(rig.check(), "");

        // A text over more than two rows scrolls three times in one operation.
        printLine(rig.model, std::string(170, 'w'));
        EXPECT_EQ(countOf(rig.present(), "\n"), 3U);
        EXPECT_EQ(rig.check(), "");
    }
}

TEST(RenderTest, OneBarOfTheTumbleCostsItsGlyphsAMoveAndALineFeed) {
    Rig rig;
    clearScreen(rig.model);
    rig.present();
    for (int k = 0; k < 30; ++k) {
        printLine(rig.model, tumbleBar);
        rig.present();
    }
    printLine(rig.model, tumbleBar);
    const std::string bytes = rig.present();
    EXPECT_EQ(countOf(bytes, "\n"), 1U);
    EXPECT_EQ(countOf(bytes, "\xE2\x96\x84"), 14U);
    EXPECT_LE(bytes.size(), 14U * 3 + 1 + 5);
    EXPECT_EQ(rig.check(), "");
}

TEST(RenderTest, ClearScreenAfterAFullScreenIsOneErase) {
    Rig rig;
    clearScreen(rig.model);
    for (int r = 1; r <= 23; ++r) printLine(rig.model, std::string(70, static_cast<char>('a' + r)));
    rig.present();
    clearScreen(rig.model);
    const std::string bytes = rig.present();
    EXPECT_EQ(bytes, "\x1b[2J");
    EXPECT_EQ(rig.check(), "");
}

struct ClipCase {
    int rows;
    int columns;
};

TEST(RenderTest, SmallerTerminalShowsWhatFits) {
    for (const ClipCase& size : {ClipCase{24, 80}, ClipCase{20, 60}}) {
        SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
        Rig rig(size.rows, size.columns);
        clearScreen(rig.model);
        rig.present();
        // What lies outside sends nothing.
        locate(rig.model, 25, 1);
        for (const char c : std::string("row twenty-five")) putChar(rig.model, static_cast<std::uint8_t>(c));
        if (size.columns < 80) {
            locate(rig.model, 1, size.columns + 1);
            putChar(rig.model, 'Q');
        }
        EXPECT_EQ(rig.present(), "");
        // Text across the terminal's edge is cut there, and what follows lands right.
        locate(rig.model, 2, 55);
        printLine(rig.model, std::string(20, 'R'));
        putChar(rig.model, 'S');
        rig.present();
        EXPECT_EQ(rig.check(), "");
        // The mark off the terminal is hidden; back on it, it shows.
        rig.model.markForced = true;
        locate(rig.model, 25, 70);
        rig.present();
        EXPECT_FALSE(rig.terminal.cursorShown);
        locate(rig.model, 3, 2);
        rig.present();
        EXPECT_EQ(rig.check(), "");
        EXPECT_TRUE(rig.terminal.cursorShown);
    }
}

struct MarkCase {
    bool visible;
    bool forced;
    CursorShape shape;
    bool linuxConsole;
    std::string shapeSequence;  // empty: the mark is hidden
};

TEST(RenderTest, MarkIsShownInItsShapeOrHidden) {
    const std::vector<MarkCase> cases{
        {false, false, CursorShape::normal, false, ""},
        {true, false, CursorShape::normal, false, "\x1b[3 q"},
        {false, true, CursorShape::insert, false, "\x1b[2 q"},
        {false, true, CursorShape::normal, true, "\x1b[?2c"},
        {true, true, CursorShape::insert, true, "\x1b[?8c"},
    };
    for (const MarkCase& row : cases) {
        SCOPED_TRACE(row.shapeSequence.empty() ? "hidden" : row.shapeSequence.substr(1));
        RenderOptions options;
        options.linuxConsole = row.linuxConsole;
        Rig rig(25, 80, options);
        clearScreen(rig.model);
        locate(rig.model, 7, 12);
        rig.model.cursorVisible = row.visible;
        rig.model.markForced = row.forced;
        rig.model.markShape = row.shape;
        const std::string bytes = rig.present();
        EXPECT_EQ(rig.check(), "");
        if (row.shapeSequence.empty()) {
            EXPECT_EQ(countOf(bytes, "\x1b[?25l"), 1U);
            EXPECT_EQ(countOf(bytes, "\x1b[?25h"), 0U);
            EXPECT_EQ(countOf(bytes, " q") + countOf(bytes, "c"), 0U);
        } else {
            EXPECT_EQ(countOf(bytes, row.shapeSequence), 1U);
            EXPECT_EQ(countOf(bytes, "\x1b[?25h"), 1U);
            if (row.linuxConsole) {
                EXPECT_EQ(countOf(bytes, " q"), 0U);
            }
        }
        // Nothing changed, nothing sent.
        EXPECT_EQ(rig.present(), "");
        // The other shape, sent once.
        rig.model.markShape = row.shape == CursorShape::normal ? CursorShape::insert : CursorShape::normal;
        const std::string reshaped = rig.present();
        if (row.shapeSequence.empty()) {
            EXPECT_EQ(reshaped, "");
        } else {
            EXPECT_EQ(countOf(reshaped, "\x1b[?25h"), 0U);
            EXPECT_FALSE(reshaped.empty());
        }
    }
}

TEST(RenderTest, MarkFollowsTheCursorAndColumn81ShowsOnColumn80) {
    Rig rig;
    clearScreen(rig.model);
    rig.model.markForced = true;
    locate(rig.model, 3, 79);
    putChar(rig.model, 'A');
    putChar(rig.model, 'B');  // column 80 written: the cursor is at 81
    ASSERT_EQ(rig.model.cursorColumn, 81);
    rig.present();
    EXPECT_EQ(rig.check(), "");
    EXPECT_EQ(rig.terminal.column, 80);
    EXPECT_FALSE(rig.terminal.pendingWrap);
    // Hidden, the mark costs no moves.
    rig.model.markForced = false;
    rig.present();
    locate(rig.model, 20, 5);
    EXPECT_EQ(rig.present(), "");
    locate(rig.model, 1, 1);
    printLine(rig.model, "");
    EXPECT_EQ(rig.present(), "");
}

TEST(RenderTest, BellsAreSentOnceEach) {
    Rig rig;
    clearScreen(rig.model);
    rig.present();
    putChar(rig.model, 7);
    putChar(rig.model, 7);
    putChar(rig.model, 7);
    const std::string bytes = rig.present();
    EXPECT_EQ(countOf(bytes, "\a"), 3U);
    EXPECT_EQ(rig.view.bellsSent, 3);
    EXPECT_EQ(rig.model.bellsPending, 0);
    EXPECT_EQ(rig.present(), "");
    EXPECT_EQ(rig.terminal.bells, 3);
}

TEST(RenderTest, GlyphsInUtf8OrTheAsciiStandIns) {
    const std::string text = "\xDA\xC4\xBF\xB3\xDB\xDC\x01\x7F";
    RenderOptions ascii;
    ascii.utf8 = false;
    Rig utf8Rig;
    Rig asciiRig(25, 80, ascii);
    for (Rig* rig : {&utf8Rig, &asciiRig}) {
        clearScreen(rig->model);
        printLine(rig->model, text);
    }
    const std::string utf8Bytes = utf8Rig.present();
    const std::string asciiBytes = asciiRig.present();
    EXPECT_NE(utf8Bytes.find("┌─┐│█▄☺⌂"), std::string::npos);
    EXPECT_NE(asciiBytes.find("+-+|##o^"), std::string::npos);
    EXPECT_TRUE(std::all_of(asciiBytes.begin(), asciiBytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_EQ(utf8Rig.check(), "");
    EXPECT_EQ(asciiRig.check(), "");
}

TEST(GlyphsTest, EveryCodeIsValidUtf8AndDistinctWhereCp437IsDistinct) {
    std::set<char32_t> seen;
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        const char32_t point = cp437ToUnicode[static_cast<std::size_t>(code)];
        // Decoding the bytes gives the code point back, in its shortest form.
        StrictTerminal terminal(1, 2);
        std::string bytes;
        appendUtf8(bytes, point);
        terminal.feed(bytes);
        EXPECT_TRUE(terminal.faults.empty());
        EXPECT_EQ(terminal.at(1, 1).glyph, point);
        EXPECT_EQ(bytes.size(), point < 0x80 ? 1U : point < 0x800 ? 2U : 3U);
        EXPECT_GE(point, 0x20U);  // a glyph, never a control
        EXPECT_FALSE(point >= 0x7F && point < 0xA0);
        if (code != 0) {
            EXPECT_TRUE(seen.insert(point).second);  // 0 is the blank, like 32
        }
        // The stand-in is printable ASCII, and printable ASCII is itself.
        const char ascii = cp437ToAscii[static_cast<std::size_t>(code)];
        EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F);
        if (code >= 32 && code < 127) {
            EXPECT_EQ(ascii, static_cast<char>(code));
            EXPECT_EQ(point, static_cast<char32_t>(code));
        }
    }
    EXPECT_EQ(cp437ToUnicode[0], U' ');
    // The box and block codes the dice program draws with.
    const std::vector<std::pair<int, char32_t>> drawn{{179, U'│'}, {191, U'┐'}, {192, U'└'}, {196, U'─'},
                                                      {217, U'┘'}, {218, U'┌'}, {219, U'█'}, {220, U'▄'}};
    for (const auto& [code, point] : drawn) EXPECT_EQ(cp437ToUnicode[static_cast<std::size_t>(code)], point);
}

// GNU screen erases, clears and scrolls in with its own default background, light on a light
// theme. Told so, the renderer paints every such cell of the grid black; not told, the
// default background shows through.
TEST(RenderTest, WhereErasingLeavesTheDefaultBackgroundTheGridIsPaintedBlack) {
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "told" : "not told");
        RenderOptions options;
        options.eraseUsesBackground = !told;
        Rig rig(30, 100, options);
        rig.terminal.erasesInDefaultBackground = true;
        std::string firstFault;
        const auto step = [&](const char* what) {
            const std::string bytes = rig.present();
            std::string report = rig.check();
            const std::string offBlack = rig.terminal.gridOffBlack();
            if (!offBlack.empty()) report += "not on black: " + offBlack.substr(0, 80) + "\n";
            if (firstFault.empty() && !report.empty()) firstFault = std::string(what) + ": " + report;
            return bytes;
        };
        clearScreen(rig.model);
        printLine(rig.model, "Hello");
        EXPECT_EQ(countOf(step("first render"), "\x1b[2J"), 1U);  // beyond the grid blanked too
        for (int k = 0; k < 30; ++k) {
            setForeground(rig.model, 1 + k % 15);
            printLine(rig.model, tumbleBar);
            step("a bar");
        }
        printLine(rig.model, std::string(170, 'w'));
        step("three scrolls at once");
        locate(rig.model, 3, 1);
        printLine(rig.model, std::string(60, 'X'));
        step("a row of text");
        locate(rig.model, 3, 10);
        for (int k = 0; k < 50; ++k) putChar(rig.model, ' ');
        step("text replaced by blanks");
        clearScreen(rig.model);
        step("a clear after a full screen");
        if (told) {
            EXPECT_EQ(firstFault, "");
        } else {
            EXPECT_NE(firstFault, "");
        }
    }
}

// Byte streams of the renderer for terminals that erase with the SGR background, pinned
// before painting the default background was added: those terminals get the same bytes,
// but for the scroll-region reset at the head of the first render.
struct PinnedStream {
    int rows;
    int columns;
    bool utf8;
    bool linuxConsole;
    unsigned seed;
    std::size_t firstSize;  // the first render without its CSI r
    std::uint64_t firstHash;
    std::size_t restSize;   // every render after it
    std::uint64_t restHash;
};

std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ULL;
    }
    return hash;
}

TEST(RenderTest, TerminalsThatEraseWithTheBackgroundGetTheBytesTheyGotBefore) {
    const std::vector<PinnedStream> cases{
        {25, 80, true, false, 11, 2171, 0x79fde3d5e959df6bULL, 84599, 0xbde8058fb0554298ULL},
        {24, 80, true, false, 12, 143, 0x8b7ad43f36d504b8ULL, 87891, 0x147f60a7c69748f6ULL},
        {30, 100, false, true, 13, 2128, 0xfcd311197db10319ULL, 85257, 0xaa763e628c124163ULL},
    };
    for (const PinnedStream& row : cases) {
        SCOPED_TRACE(std::to_string(row.rows) + "x" + std::to_string(row.columns));
        RenderOptions options;
        options.utf8 = row.utf8;
        options.linuxConsole = row.linuxConsole;
        ASSERT_TRUE(options.eraseUsesBackground);  // the default
        TextScreen model;
        TerminalView view = makeTerminalView(row.rows, row.columns);
        rendertest::RandomOperations operations(row.seed);
        for (int k = 0; k < 40; ++k) operations.apply(model);
        std::string first = renderScreen(view, model, options);
        model.bellsPending -= view.bellsSent;
        const std::size_t reset = first.find("\x1b[r");
        ASSERT_NE(reset, std::string::npos);
        first.erase(reset, 3);
        EXPECT_EQ(first.size(), row.firstSize);
        EXPECT_EQ(fnv1a(first), row.firstHash);
        std::string rest;
        for (int step = 1; step < 3000; ++step) {
            operations.apply(model);
            rest += renderScreen(view, model, options);
            model.bellsPending -= view.bellsSent;
        }
        EXPECT_EQ(rest.size(), row.restSize);
        EXPECT_EQ(fnv1a(rest), row.restHash);
    }
}

// A program that died with its scroll region set leaves it behind. On a terminal of 24
// rows or fewer the renderer sets none of its own, and a stale one would hold its line
// feeds in the wrong rows.
TEST(RenderTest, FirstRenderResetsAScrollRegionLeftBehind) {
    for (const ClipCase& size : {ClipCase{24, 80}, ClipCase{20, 60}, ClipCase{25, 80}}) {
        SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
        Rig rig(size.rows, size.columns);
        rig.terminal.leaveScrollRegion(5, 10);
        clearScreen(rig.model);
        printLine(rig.model, "first");
        rig.present();
        EXPECT_EQ(rig.terminal.top, 1);
        EXPECT_EQ(rig.terminal.bottom, size.rows);
        for (int k = 0; k < 40; ++k) {
            printLine(rig.model, "line " + std::to_string(k));
            rig.present();
        }
        EXPECT_EQ(rig.check(), "");
        // Lost and found again (a stop and continue) with a region left meanwhile.
        rig.terminal.leaveScrollRegion(3, 7);
        forgetView(rig.view, size.rows, size.columns);
        printLine(rig.model, "again");
        rig.present();
        printLine(rig.model, "and again");
        rig.present();
        EXPECT_EQ(rig.check(), "");
    }
}

TEST(RenderTest, RestoreGivesTheTerminalBackWithThePromptAtTheCursor) {
    for (const bool linuxConsole : {false, true}) {
        SCOPED_TRACE(linuxConsole ? "linux" : "xterm");
        RenderOptions options;
        options.linuxConsole = linuxConsole;
        Rig rig(20, 60, options);
        // Before the screen is used the cursor stays where the user left it.
        const std::string untouched = restoreSequence(rig.view, rig.model, options);
        EXPECT_EQ(countOf(untouched, "H"), 0U);
        EXPECT_EQ(countOf(untouched, "r"), 0U);

        clearScreen(rig.model);
        setForeground(rig.model, 13);
        rig.model.markForced = true;
        rig.model.markShape = CursorShape::insert;
        locate(rig.model, 23, 70);  // beyond the terminal: clipped to 20, 60
        putChar(rig.model, 'x');
        rig.present();
        const std::string bytes = restoreSequence(rig.view, rig.model, options);
        EXPECT_LT(bytes.size(), 64U);
        EXPECT_EQ(countOf(bytes, "\x1b[0m"), 1U);
        EXPECT_EQ(countOf(bytes, "\x1b[r"), 1U);
        EXPECT_EQ(countOf(bytes, linuxConsole ? "\x1b[?0c" : "\x1b[0 q"), 1U);
        if (linuxConsole) {
            EXPECT_EQ(countOf(bytes, " q"), 0U);
        }
        rig.terminal.feed(bytes);
        EXPECT_TRUE(rig.terminal.faults.empty());
        EXPECT_TRUE(rig.terminal.cursorShown);
        EXPECT_EQ(rig.terminal.row, 20);
        EXPECT_EQ(rig.terminal.column, 60);
        EXPECT_EQ(rig.terminal.foreground, -1);
        EXPECT_EQ(rig.terminal.bottom, 20);
    }
}

// Random operations on terminals of several sizes and kinds, each render checked on the
// strict terminal: the picture, the mark, and no forbidden byte. Now and then the terminal
// is lost (a resize, a stop and continue) and must be repainted.
struct RandomCase {
    int rows;
    int columns;
    bool utf8;
    bool linuxConsole;
    bool eraseUsesBackground = true;  // false: on a terminal that erases in its default background
};

void PrintTo(const RandomCase& size, std::ostream* out) {
    *out << size.rows << "x" << size.columns << (size.utf8 ? " UTF-8" : " ASCII") << (size.linuxConsole ? " linux" : "")
         << (size.eraseUsesBackground ? "" : " default background");
}

class RenderRandomTest : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RenderRandomTest, EveryRenderMatchesTheModel) {
    const RandomCase& size = GetParam();
    RenderOptions options;
    options.utf8 = size.utf8;
    options.linuxConsole = size.linuxConsole;
    options.eraseUsesBackground = size.eraseUsesBackground;
    Rig rig(size.rows, size.columns, options);
    rig.terminal.erasesInDefaultBackground = !size.eraseUsesBackground;
    rendertest::RandomOperations operations(static_cast<unsigned>(size.rows * 1000 + size.columns));
    const std::vector<std::pair<int, int>> resizes{{size.rows, size.columns}, {24, 80}, {26, 81}, {25, 80}};
    std::string history;
    for (int step = 1; step <= 6000; ++step) {
        if (step % 1500 == 0) {
            // The terminal was resized, or stopped and continued: its content is unknown.
            const auto [rows, columns] = resizes[static_cast<std::size_t>(step / 1500) % resizes.size()];
            rig.terminal = StrictTerminal(rows, columns);
            rig.terminal.erasesInDefaultBackground = !size.eraseUsesBackground;
            forgetView(rig.view, rows, columns);
            history += "[resized to " + std::to_string(rows) + "x" + std::to_string(columns) + "] ";
        }
        const std::string operation = operations.apply(rig.model);
        history += operation + " ";
        if (history.size() > 600) history.erase(0, history.size() - 600);
        const std::string bytes = rig.present();
        if (!rig.model.used) {
            ASSERT_EQ(bytes, "");
            continue;
        }
        const std::string report = rig.check();
        ASSERT_EQ(report, "") << "after step " << step << ": ..." << history;
        // The model has no other background: a cell off black shows the terminal's default.
        ASSERT_EQ(rig.terminal.gridOffBlack(), "") << "after step " << step << ": ..." << history;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RenderRandomTest,
                         ::testing::Values(RandomCase{25, 80, true, false}, RandomCase{24, 80, true, false},
                                           RandomCase{20, 60, true, false}, RandomCase{30, 100, true, false},
                                           RandomCase{25, 80, false, true}, RandomCase{1, 1, true, false},
                                           RandomCase{25, 80, true, false, false}, RandomCase{24, 80, true, false, false},
                                           RandomCase{30, 100, true, false, false},
                                           RandomCase{20, 60, false, false, false}),
                         [](const ::testing::TestParamInfo<RandomCase>& param) {
                             const RandomCase& size = param.param;
                             return std::to_string(size.rows) + "x" + std::to_string(size.columns) +
                                    (size.utf8 ? "" : "ascii") + (size.linuxConsole ? "linux" : "") +
                                    (size.eraseUsesBackground ? "" : "defaultbackground");
                         });

}  // namespace
