#pragma once
// Test support: the keys that the line editor tests press, as the keyboard queues them.
#include <cstdint>
#include <string_view>
#include <vector>

#include "keys/key_codes.hpp"
#include "keys/key_stroke.hpp"

constexpr KeyStroke homeKey{0, keyCode::home};
constexpr KeyStroke leftKey{0, keyCode::left};
constexpr KeyStroke rightKey{0, keyCode::right};
constexpr KeyStroke endKey{0, keyCode::end};
constexpr KeyStroke insKey{0, keyCode::insert};
constexpr KeyStroke delKey{0, keyCode::del};
constexpr KeyStroke ctrlLeftKey{0, keyCode::ctrlLeft};
constexpr KeyStroke ctrlRightKey{0, keyCode::ctrlRight};
constexpr KeyStroke ctrlEndKey{0, keyCode::ctrlEnd};
constexpr KeyStroke enterKey{13, 0};
constexpr KeyStroke backspaceKey{8, 0};
constexpr KeyStroke tabKey{9, 0};
constexpr KeyStroke escapeKey{27, 0};
constexpr KeyStroke ctrlT{20, 0};

// The keys that type the bytes of text, one by one.
inline std::vector<KeyStroke> typing(std::string_view text) {
    std::vector<KeyStroke> keys;
    for (const char byte : text) keys.push_back(typedKey(static_cast<std::uint8_t>(byte)));
    return keys;
}
