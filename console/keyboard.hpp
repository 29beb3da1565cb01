#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "keys/key_stroke.hpp"

// Every operation here that waits for or takes in keys ends the program with
// lostTerminalStop once the terminal is lost (terminalLost).

// Keys in the order typed, oldest first. While the program waits for keys to roll with, it
// holds keyQueueCapacity of them at most, as the PC's keyboard buffer held 15: what arrives
// beyond is dropped, with the bell once for each burst (a paste rings once), so that keys
// typed or pasted ahead cost that many rolls at most before an Escape gets through. Line
// input takes its keys as they come, so a paste there types whole, up to a bound far above
// the 255 bytes of a line. A break key may always take one place more, which is enough for
// line input to find it.
extern std::deque<KeyStroke> keyQueue;
constexpr std::size_t keyQueueCapacity = 15;

// Waits until input arrives from the keyboard after the call began, and returns once the
// key it carried is decoded and queued (or dropped from a full queue). Takes nothing from
// keyQueue, but first holds it to keyQueueCapacity and takes in what was typed ahead,
// a paste the terminal is still handing over included: none of it ends the wait. Returns at
// once when there is no terminal.
void waitForKey();

// The oldest queued key as a text of 0, 1 or 2 bytes; never waits on the keyboard. With
// standard input not the terminal, the next byte of standard input instead: endProgram at
// its end, inputFailedStop when it cannot be read.
std::string readKey();

// For reading a redirected standard input: waits until it has a byte to read or has ended,
// and returns true; returns false instead once keys typed at the terminal meanwhile have been
// queued, so that line input can look for the break among them. Returns true at once without
// a terminal.
bool awaitStandardInput();

// Whether readKey returns the extended code scanCode (as the bytes 0, scanCode); it drops
// every other one.
bool isReadKeyCode(std::uint8_t scanCode);

// Puts the keyboard handling in place for the run: from now on every present of the display
// notes when keys reach the terminal, without taking them in (the program reads no keys
// while it draws). Called once at start-up.
void startKeyboard();

// Moves the keys that have arrived at the terminal, if any, into keyQueue without waiting,
// as far as keyQueueCapacity allows.
void pumpKeyboard();

// Throws away what was typed ahead: the queued keys, and those that have arrived at the
// terminal and were not taken in yet.
void discardTypedAhead();

// For line input from the keyboard: the oldest queued key, as queued (the break code and
// codes readKey drops included), waiting for one when none is queued. Without a terminal,
// when none is queued, endProgram. It and keyWaiting take in keys beyond keyQueueCapacity.
KeyStroke nextKeyStroke();

// Whether a key is queued, after taking in what has arrived.
bool keyWaiting();
