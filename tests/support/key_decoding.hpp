#pragma once
// Test support: bytes through the key decoder as a terminal would deliver them, in two
// reads, and the keys that come out as readable text.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "keys/key_decoder.hpp"
#include "keys/key_stroke.hpp"

using Keys = std::vector<KeyStroke>;

inline std::string show(const Keys& keys) {
    std::string text;
    for (const KeyStroke& key : keys) {
        text += key.character != 0 ? "ch " + std::to_string(key.character) : "ext " + std::to_string(key.scanCode);
        text += "; ";
    }
    return text;
}

// Feeds bytes[0, split) and then the rest 1 ms later (well within the timeout), then lets
// the timeout pass with nothing more.
inline Keys decodeSplit(std::string_view bytes, std::size_t split, KeyDecoder decoder = {}) {
    Keys keys;
    decodeBytes(decoder, bytes.substr(0, split), 1000, keys);
    decodeBytes(decoder, bytes.substr(split), 1001, keys);
    decodeIdle(decoder, 1001 + escapeTimeoutMs, keys);
    EXPECT_FALSE(decoderPending(decoder));
    return keys;
}
