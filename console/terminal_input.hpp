#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The keyboard's side of the terminal: waiting for and reading the bytes its keys send.

enum class TerminalInput {
    bytes,          // bytes were read
    none,           // the time ran out
    wakeup,         // the wake-up pipe is readable: a resize or a continue wants a repaint
    standardInput,  // standard input has a byte to read, or has ended; nothing was read
    hungUp,         // the terminal is lost (terminalLost), or was never open
};

// Waits up to timeoutMs (0: not at all; negative: without limit) for the terminal to have
// bytes or, with watchWakeup, for the wake-up pipe, or, with watchStandardInput, for standard
// input; appends what one read of the terminal gives to bytes. The terminal comes first when
// more than one is ready, then the pipe, which is left for the display to drain. A read that
// finds the terminal hung up or failing notes it lost.
TerminalInput awaitTerminalInput(std::string& bytes, int timeoutMs, bool watchWakeup,
                                 bool watchStandardInput = false);

// How many bytes wait at the terminal unread; 0 when that cannot be told. Reads nothing.
std::size_t terminalBytesWaiting();

// The next byte of standard input, waiting for it; false at its end (or when it fails).
bool readInputByte(std::uint8_t& byte);
