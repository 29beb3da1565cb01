#pragma once
#include <cstdint>

#include "keys/key_codes.hpp"

// One key press as the program sees it.
struct KeyStroke {
    std::uint8_t character = 0;  // CP437 code the key types; 0 for an extended key and the break code
    std::uint8_t scanCode = 0;   // extended key code; matters only when character is 0
    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// The key that types character, and the extended key with code.
constexpr KeyStroke typedKey(std::uint8_t character) { return KeyStroke{character, 0}; }
constexpr KeyStroke extendedKey(std::uint8_t code) { return KeyStroke{0, code}; }

// Whether the key asks for the break: Ctrl+C, or the break code (both fields 0) that
// Ctrl+Break queues. Line input stops on it; the keyboard keeps room for it in a full queue.
constexpr bool isBreakKey(KeyStroke key) {
    return key.character == 3 || (key.character == 0 && key.scanCode == keyCode::ctrlBreak);
}
