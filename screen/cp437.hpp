#pragma once

// The code page 437 characters the program draws with, by name: what the screen model holds
// for them, and the bytes of the texts that print them.
namespace cp437 {

constexpr char boxTopLeft = '\xDA';
constexpr char boxTopRight = '\xBF';
constexpr char boxBottomLeft = '\xC0';
constexpr char boxBottomRight = '\xD9';
constexpr char boxHorizontal = '\xC4';
constexpr char boxVertical = '\xB3';
constexpr char fullBlock = '\xDB';
constexpr char lowerHalfBlock = '\xDC';

}  // namespace cp437
