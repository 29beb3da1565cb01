#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The terminal the console draws on and reads its keys from: all that the layers above ask
// of it. A program is linked with one edge that gives these: a POSIX terminal
// (terminal/posix) or the page's xterm.js terminal (terminal/web). The grid is drawn on the
// terminal and keys are read from it, whatever standard input and output are.

// Opens the terminal, and tells whether standard input and standard output are that
// terminal. False when the process has no controlling terminal (as under CI); the screen
// model then runs and is drawn nowhere.
bool openTerminal();
bool terminalIsOpen();

// Whether standard input, and standard output, is the terminal, as openTerminal found;
// false before it and without a terminal. Keys come from standard input when it is not the
// terminal, and reports go there as plain lines when standard output is not. A standard
// input open only for writing, as GNU nohup leaves a terminal's, is no stream of keys at
// all: with a terminal open, keys come from it then, as if standard input were the terminal.
bool inputIsConsole();
bool outputIsConsole();
// The same for standard error, where nothing may go once the terminal is gone if it is that
// terminal.
bool errorOutputIsConsole();

// Whether TERM names the dumb terminal, one that can neither move the cursor nor show
// colours (an editor's shell buffer, a serial line set up so): nothing can be drawn there.
// An unset TERM is not: the terminal is then taken to be an ANSI one.
bool terminalIsDumb();

// Saves the modes, puts in place what gives them back on every way out, signals included,
// and switches input to key by key. Draws nothing. Does nothing without an open terminal or
// when already started.
void startTerminal();
bool terminalIsStarted();

// Puts back everything startTerminal changed, the last restore bytes first. Idempotent; a
// no-op when not started.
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
// Nothing is shown and nothing is read meanwhile, so the edge may owe it, and let all that
// is owed pass in one sleep before anything could tell (terminal/pacing.hpp): it does so
// itself before it writes to the terminal, looks for keys or restores it.
void idleFor(std::chrono::microseconds length);

// Lets the idle time owed pass now, in one sleep, on an edge that pays it before each draw
// (the browser pays by frames instead). The display calls it before it looks at what the
// terminal shows, so that a resize during the sleep is drawn at once. A hang-up ends the
// sleep (terminalLost), and so does a resize or a continue, which counts it as slept; an
// ending signal ends the program in it.
void payIdleTime();

// Writes all of bytes to the terminal. Nothing happens without an open terminal, or once it
// is lost.
void writeTerminal(std::string_view bytes);

// Writes all of bytes to standard output, or standard error; false when the stream takes no
// more (a reader gone, a disk full), with errno saying why.
bool writeStandardOutput(std::string_view bytes);
bool writeStandardError(std::string_view bytes);

// Whether the terminal is lost: it hung up, or a read or a write on it failed, so no key can
// come and nothing written reaches anyone. It holds for the rest of the run; nothing is
// written to a lost terminal, restoreTerminal included.
bool terminalLost();

// The bytes that give the user back a terminal in the state found: written by
// restoreTerminal, and on the ways out that cannot build them (signals). The display sets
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

// True once after each time what the terminal shows stopped being known (a resize, a
// continue after a stop), so that the display repaints it whole.
bool takeRepaintRequest();

enum class TerminalInput {
    bytes,          // bytes were read
    none,           // the time ran out
    wakeup,         // a resize or a continue wants a repaint (takeRepaintRequest)
    standardInput,  // standard input has a byte to read, or has ended; nothing was read
    hungUp,         // the terminal is lost (terminalLost), or was never open
};

// Waits up to timeoutMs (0: not at all; negative: without limit) for the terminal to have
// bytes or, with watchWakeup, for a repaint request, or, with watchStandardInput, for
// standard input; appends what one read of the terminal gives to bytes. The terminal comes
// first when more than one is ready, then the repaint request, which is left for the display
// to take. A read that finds the terminal hung up or failing makes it lost.
TerminalInput awaitTerminalInput(std::string& bytes, int timeoutMs, bool watchWakeup,
                                 bool watchStandardInput = false);

// How many bytes wait at the terminal unread; 0 when that cannot be told. Reads nothing.
std::size_t terminalBytesWaiting();

// The next byte of a standard input that is not the terminal, waiting for it. Its end and a
// read that fails are told apart: a failed read (errno says why) is no end of the input.
enum class InputRead { byte, end, failed };
InputRead readInputByte(std::uint8_t& byte);
