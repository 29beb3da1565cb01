// The terminal of the browser edition: an xterm.js terminal in the page (web/page.js),
// behind the same terminal.hpp as the POSIX edge, so every library above it is the one the
// native program runs. The page owns the terminal; this side writes the renderer's bytes to it,
// takes the bytes its keys send, and gives the page the time it needs to show them.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <string>

#include "terminal/pacing.hpp"
#include "terminal/terminal.hpp"
#include "terminal/web/page_hooks.hpp"

// The page's side, set up by page.js on the module before the program starts.
EM_JS(void, pageWrite, (const char* data, int size), {
    // A copy: the terminal parses later, when the bytes in memory may have changed.
    Module.terminalWrite(HEAPU8.slice(data, data + size));
});
EM_JS(int, pageInputWaiting, (), { return Module.inputWaiting(); });
EM_JS(int, pageTakeInput, (char* buffer, int capacity), {
    const bytes = Module.takeInput(capacity);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});
// Resolves when input arrives or after timeoutMs (never, when negative).
EM_ASYNC_JS(void, pageAwaitInput, (int timeoutMs), { await Module.inputArrival(timeoutMs); });
// Whether the user asked the system for less motion (a page without the question: no).
EM_JS(int, pageReducesMotion, (), { return Module.reducesMotion ? (Module.reducesMotion() ? 1 : 0) : 0; });

namespace {

bool opened = false;
bool started = false;
// The page has no other stream: what the program's standard streams carry is the terminal.
bool streamsAreTerminal = false;
std::string restoreBytes;

IdlePacing pacing;
double lastYieldMs = 0;
InputWaitHook inputWaitHook = nullptr;

// The browser has had the thread since startMs.
void backSince(double startMs) {
    lastYieldMs = emscripten_get_now();
    idleTookMs(pacing, lastYieldMs - startMs);
}

void giveBrowser(double sleepMs) {
    const double startMs = emscripten_get_now();
    emscripten_sleep(static_cast<unsigned>(sleepMs));
    backSince(startMs);
}

}  // namespace

bool openTerminal() {
    opened = true;
    streamsAreTerminal = true;
    lastYieldMs = emscripten_get_now();
    return true;
}

bool terminalIsOpen() { return opened; }

bool inputIsConsole() { return streamsAreTerminal; }

bool outputIsConsole() { return streamsAreTerminal; }

bool errorOutputIsConsole() { return streamsAreTerminal; }

// The page's terminal lives as long as the page: it cannot hang up.
bool terminalLost() { return false; }

// The page's terminal is xterm.js, whatever the environment says.
bool terminalIsDumb() { return false; }

void startTerminal() {
    if (!opened || started) return;
    restoreBytes.clear();
    started = true;
}

bool terminalIsStarted() { return started; }

void restoreTerminal() {
    if (!started) return;
    started = false;
    writeTerminal(restoreBytes);
}

void setInputWaitHook(InputWaitHook hook) { inputWaitHook = hook; }

// With less motion asked for, the passes that pace an animation (each far shorter than a
// frame: the tumble's, the twinkle's) are not paid at all, so the browser shows only where
// the animation ends. A longer pause is no motion and is kept: the one before the return
// prompt lets keys typed in the moment of the report be thrown away.
void idleFor(std::chrono::microseconds length) {
    const double lengthMs = std::chrono::duration<double, std::milli>(length).count();
    if (lengthMs < framePeriodMs && pageReducesMotion() != 0) return;
    oweIdleMs(pacing, lengthMs);
    const double dueMs = idleDueMs(pacing, browserLeastSleepMs);
    if (dueMs > 0) giveBrowser(dueMs);
}

// The browser shows nothing of a draw until the program gives it the thread, which idleFor
// does once a frame is owed: less than that waits for the passes after it, or for the
// browser's next turn.
void payIdleTime() {}

void writeTerminal(std::string_view bytes) {
    if (!opened || bytes.empty()) return;
    pageWrite(bytes.data(), static_cast<int>(bytes.size()));
    // Long stretches of drawing with no pause in them (the credits) are shown as they go,
    // as on a terminal, rather than all at once at the end; unless less motion is asked for,
    // when only the end of them is to be seen.
    if (emscripten_get_now() - lastYieldMs >= framePeriodMs && pageReducesMotion() == 0) giveBrowser(0);
}

// Standard output and standard error are the page's terminal too.
bool writeStandardOutput(std::string_view bytes) {
    writeTerminal(bytes);
    return true;
}

bool writeStandardError(std::string_view bytes) {
    writeTerminal(bytes);
    return true;
}

void setRestoreBytes(std::string_view bytes) { restoreBytes.assign(bytes.substr(0, restoreCapacity)); }

// The page keeps its terminal at the size of the grid and scales the font instead.
TerminalSize terminalSize() { return TerminalSize{}; }

bool terminalUsesUtf8() { return true; }

bool terminalIsLinuxConsole() { return false; }

bool terminalErasesWithBackground() { return true; }

// What xterm.js sends for Backspace.
std::uint8_t terminalEraseByte() { return 127; }

// Resizing the window scales the font; the terminal keeps what it shows.
bool takeRepaintRequest() { return false; }

// Standard input is the terminal, so there is no other stream to watch.
TerminalInput awaitTerminalInput(std::string& bytes, int timeoutMs, bool, bool) {
    if (!opened) return TerminalInput::hungUp;
    if (pageInputWaiting() == 0 && timeoutMs != 0) {
        if (timeoutMs < 0 && inputWaitHook != nullptr) inputWaitHook();
        const double startMs = emscripten_get_now();
        pageAwaitInput(timeoutMs);
        backSince(startMs);
    }
    // What a key press sends is a few bytes; a paste is read on in later passes.
    std::array<char, 512> chunk{};
    const int got = pageTakeInput(chunk.data(), static_cast<int>(chunk.size()));
    if (got <= 0) return TerminalInput::none;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
    return TerminalInput::bytes;
}

std::size_t terminalBytesWaiting() { return static_cast<std::size_t>(pageInputWaiting()); }

// Standard input is the terminal here (inputIsConsole), so it has no byte of its own: the
// keyboard never asks, and would find it at its end.
InputRead readInputByte(std::uint8_t&) { return InputRead::end; }
