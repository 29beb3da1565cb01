#pragma once
#include <cstdint>

// The PC's extended key codes: the scanCode of a KeyStroke whose character is 0, and the
// second byte of the two-byte texts readKey gives. Every key the decoder produces has its
// code here, and nothing else spells them out: adding a key is an entry in the decoder's
// tables and the behaviour that uses it.
namespace keyCode {

// With character 0 as well: the break code, which Ctrl+Break queues. No terminal sends it.
constexpr std::uint8_t ctrlBreak = 0;

// The codes that readKey gives, in the order of the PC's table.
constexpr std::uint8_t f1 = 59;
constexpr std::uint8_t f2 = 60;
constexpr std::uint8_t f3 = 61;
constexpr std::uint8_t f4 = 62;
constexpr std::uint8_t f5 = 63;
constexpr std::uint8_t f6 = 64;
constexpr std::uint8_t f7 = 65;
constexpr std::uint8_t f8 = 66;
constexpr std::uint8_t f9 = 67;
constexpr std::uint8_t f10 = 68;
constexpr std::uint8_t shiftF1 = 84;
constexpr std::uint8_t shiftF2 = 85;
constexpr std::uint8_t shiftF3 = 86;
constexpr std::uint8_t shiftF4 = 87;
constexpr std::uint8_t shiftF5 = 88;
constexpr std::uint8_t shiftF6 = 89;
constexpr std::uint8_t shiftF7 = 90;
constexpr std::uint8_t shiftF8 = 91;
constexpr std::uint8_t shiftF9 = 92;
constexpr std::uint8_t shiftF10 = 93;
constexpr std::uint8_t ctrlF1 = 94;
constexpr std::uint8_t ctrlF2 = 95;
constexpr std::uint8_t ctrlF3 = 96;
constexpr std::uint8_t ctrlF4 = 97;
constexpr std::uint8_t ctrlF5 = 98;
constexpr std::uint8_t ctrlF6 = 99;
constexpr std::uint8_t ctrlF7 = 100;
constexpr std::uint8_t ctrlF8 = 101;
constexpr std::uint8_t ctrlF9 = 102;
constexpr std::uint8_t ctrlF10 = 103;
constexpr std::uint8_t altF1 = 104;
constexpr std::uint8_t altF2 = 105;
constexpr std::uint8_t altF3 = 106;
constexpr std::uint8_t altF4 = 107;
constexpr std::uint8_t altF5 = 108;
constexpr std::uint8_t altF6 = 109;
constexpr std::uint8_t altF7 = 110;
constexpr std::uint8_t altF8 = 111;
constexpr std::uint8_t altF9 = 112;
constexpr std::uint8_t altF10 = 113;
constexpr std::uint8_t f11 = 133;
constexpr std::uint8_t f12 = 134;
constexpr std::uint8_t shiftF11 = 135;
constexpr std::uint8_t shiftF12 = 136;
constexpr std::uint8_t ctrlF11 = 137;
constexpr std::uint8_t ctrlF12 = 138;
constexpr std::uint8_t altF11 = 139;
constexpr std::uint8_t altF12 = 140;
constexpr std::uint8_t altQ = 16;
constexpr std::uint8_t altW = 17;
constexpr std::uint8_t altE = 18;
constexpr std::uint8_t altR = 19;
constexpr std::uint8_t altT = 20;
constexpr std::uint8_t altY = 21;
constexpr std::uint8_t altU = 22;
constexpr std::uint8_t altI = 23;
constexpr std::uint8_t altO = 24;
constexpr std::uint8_t altP = 25;
constexpr std::uint8_t altA = 30;
constexpr std::uint8_t altS = 31;
constexpr std::uint8_t altD = 32;
constexpr std::uint8_t altF = 33;
constexpr std::uint8_t altG = 34;
constexpr std::uint8_t altH = 35;
constexpr std::uint8_t altJ = 36;
constexpr std::uint8_t altK = 37;
constexpr std::uint8_t altL = 38;
constexpr std::uint8_t altZ = 44;
constexpr std::uint8_t altX = 45;
constexpr std::uint8_t altC = 46;
constexpr std::uint8_t altV = 47;
constexpr std::uint8_t altB = 48;
constexpr std::uint8_t altN = 49;
constexpr std::uint8_t altM = 50;
constexpr std::uint8_t alt1 = 120;
constexpr std::uint8_t alt2 = 121;
constexpr std::uint8_t alt3 = 122;
constexpr std::uint8_t alt4 = 123;
constexpr std::uint8_t alt5 = 124;
constexpr std::uint8_t alt6 = 125;
constexpr std::uint8_t alt7 = 126;
constexpr std::uint8_t alt8 = 127;
constexpr std::uint8_t alt9 = 128;
constexpr std::uint8_t alt0 = 129;
constexpr std::uint8_t altMinus = 130;
constexpr std::uint8_t altEquals = 131;
constexpr std::uint8_t home = 71;
constexpr std::uint8_t up = 72;
constexpr std::uint8_t pageUp = 73;
constexpr std::uint8_t left = 75;
constexpr std::uint8_t right = 77;
constexpr std::uint8_t end = 79;
constexpr std::uint8_t down = 80;
constexpr std::uint8_t pageDown = 81;
constexpr std::uint8_t insert = 82;
constexpr std::uint8_t del = 83;
constexpr std::uint8_t ctrlPrintScreen = 114;
constexpr std::uint8_t ctrlLeft = 115;
constexpr std::uint8_t ctrlRight = 116;
constexpr std::uint8_t ctrlEnd = 117;
constexpr std::uint8_t ctrlPageDown = 118;
constexpr std::uint8_t ctrlHome = 119;
constexpr std::uint8_t ctrlPageUp = 132;
constexpr std::uint8_t shiftTab = 15;
constexpr std::uint8_t ctrl2 = 3;

// Codes of keys that readKey drops. The decoder still gives each its own code, so that no
// key is ever taken for another.
constexpr std::uint8_t altEscape = 1;
constexpr std::uint8_t altBackspace = 14;
constexpr std::uint8_t altLeftBracket = 26;
constexpr std::uint8_t altRightBracket = 27;
constexpr std::uint8_t altEnter = 28;
constexpr std::uint8_t altSemicolon = 39;
constexpr std::uint8_t altApostrophe = 40;
constexpr std::uint8_t altBackquote = 41;
constexpr std::uint8_t altBackslash = 43;
constexpr std::uint8_t altComma = 51;
constexpr std::uint8_t altPeriod = 52;
constexpr std::uint8_t altSlash = 53;
constexpr std::uint8_t altKeypadMinus = 74;  // no terminal sends it apart from Alt+minus
constexpr std::uint8_t keypadMiddle = 76;    // the 5 of the keypad, with Num Lock off
constexpr std::uint8_t ctrlUp = 141;
constexpr std::uint8_t ctrlKeypadMiddle = 143;
constexpr std::uint8_t ctrlDown = 145;
constexpr std::uint8_t ctrlInsert = 146;
constexpr std::uint8_t ctrlDel = 147;
constexpr std::uint8_t ctrlTab = 148;
constexpr std::uint8_t altHome = 151;
constexpr std::uint8_t altUp = 152;
constexpr std::uint8_t altPageUp = 153;
constexpr std::uint8_t altLeft = 155;
constexpr std::uint8_t altRight = 157;
constexpr std::uint8_t altEnd = 159;
constexpr std::uint8_t altDown = 160;
constexpr std::uint8_t altPageDown = 161;
constexpr std::uint8_t altInsert = 162;
constexpr std::uint8_t altDel = 163;
constexpr std::uint8_t altTab = 165;

}  // namespace keyCode
