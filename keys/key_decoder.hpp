#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keys/key_stroke.hpp"

// Turns the bytes a terminal sends into KeyStrokes. Pure: it neither reads nor looks at a
// clock; the caller passes the bytes and the time it read them.

// How long a lone Escape (or an unfinished sequence) waits for the rest before it counts
// as typed on its own.
constexpr std::int64_t escapeTimeoutMs = 50;

struct KeyDecoder {
    // Bytes of a key that may not be complete yet: an Escape, a sequence or a UTF-8 character.
    std::string pending;
    // When the newest of the pending bytes was read; the silence that decides them runs from it.
    std::int64_t pendingSinceMs = 0;
    // The terminal's erase byte (VERASE): what its Backspace key sends.
    std::uint8_t eraseByte = 127;
    // Whether bytes from 128 up are UTF-8 (the locale's character set) or single characters.
    bool utf8 = true;
    // The rest of a sequence too long to be a key is being dropped as it comes, up to and
    // with its final byte, so that none of it is ever typed.
    bool droppingSequence = false;
};

// Decodes bytes read at nowMs, appending every key they complete to keys. An unfinished key
// stays pending, however long ago its first bytes came: only decodeIdle times it out, since
// only the caller knows whether nothing has arrived meanwhile.
void decodeBytes(KeyDecoder& decoder, std::string_view bytes, std::int64_t nowMs, std::vector<KeyStroke>& keys);

// Called when no byte has arrived: once escapeTimeoutMs have passed since the pending bytes
// came, decides them (a lone Escape is Escape, an unfinished sequence is dropped).
void decodeIdle(KeyDecoder& decoder, std::int64_t nowMs, std::vector<KeyStroke>& keys);

bool decoderPending(const KeyDecoder& decoder);

// When decodeIdle must next be called; the largest int64 when nothing is pending.
std::int64_t decoderDeadlineMs(const KeyDecoder& decoder);
