// Bytes and processor time that one tumble costs on the terminal: the renderer against an
// ncurses program drawing the same (when ncursesw was found at configure time). The figures
// depend on TERM, which is read from the environment; TERM=linux selects the Linux console's
// cursor sequences for the renderer.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "program/roll.hpp"
#include "screen/glyphs.hpp"
#include "screen/render.hpp"
#include "screen/screen.hpp"
#include "screen/terminal_view.hpp"

#ifdef RTK_BENCH_NCURSES
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <clocale>
#include <filesystem>
#include <random>
#endif

namespace {

constexpr int rollBars = 166;
constexpr int steadyFromBars = 120;
constexpr int steadyToBars = 212;
constexpr int timedRolls = 100;
constexpr int faceRow = 9;
constexpr int faceColumn = 30;
constexpr int faceColour = 14;

std::string faceRowText(std::string_view pattern) {
    // Pattern letters: t top, e empty, c centre pip, w two pips, b bottom.
    switch (pattern[0]) {
    case 't': return "\xDA" + std::string(18, '\xC4') + "\xBF";
    case 'b': return "\xC0" + std::string(18, '\xC4') + "\xD9";
    case 'c': return "\xB3" + std::string(8, ' ') + "\xDB\xDB" + std::string(8, ' ') + "\xB3";
    case 'w': return "\xB3" + std::string(4, ' ') + "\xDB\xDB" + std::string(6, ' ') + "\xDB\xDB" + std::string(4, ' ') + "\xB3";
    default: return "\xB3" + std::string(18, ' ') + "\xB3";
    }
}

// The five: top, empty, two pips, empty, centre, empty, two pips, empty, bottom.
std::array<std::string, 9> faceFive() {
    constexpr std::string_view rows = "tewecewe";
    std::array<std::string, 9> texts;
    for (std::size_t k = 0; k < 8; ++k) texts[k] = faceRowText(rows.substr(k, 1));
    texts[8] = faceRowText("b");
    return texts;
}

// The bar colours of a roll: each lasts 23 bars, 1 to 15 and round again.
struct BarColours {
    int counter = 0;
    int colour = 1;
    int next() {
        const int current = colour;
        if (counter == 22) {
            ++colour;
            counter = 0;
        } else {
            ++counter;
        }
        if (colour == 16) colour = 1;
        return current;
    }
};

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Figures {
    double bytesPerBar = 0;
    std::uint64_t rollBytes = 0;
    double cpuMsPer100 = 0;
};

// The renderer, with a byte counter for a terminal.
struct RendererRun {
    TextScreen model;
    TerminalView view = makeTerminalView(25, 80);
    RenderOptions options;
    std::uint64_t bytes = 0;

    void present() {
        bytes += renderScreen(view, model, options).size();
        model.bellsPending = 0;
    }
};

// A fresh terminal and model after clearScreen, `bars` bars, then optionally the clear and
// the face. Returns the bytes sent once `checkpoint` bars were drawn through `atCheckpoint`.
std::uint64_t rendererTumble(const RenderOptions& options, int bars, bool withFace, int checkpoint = 0,
                             std::uint64_t* atCheckpoint = nullptr) {
    RendererRun run;
    run.options = options;
    clearScreen(run.model);
    run.present();
    BarColours colours;
    for (int index = 1; index <= bars; ++index) {
        setForeground(run.model, colours.next());
        run.present();
        printLine(run.model, tumbleBar);
        run.present();
        if (index == checkpoint && atCheckpoint != nullptr) *atCheckpoint = run.bytes;
    }
    if (withFace) {
        clearScreen(run.model);
        run.present();
        setForeground(run.model, faceColour);
        run.present();
        const auto texts = faceFive();
        for (int k = 0; k < 9; ++k) {
            locate(run.model, faceRow + k, faceColumn);
            run.present();
            printLine(run.model, texts[static_cast<std::size_t>(k)]);
            run.present();
        }
    }
    return run.bytes;
}

Figures measureRenderer(const RenderOptions& options) {
    Figures figures;
    std::uint64_t steadyFrom = 0;
    const std::uint64_t steadyTo = rendererTumble(options, steadyToBars, false, steadyFromBars, &steadyFrom);
    figures.bytesPerBar = static_cast<double>(steadyTo - steadyFrom) / (steadyToBars - steadyFromBars);
    figures.rollBytes = rendererTumble(options, rollBars, true);
    const double start = cpuSeconds();
    std::uint64_t sink = 0;
    for (int roll = 0; roll < timedRolls; ++roll) sink += rendererTumble(options, rollBars, true);
    figures.cpuMsPer100 = (cpuSeconds() - start) * 1e3;
    if (sink != figures.rollBytes * timedRolls) std::fprintf(stderr, "tumble_bench: rolls differ in size\n");
    return figures;
}

void printFigures(const char* who, const char* term, const Figures& figures, const char* note = "") {
    std::printf("%-8s TERM=%-15s %6.2f bytes/bar  %6llu bytes per %d-bar roll  %8.2f ms CPU per %d rolls%s\n", who,
                term, figures.bytesPerBar, static_cast<unsigned long long>(figures.rollBytes), rollBars,
                figures.cpuMsPer100, timedRolls, note);
}

#ifdef RTK_BENCH_NCURSES
// What a careful ncurses program does for the same picture: a scroll region over rows
// 1-24 with hardware scrolling, colour pairs on a black background, the cursor hidden and
// one refresh per line drawn.
struct CursesRun {
    SCREEN* screen = nullptr;
    std::FILE* output = nullptr;
    std::FILE* input = nullptr;
    bool bright16 = false;

    CursesRun(const char* term, std::FILE* out) : output(out) {
        input = std::fopen("/dev/null", "r");
        screen = newterm(term, output, input);
        if (screen == nullptr) return;
        set_term(screen);
        start_color();
        bright16 = COLORS >= 16;
        constexpr std::array<short, 8> cursesColour{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
        for (short colour = 1; colour <= 15; ++colour) {
            short foreground = cursesColour[static_cast<std::size_t>(colour & 7)];
            if (colour >= 8 && bright16) foreground = static_cast<short>(foreground + 8);
            init_pair(colour, foreground, COLOR_BLACK);
        }
        init_pair(16, COLOR_WHITE, COLOR_BLACK);
        bkgd(COLOR_PAIR(16));
        curs_set(0);
        leaveok(stdscr, TRUE);
        idlok(stdscr, TRUE);
        scrollok(stdscr, TRUE);
        setscrreg(0, 23);
        noecho();
    }
    ~CursesRun() {
        if (screen != nullptr) {
            endwin();
            delscreen(screen);
        }
        if (input != nullptr) std::fclose(input);
    }
    CursesRun(const CursesRun&) = delete;
    CursesRun& operator=(const CursesRun&) = delete;

    void colour(int number) {
        const attr_t attributes = number >= 8 && !bright16 ? A_BOLD : A_NORMAL;
        attr_set(attributes, static_cast<short>(number), nullptr);
    }

    static std::wstring wide(std::string_view text) {
        std::wstring result;
        for (const char byte : text) result += static_cast<wchar_t>(cp437ToUnicode[static_cast<unsigned char>(byte)]);
        return result;
    }

    void start() {
        clear();
        refresh();
    }

    void bars(int count, BarColours& colours) {
        const std::wstring bar = wide(tumbleBar);
        for (int index = 1; index <= count; ++index) {
            colour(colours.next());
            addwstr(bar.c_str());
            addch('\n');
            refresh();
        }
    }

    void face() {
        erase();
        refresh();
        colour(faceColour);
        const auto texts = faceFive();
        for (int k = 0; k < 9; ++k) {
            mvaddwstr(faceRow - 1 + k, faceColumn - 1, wide(texts[static_cast<std::size_t>(k)]).c_str());
            refresh();
        }
    }

    void roll() {
        start();
        BarColours colours;
        bars(rollBars, colours);
        face();
    }
};

// Bytes written to a file, through whatever path ncurses takes to it: `firstBars` bars
// (the count so far goes to afterFirst), then `moreBars`, then the face if asked.
std::uint64_t cursesBytes(const char* term, int firstBars, int moreBars, bool withFace, std::uint64_t& afterFirst) {
    std::mt19937_64 names(std::random_device{}());
    const auto path = std::filesystem::temp_directory_path() / ("tumble_bench." + std::to_string(names()));
    std::FILE* file = std::fopen(path.c_str(), "w+");
    if (file == nullptr) return 0;
    std::uint64_t total = 0;
    {
        CursesRun run(term, file);
        if (run.screen != nullptr) {
            run.start();
            BarColours colours;
            run.bars(firstBars, colours);
            afterFirst = std::filesystem::file_size(path);
            run.bars(moreBars, colours);
            if (withFace) run.face();
            total = std::filesystem::file_size(path);
        }
    }
    std::fclose(file);
    std::filesystem::remove(path);
    return total;
}

bool measureCurses(const char* term, Figures& figures) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::uint64_t steadyFrom = 0;
    const std::uint64_t steadyTo = cursesBytes(term, steadyFromBars, steadyToBars - steadyFromBars, false, steadyFrom);
    if (steadyTo == 0) return false;
    figures.bytesPerBar = static_cast<double>(steadyTo - steadyFrom) / (steadyToBars - steadyFromBars);
    std::uint64_t unused = 0;
    figures.rollBytes = cursesBytes(term, rollBars, 0, true, unused);
    std::FILE* devNull = std::fopen("/dev/null", "w");
    if (devNull == nullptr) return false;
    {
        CursesRun run(term, devNull);
        if (run.screen == nullptr) return false;
        const double start = cpuSeconds();
        for (int roll = 0; roll < timedRolls; ++roll) run.roll();
        figures.cpuMsPer100 = (cpuSeconds() - start) * 1e3;
    }
    std::fclose(devNull);
    return true;
}
#endif

}  // namespace

int main() {
    const char* termVariable = std::getenv("TERM");
    const std::string term = termVariable != nullptr && *termVariable != '\0' ? termVariable : "xterm-256color";
    RenderOptions options;
    options.linuxConsole = term == "linux";
    printFigures("renderer", term.c_str(), measureRenderer(options));
    // Where erasing and scrolling leave the terminal's default background (GNU screen), every
    // erased or scrolled-in cell has to be painted black.
    RenderOptions paintErased = options;
    paintErased.eraseUsesBackground = false;
    printFigures("renderer", term.c_str(), measureRenderer(paintErased), "  (erase in default background)");
#ifdef RTK_BENCH_NCURSES
    Figures curses;
    if (measureCurses(term.c_str(), curses)) {
        printFigures("ncurses", term.c_str(), curses);
    } else {
        std::printf("ncurses  TERM=%-15s not available for this terminal type\n", term.c_str());
    }
#else
    std::printf("ncurses  (libncursesw not found at configure time)\n");
#endif
    return 0;
}
