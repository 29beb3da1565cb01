#pragma once
#include <string_view>

// The control sequences the renderer sends a terminal, named once: ECMA-48 moves, erases
// and colours, and the few private modes that xterm, tmux, GNU screen and the Linux console
// agree on. Nothing else is ever sent, so that every terminal of these shows the same.
namespace sequence {

constexpr std::string_view csi = "\x1b[";

// Erasing fills with the colours set by SGR at the time (or the terminal's own default
// background, where erasing does not take the SGR one).
constexpr std::string_view eraseToLineEnd = "\x1b[K";  // EL
constexpr std::string_view eraseDisplay = "\x1b[2J";   // ED 2, the whole terminal

// DECSTBM. Setting or resetting the region homes the cursor on some terminals.
constexpr std::string_view textWindowRegion = "\x1b[1;24r";  // rows 1-24 scroll, 25 stays
constexpr std::string_view resetScrollRegion = "\x1b[r";

constexpr std::string_view hideCursor = "\x1b[?25l";
constexpr std::string_view showCursor = "\x1b[?25h";

// Cursor shapes: DECSCUSR, and the Linux console's own CSI ? n c, which knows no CSI SP q
// and would print its "q". The terminal's own shape cannot be read, only asked back for.
constexpr std::string_view underlineCursor = "\x1b[3 q";
constexpr std::string_view blockCursor = "\x1b[2 q";
constexpr std::string_view terminalsOwnCursor = "\x1b[0 q";
constexpr std::string_view linuxUnderlineCursor = "\x1b[?2c";
constexpr std::string_view linuxBlockCursor = "\x1b[?8c";
constexpr std::string_view linuxOwnCursor = "\x1b[?0c";

// The final bytes of the sequences with counts: CUU, CUD, CUF, CUB, VPA, CHA, CUP and SGR.
constexpr char cursorUp = 'A';
constexpr char cursorDown = 'B';
constexpr char cursorForward = 'C';
constexpr char cursorBack = 'D';
constexpr char rowAbsolute = 'd';
constexpr char columnAbsolute = 'G';
constexpr char cursorPosition = 'H';
constexpr char graphicRendition = 'm';

// SGR parameters: 30-37 and 90-97 the foregrounds in ANSI order, 40-47 the backgrounds.
constexpr int resetAttributes = 0;
constexpr int blink = 5;
constexpr int noBlink = 25;
constexpr int foreground = 30;
constexpr int brightForeground = 90;
constexpr int background = 40;
constexpr std::string_view resetAttributesSequence = "\x1b[0m";

constexpr char bell = '\a';
// Where the cursor stands on the window's bottom row, scrolls the window.
constexpr char lineFeed = '\n';
constexpr char carriageReturn = '\r';
constexpr char backspace = '\b';

}  // namespace sequence
