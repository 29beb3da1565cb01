#pragma once
#include <cstdint>
#include <deque>
#include <string>

// One key press as the program sees it.
struct KeyStroke {
    std::uint8_t character = 0;  // CP437 code the key types; 0 for an extended key and the break code
    std::uint8_t scanCode = 0;   // extended key code; matters only when character is 0
    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// Keys in the order typed, oldest first.
extern std::deque<KeyStroke> keyQueue;

// Waits until input arrives from the keyboard after the call began, and returns once the
// key it carried is decoded and queued. Takes nothing from keyQueue. Returns at once when
// there is no terminal.
void waitForKey();

// The oldest queued key as a text of 0, 1 or 2 bytes; never waits on the keyboard. With
// standard input not the terminal, the next byte of standard input instead, and
// endProgram at its end.
std::string readKey();

// Moves the keys that have arrived at the terminal, if any, into keyQueue without waiting.
void pumpKeyboard();
