#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The controlling terminal: the one place that opens it, changes its modes and puts them
// back. The grid is drawn here and keys are read from here, whatever standard input and
// output are.

// Opens /dev/tty, and tells whether standard input and standard output are that terminal.
// False when the process has no controlling terminal (as under CI); the screen model then
// runs and is drawn nowhere.
bool openTerminal();
bool terminalIsOpen();
int terminalFd();  // -1 when not open
void closeTerminal();

// Whether standard input, and standard output, is the controlling terminal, as openTerminal
// found; false before it and without a terminal. Keys come from standard input when it is
// not the terminal, and reports go there as plain lines when standard output is not.
bool inputIsConsole();
bool outputIsConsole();
// The same for standard error, where nothing may go once the terminal is gone if it is that
// terminal.
bool errorOutputIsConsole();

// For tests only, which drive the keyboard, the line input and the frame without a
// terminal: makes the streams count as given from now on. The program never calls it.
void setConsoleStreamsForTest(bool input, bool output, bool error = false);

// Whether TERM names the dumb terminal, one that can neither move the cursor nor show
// colours (an editor's shell buffer, a serial line set up so): nothing can be drawn there.
// An unset TERM is not: the terminal is then taken to be an ANSI one.
bool terminalIsDumb();

// Saves the modes, installs the signal handlers that put them back, and switches input to
// key by key. Draws nothing. Does nothing without an open terminal or when already started.
void startTerminal();
bool terminalIsStarted();

// Puts back everything startTerminal changed, the last drawn restore bytes first.
// Idempotent; a no-op when not started.
void restoreTerminal();

// Holds the terminal started for as long as it lives, and restores it on every way out,
// an exception included.
struct TerminalGuard {
    TerminalGuard() { startTerminal(); }
    ~TerminalGuard() { restoreTerminal(); }
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;
};

// Lets length pass without keeping the processor busy: the idle passes that pace the
// drawing, and pauses before a prompt. The one place the program waits other than for keys.
void idleFor(std::chrono::microseconds length);

// Writes all of bytes to the terminal; retries short writes and interruptions. Nothing
// happens without an open terminal, or once it is lost.
void writeTerminal(std::string_view bytes);

// Writes all of bytes to fd the same way, waiting while a non-blocking fd is full; gives up
// when fd takes no more (a reader gone, a disk full), and says so. Safe in a signal handler.
bool writeAll(int fd, std::string_view bytes);

// Whether the terminal is lost: it hung up, or a read or a write on it failed, so no key can
// come and nothing written reaches anyone. Decided by writeTerminal and by the reads of
// terminal_input, which report it with noteTerminalLost; it holds until the terminal is
// closed. Neither writeTerminal nor restoreTerminal writes to a lost terminal.
bool terminalLost();
void noteTerminalLost();

// The bytes that give the user back a terminal in the state found: written by
// restoreTerminal, and by the signal handlers, which cannot build them. The display sets
// them after every present. Longer than restoreCapacity bytes is cut.
constexpr std::size_t restoreCapacity = 256;
void setRestoreBytes(std::string_view bytes);

// The size of the terminal, 80 x 25 when it does not say.
struct TerminalSize {
    int rows = 25;
    int columns = 80;
};
TerminalSize terminalSize();

// Chosen at startTerminal: whether the locale's character set is UTF-8, whether this is
// the Linux console (its own cursor-shape sequences), and whether erasing and scrolling
// fill with the SGR background (false inside GNU screen, which fills with its default).
bool terminalUsesUtf8();
bool terminalIsLinuxConsole();
bool terminalErasesWithBackground();

// The erase byte of the modes found (the Backspace key); 127 when unknown.
std::uint8_t terminalEraseByte();

// Readable after a resize or a continue after a stop, so that a poll for keys wakes up
// and the display repaints; -1 when not started.
int wakeupFd();
// True once after each such event; drains wakeupFd.
bool takeRepaintRequest();
