#pragma once
#include <cstdint>

// One key press as the program sees it.
struct KeyStroke {
    std::uint8_t character = 0;  // CP437 code the key types; 0 for an extended key and the break code
    std::uint8_t scanCode = 0;   // extended key code; matters only when character is 0
    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};
