#pragma once
#include <cstddef>
#include <string_view>

#include "numbers/parse.hpp"
#include "numbers/single.hpp"
#include "stops/messages.hpp"

// Reading one number typed by the user: the prompt, the line editor fed with keys from the
// keyboard or with the bytes of a redirected standard input, and the refusal of a line that
// is not a number. The editor itself is pure (line_editor.hpp); this is the part that talks
// to the keyboard, standard input and the display.

// Typed bytes waiting in the queue are put in together, at most this many at a time, so a
// paste appears at once rather than character by character.
constexpr std::size_t typingGroupLimit = 16;

// Writes the prompt, reads and edits one line and returns the number it holds. A line that is
// not a number is refused on the screen and asked for again. Ctrl+C stops the program with the
// break stop; the end of a redirected standard input before the line ends with error 62, and
// a read of it that fails with inputFailedStop.
Single inputNumber(std::string_view prompt);

// The message a refusal shows before "Redo from start": the error number for
// "Type mismatch" and "Overflow", 0 when there is none.
MessageNumber refusalMessage(ParseOutcome outcome);
