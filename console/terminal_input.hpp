#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The keyboard's side of the terminal: waiting for and reading the bytes its keys send.

enum class TerminalInput {
    bytes,   // bytes were read
    none,    // the time ran out
    wakeup,  // the wake-up pipe is readable: a resize or a continue wants a repaint
    hungUp,  // the terminal is gone (or was never open)
};

// Waits up to timeoutMs (0: not at all; negative: without limit) for the terminal to have
// bytes or, with watchWakeup, for the wake-up pipe; appends what one read gives to bytes.
// Bytes come first when both are ready. The pipe is left for the display to drain.
TerminalInput awaitTerminalInput(std::string& bytes, int timeoutMs, bool watchWakeup);

// How many bytes wait at the terminal unread; 0 when that cannot be told. Reads nothing.
std::size_t terminalBytesWaiting();

// The next byte of standard input, waiting for it; false at its end (or when it fails).
bool readInputByte(std::uint8_t& byte);
