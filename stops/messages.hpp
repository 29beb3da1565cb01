#pragma once
#include <cstdint>
#include <string>

// A numbered text of the program: high byte the group, low byte the entry.
//   0x10xx run-time errors (the low byte is the error number)
//   0x80xx pieces of reports and prompts
//   0x98xx start-up failures
using MessageNumber = std::uint16_t;

namespace errorNumber {
constexpr MessageNumber illegalFunctionCall = 5;
constexpr MessageNumber overflow = 6;
constexpr MessageNumber outOfMemory = 7;
constexpr MessageNumber divisionByZero = 11;
constexpr MessageNumber typeMismatch = 13;
constexpr MessageNumber inputPastEndOfFile = 62;
}  // namespace errorNumber

namespace messageNumber {
constexpr MessageNumber unprintableError = 0x10FF;
constexpr MessageNumber redoFromStart = 0x8000;
constexpr MessageNumber hitAnyKey = 0x8007;
constexpr MessageNumber inPiece = 0x8008;
constexpr MessageNumber modulePiece = 0x800B;
constexpr MessageNumber atAddressPiece = 0x800C;
constexpr MessageNumber breakMark = 0x800D;
constexpr MessageNumber requiresNewerSystem = 0x9800;
constexpr MessageNumber startUpOutOfMemory = 0x9802;
constexpr MessageNumber memoryArenaError = 0x9803;
constexpr MessageNumber farHeapCorrupt = 0x9804;
}  // namespace messageNumber

// The number in the table: an error number (below 256) stands for 0x1000 + that number.
constexpr MessageNumber fullMessageNumber(MessageNumber number) {
    return number < 0x100 ? static_cast<MessageNumber>(0x1000 + number) : number;
}

// The text of a message; an error number (below 256) is looked up in group 0x10.
// A number the table lacks gives "Unprintable error".
std::string messageText(MessageNumber number);
