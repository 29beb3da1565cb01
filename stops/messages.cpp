/*
 * Turns a message number into its text through one constant table, with a fixed fallback text for
 * numbers the table lacks.
 */
#include "stops/messages.hpp"

#include <array>
#include <utility>

namespace {

struct MessageEntry {
    MessageNumber number;
    const char* text;
};

// Searched from the start, as a list; the order only matters for duplicates, of which there are none.
constexpr std::array messageTable{
    MessageEntry{0x1005, "Illegal function call"},
    MessageEntry{0x1006, "Overflow"},
    MessageEntry{0x1007, "Out of memory"},
    MessageEntry{0x100B, "Division by zero"},
    MessageEntry{0x100D, "Type mismatch"},
    MessageEntry{0x103E, "Input past end of file"},
    MessageEntry{0x10FF, "Unprintable error"},
    MessageEntry{0x8000, "Redo from start"},
    MessageEntry{0x8007, "Hit any key to return to system"},
    MessageEntry{0x8008, " in "},
    MessageEntry{0x800B, "module "},
    MessageEntry{0x800C, " at address "},
    MessageEntry{0x800D, "*Break*"},
    MessageEntry{0x9800, "Requires DOS 2.10 or later"},
    MessageEntry{0x9802, "Out of memory"},
    MessageEntry{0x9803, "DOS memory-arena error"},
    MessageEntry{0x9804, "Far heap corrupt"},
};

}  // namespace

std::string messageText(MessageNumber number) {
    // Widened first because the table holds only full numbers: 5 becomes 0x1005, while 0x8008
    // passes unchanged.
    const MessageNumber wanted = fullMessageNumber(number);
    for (const MessageEntry& entry : messageTable) {
        if (entry.number == wanted) return entry.text;
    }
    // The table must keep its 0x10FF entry: this second call ends because that number is found,
    // and without the entry the recursion would never stop.
    return messageText(messageNumber::unprintableError);
}
