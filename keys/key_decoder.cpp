#include "keys/key_decoder.hpp"

#include <array>
#include <limits>

#include "keys/key_codes.hpp"
#include "screen/glyphs.hpp"

namespace {

constexpr std::uint8_t escapeByte = 27;

// The keys that have extended codes of their own. begin is the middle key of the keypad.
enum class Key : std::uint8_t {
    none, up, down, left, right, home, end, pageUp, pageDown, insert, del, begin,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};
constexpr std::size_t keyCount = 24;

// Modifier bits, as xterm's modifier parameter carries them (the parameter minus one).
constexpr unsigned shiftBit = 1;
constexpr unsigned altBit = 2;
constexpr unsigned ctrlBit = 4;
constexpr unsigned metaBit = 8;  // xterm's Meta, kitty's Super: both read as Alt

// The PC extended code of each key alone and with each modifier; 0 where the PC has none
// (the key then gives nothing). With several modifiers Alt wins over Ctrl and Ctrl over
// Shift, as on the PC; Shift with a cursor key is that key.
struct KeyCodes {
    std::uint8_t plain, shift, ctrl, alt;
};
constexpr std::array<KeyCodes, keyCount> keyCodes{{
    {0, 0, 0, 0},  // none
    {keyCode::up, keyCode::up, keyCode::ctrlUp, keyCode::altUp},
    {keyCode::down, keyCode::down, keyCode::ctrlDown, keyCode::altDown},
    {keyCode::left, keyCode::left, keyCode::ctrlLeft, keyCode::altLeft},
    {keyCode::right, keyCode::right, keyCode::ctrlRight, keyCode::altRight},
    {keyCode::home, keyCode::home, keyCode::ctrlHome, keyCode::altHome},
    {keyCode::end, keyCode::end, keyCode::ctrlEnd, keyCode::altEnd},
    {keyCode::pageUp, keyCode::pageUp, keyCode::ctrlPageUp, keyCode::altPageUp},
    {keyCode::pageDown, keyCode::pageDown, keyCode::ctrlPageDown, keyCode::altPageDown},
    {keyCode::insert, keyCode::insert, keyCode::ctrlInsert, keyCode::altInsert},
    {keyCode::del, keyCode::del, keyCode::ctrlDel, keyCode::altDel},
    {keyCode::keypadMiddle, keyCode::keypadMiddle, keyCode::ctrlKeypadMiddle, 0},  // begin
    {keyCode::f1, keyCode::shiftF1, keyCode::ctrlF1, keyCode::altF1},
    {keyCode::f2, keyCode::shiftF2, keyCode::ctrlF2, keyCode::altF2},
    {keyCode::f3, keyCode::shiftF3, keyCode::ctrlF3, keyCode::altF3},
    {keyCode::f4, keyCode::shiftF4, keyCode::ctrlF4, keyCode::altF4},
    {keyCode::f5, keyCode::shiftF5, keyCode::ctrlF5, keyCode::altF5},
    {keyCode::f6, keyCode::shiftF6, keyCode::ctrlF6, keyCode::altF6},
    {keyCode::f7, keyCode::shiftF7, keyCode::ctrlF7, keyCode::altF7},
    {keyCode::f8, keyCode::shiftF8, keyCode::ctrlF8, keyCode::altF8},
    {keyCode::f9, keyCode::shiftF9, keyCode::ctrlF9, keyCode::altF9},
    {keyCode::f10, keyCode::shiftF10, keyCode::ctrlF10, keyCode::altF10},
    {keyCode::f11, keyCode::shiftF11, keyCode::ctrlF11, keyCode::altF11},
    {keyCode::f12, keyCode::shiftF12, keyCode::ctrlF12, keyCode::altF12},
}};

// What a sequence stands for: a key with modifiers, a character with modifiers (the
// keypad in application mode, Shift+Tab, the keys of the modified-character forms), or
// nothing.
struct Hit {
    Key key = Key::none;
    std::uint32_t character = 0;  // used when key is none; 0: nothing
    unsigned modifiers = 0;
    bool overlong = false;  // a sequence longer than any key: what came of it is dropped
};

constexpr Hit keyHit(Key key, unsigned modifiers = 0) { return Hit{key, 0, modifiers}; }
constexpr Hit characterHit(std::uint32_t character, unsigned modifiers = 0) {
    return Hit{Key::none, character, modifiers};
}

// The character forms keep Tab, Enter, Escape and Backspace as themselves; Backspace is
// 127 there, whatever the terminal's erase byte.
constexpr std::uint32_t tabKey = 9;
constexpr std::uint32_t enterKey = 13;
constexpr std::uint32_t escapeKey = 27;
constexpr std::uint32_t backspaceKey = 127;

// ESC [ n ~ and ESC [ n ; m ~.
struct NumberedKey {
    int number;
    Hit hit;
};
constexpr std::array numberedKeys{
    // VT220's editing keypad (Find, Insert, Remove, Select, Prev, Next): xterm, screen,
    // tmux and the Linux console send these for Home, Ins, Del, End, PgUp, PgDn.
    NumberedKey{1, keyHit(Key::home)}, NumberedKey{2, keyHit(Key::insert)},
    NumberedKey{3, keyHit(Key::del)}, NumberedKey{4, keyHit(Key::end)},
    NumberedKey{5, keyHit(Key::pageUp)}, NumberedKey{6, keyHit(Key::pageDown)},
    // rxvt's Home and End.
    NumberedKey{7, keyHit(Key::home)}, NumberedKey{8, keyHit(Key::end)},
    // VT220 F1-F5 (rxvt, screen, older xterm); F5 up in xterm, tmux and the Linux console.
    NumberedKey{11, keyHit(Key::f1)}, NumberedKey{12, keyHit(Key::f2)},
    NumberedKey{13, keyHit(Key::f3)}, NumberedKey{14, keyHit(Key::f4)},
    NumberedKey{15, keyHit(Key::f5)}, NumberedKey{17, keyHit(Key::f6)},
    NumberedKey{18, keyHit(Key::f7)}, NumberedKey{19, keyHit(Key::f8)},
    NumberedKey{20, keyHit(Key::f9)}, NumberedKey{21, keyHit(Key::f10)},
    NumberedKey{23, keyHit(Key::f11)}, NumberedKey{24, keyHit(Key::f12)},
    // F13-F20: rxvt and the Linux console send them for Shift+F3 to Shift+F10 (their
    // Shift+F1 and Shift+F2 are F11 and F12 and cannot be told from those).
    NumberedKey{25, keyHit(Key::f3, shiftBit)}, NumberedKey{26, keyHit(Key::f4, shiftBit)},
    NumberedKey{28, keyHit(Key::f5, shiftBit)}, NumberedKey{29, keyHit(Key::f6, shiftBit)},
    NumberedKey{31, keyHit(Key::f7, shiftBit)}, NumberedKey{32, keyHit(Key::f8, shiftBit)},
    NumberedKey{33, keyHit(Key::f9, shiftBit)}, NumberedKey{34, keyHit(Key::f10, shiftBit)},
};

// A sequence ended by one letter.
struct LetterKey {
    char final;
    Hit hit;
};

// ESC [ letter and ESC [ 1 ; m letter.
constexpr std::array csiLetterKeys{
    // ANSI cursor keys (xterm, VT100 in cursor mode, screen, tmux, the Linux console);
    // Home and End as xterm sends them; E is the keypad's middle key in xterm.
    LetterKey{'A', keyHit(Key::up)}, LetterKey{'B', keyHit(Key::down)},
    LetterKey{'C', keyHit(Key::right)}, LetterKey{'D', keyHit(Key::left)},
    LetterKey{'H', keyHit(Key::home)}, LetterKey{'F', keyHit(Key::end)},
    LetterKey{'E', keyHit(Key::begin)},
    // The Linux console's keypad middle key.
    LetterKey{'G', keyHit(Key::begin)},
    // xterm F1-F4 with modifiers (ESC [ 1 ; 2 P is Shift+F1).
    LetterKey{'P', keyHit(Key::f1)}, LetterKey{'Q', keyHit(Key::f2)},
    LetterKey{'R', keyHit(Key::f3)}, LetterKey{'S', keyHit(Key::f4)},
    // Back-tab: Shift+Tab in xterm, rxvt, screen, tmux and the Linux console.
    LetterKey{'Z', characterHit(tabKey, shiftBit)},
    // rxvt: Shift with the cursor keys.
    LetterKey{'a', keyHit(Key::up, shiftBit)}, LetterKey{'b', keyHit(Key::down, shiftBit)},
    LetterKey{'c', keyHit(Key::right, shiftBit)}, LetterKey{'d', keyHit(Key::left, shiftBit)},
};

// st, with the keypad in its default mode, sends its editing keys as the screen-editing
// controls they stand for, matched whole: a bare ESC [ P is its Delete (delete character),
// not F1, which with modifiers always carries 1 ; m. ESC [ M (delete line) is its
// Ctrl+Delete and never a mouse report, since the program never turns mouse reporting on.
struct ExactKey {
    std::string_view parameters;
    char final;
    Hit hit;
};
constexpr std::array stEditingKeys{
    ExactKey{"", 'P', keyHit(Key::del)},              // delete character
    ExactKey{"2", 'K', keyHit(Key::del, shiftBit)},   // erase the line
    ExactKey{"", 'M', keyHit(Key::del, ctrlBit)},     // delete line
    ExactKey{"4", 'h', keyHit(Key::insert)},          // insert mode on
    ExactKey{"4", 'l', keyHit(Key::insert, shiftBit)},  // insert mode off
    ExactKey{"", 'L', keyHit(Key::insert, ctrlBit)},  // insert line
    ExactKey{"2", 'J', keyHit(Key::home, shiftBit)},  // erase the screen
    ExactKey{"", 'K', keyHit(Key::end, shiftBit)},    // erase to the end of the line
    ExactKey{"", 'J', keyHit(Key::end, ctrlBit)},     // erase to the end of the screen
};

// ESC O letter.
constexpr std::array ss3Keys{
    // Cursor keys, Home and End in application cursor mode (xterm, screen, tmux, the
    // Linux console), VT100 PF1-PF4 as F1-F4 (xterm, screen, tmux, GNOME Terminal, kitty).
    LetterKey{'A', keyHit(Key::up)}, LetterKey{'B', keyHit(Key::down)},
    LetterKey{'C', keyHit(Key::right)}, LetterKey{'D', keyHit(Key::left)},
    LetterKey{'H', keyHit(Key::home)}, LetterKey{'F', keyHit(Key::end)},
    LetterKey{'E', keyHit(Key::begin)},
    LetterKey{'P', keyHit(Key::f1)}, LetterKey{'Q', keyHit(Key::f2)},
    LetterKey{'R', keyHit(Key::f3)}, LetterKey{'S', keyHit(Key::f4)},
    // rxvt: Ctrl with the cursor keys.
    LetterKey{'a', keyHit(Key::up, ctrlBit)}, LetterKey{'b', keyHit(Key::down, ctrlBit)},
    LetterKey{'c', keyHit(Key::right, ctrlBit)}, LetterKey{'d', keyHit(Key::left, ctrlBit)},
    // The numeric keypad in application mode (VT100, left on by another program): the
    // keys type what they show.
    LetterKey{'M', characterHit(enterKey)}, LetterKey{'I', characterHit(tabKey)},
    LetterKey{' ', characterHit(' ')}, LetterKey{'X', characterHit('=')},
    LetterKey{'j', characterHit('*')}, LetterKey{'k', characterHit('+')},
    LetterKey{'l', characterHit(',')}, LetterKey{'m', characterHit('-')},
    LetterKey{'n', characterHit('.')}, LetterKey{'o', characterHit('/')},
    LetterKey{'p', characterHit('0')}, LetterKey{'q', characterHit('1')},
    LetterKey{'r', characterHit('2')}, LetterKey{'s', characterHit('3')},
    LetterKey{'t', characterHit('4')}, LetterKey{'u', characterHit('5')},
    LetterKey{'v', characterHit('6')}, LetterKey{'w', characterHit('7')},
    LetterKey{'x', characterHit('8')}, LetterKey{'y', characterHit('9')},
};

// ESC [ [ letter: the Linux console's F1-F5.
constexpr std::array linuxConsoleKeys{
    LetterKey{'A', keyHit(Key::f1)}, LetterKey{'B', keyHit(Key::f2)}, LetterKey{'C', keyHit(Key::f3)},
    LetterKey{'D', keyHit(Key::f4)}, LetterKey{'E', keyHit(Key::f5)},
};

template <typename Table>
Hit findLetter(const Table& table, std::uint8_t final) {
    for (const LetterKey& entry : table) {
        if (static_cast<std::uint8_t>(entry.final) == final) return entry.hit;
    }
    return Hit{};
}

Hit findNumbered(int number) {
    for (const NumberedKey& entry : numberedKeys) {
        if (entry.number == number) return entry.hit;
    }
    return Hit{};
}

// The PC's Alt codes of the typing keys, by the ASCII character the key types unshifted.
// Shifted characters count as their key (US layout, which the PC codes assume): Alt+!
// is Alt+1.
struct AltKey {
    char character;
    std::uint8_t code;
};
constexpr std::array altKeys{
    AltKey{'q', keyCode::altQ}, AltKey{'w', keyCode::altW}, AltKey{'e', keyCode::altE},
    AltKey{'r', keyCode::altR}, AltKey{'t', keyCode::altT}, AltKey{'y', keyCode::altY},
    AltKey{'u', keyCode::altU}, AltKey{'i', keyCode::altI}, AltKey{'o', keyCode::altO},
    AltKey{'p', keyCode::altP}, AltKey{'[', keyCode::altLeftBracket}, AltKey{']', keyCode::altRightBracket},
    AltKey{'a', keyCode::altA}, AltKey{'s', keyCode::altS}, AltKey{'d', keyCode::altD},
    AltKey{'f', keyCode::altF}, AltKey{'g', keyCode::altG}, AltKey{'h', keyCode::altH},
    AltKey{'j', keyCode::altJ}, AltKey{'k', keyCode::altK}, AltKey{'l', keyCode::altL},
    AltKey{';', keyCode::altSemicolon}, AltKey{'\'', keyCode::altApostrophe}, AltKey{'`', keyCode::altBackquote},
    AltKey{'\\', keyCode::altBackslash},
    AltKey{'z', keyCode::altZ}, AltKey{'x', keyCode::altX}, AltKey{'c', keyCode::altC},
    AltKey{'v', keyCode::altV}, AltKey{'b', keyCode::altB}, AltKey{'n', keyCode::altN},
    AltKey{'m', keyCode::altM}, AltKey{',', keyCode::altComma}, AltKey{'.', keyCode::altPeriod},
    AltKey{'/', keyCode::altSlash},
    AltKey{'1', keyCode::alt1}, AltKey{'2', keyCode::alt2}, AltKey{'3', keyCode::alt3},
    AltKey{'4', keyCode::alt4}, AltKey{'5', keyCode::alt5}, AltKey{'6', keyCode::alt6},
    AltKey{'7', keyCode::alt7}, AltKey{'8', keyCode::alt8}, AltKey{'9', keyCode::alt9},
    AltKey{'0', keyCode::alt0}, AltKey{'-', keyCode::altMinus}, AltKey{'=', keyCode::altEquals},
};
constexpr std::string_view shiftedCharacters = "!@#$%^&*()_+{}:\"~|<>?";
constexpr std::string_view unshiftedCharacters = "1234567890-=[];'`\\,./";

std::uint8_t altCode(std::uint32_t character) {
    if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
    if (const auto at = shiftedCharacters.find(static_cast<char>(character));
        character < 128 && at != std::string_view::npos) {
        character = static_cast<unsigned char>(unshiftedCharacters[at]);
    }
    for (const AltKey& entry : altKeys) {
        if (static_cast<unsigned char>(entry.character) == character) return entry.code;
    }
    switch (character) {
        case escapeKey: return keyCode::altEscape;
        case backspaceKey: return keyCode::altBackspace;
        case enterKey: return keyCode::altEnter;
        case tabKey: return keyCode::altTab;
        default: return 0;
    }
}

// A character of the decoder's, which works in code points, as the key that types it.
constexpr KeyStroke typed(std::uint32_t character) { return typedKey(static_cast<std::uint8_t>(character)); }

// A typing key with modifiers, as the PC gives it. character is ASCII, one of the named
// keys above, or CP437 from 128 up. False when the combination has no PC code.
bool pushCharacter(std::uint32_t character, unsigned modifiers, std::vector<KeyStroke>& keys) {
    if ((modifiers & (altBit | metaBit)) != 0) {
        if (character == ' ') {
            keys.push_back(typed(' '));  // the PC's Alt+Space types a blank
            return true;
        }
        const std::uint8_t code = altCode(character);
        if (code == 0) return false;
        keys.push_back(extendedKey(code));
        return true;
    }
    if ((modifiers & ctrlBit) != 0) {
        if (character >= 'a' && character <= 'z') character -= 'a' - 'A';
        if (character >= 'A' && character <= 'Z') {
            keys.push_back(typed(character - '@'));
            return true;
        }
        switch (character) {
            case enterKey: keys.push_back(typed(10)); return true;  // Ctrl+Enter is Ctrl+J
            case tabKey: keys.push_back(extendedKey(keyCode::ctrlTab)); return true;
            case backspaceKey: keys.push_back(typed(127)); return true;
            case escapeKey: keys.push_back(typed(27)); return true;
            case '2': case '@': case ' ': keys.push_back(extendedKey(keyCode::ctrl2)); return true;
            case '[': keys.push_back(typed(27)); return true;
            case '\\': keys.push_back(typed(28)); return true;
            case ']': keys.push_back(typed(29)); return true;
            case '6': case '^': keys.push_back(typed(30)); return true;
            case '-': case '_': keys.push_back(typed(31)); return true;
            default: break;  // types what it types without Ctrl, as most terminals send it
        }
    }
    if ((modifiers & shiftBit) != 0 && character == tabKey) {
        keys.push_back(extendedKey(keyCode::shiftTab));
        return true;
    }
    if (character == backspaceKey) {
        keys.push_back(typed(8));
        return true;
    }
    if (character == 0 || character > 255) return false;
    keys.push_back(typed(character));
    return true;
}

void pushHit(const Hit& hit, std::vector<KeyStroke>& keys) {
    if (hit.key != Key::none) {
        const KeyCodes& codes = keyCodes[static_cast<std::size_t>(hit.key)];
        const unsigned modifiers = hit.modifiers;
        const std::uint8_t code = (modifiers & (altBit | metaBit)) != 0 ? codes.alt
                                  : (modifiers & ctrlBit) != 0          ? codes.ctrl
                                  : (modifiers & shiftBit) != 0         ? codes.shift
                                                                        : codes.plain;
        if (code != 0) keys.push_back(extendedKey(code));
        return;
    }
    if (hit.character != 0) pushCharacter(hit.character, hit.modifiers, keys);
}

// A byte typed on its own, as a typing key with modifiers: control bytes are Ctrl with
// their key, so that ESC before one (Alt) finds the Alt code of that key.
struct ByteKey {
    std::uint32_t character;
    unsigned modifiers;
};
ByteKey keyOfByte(const KeyDecoder& decoder, std::uint8_t byte) {
    if (byte == decoder.eraseByte) return {backspaceKey, 0};
    switch (byte) {
        case 0: return {'2', ctrlBit};
        case tabKey: return {tabKey, 0};
        case enterKey: return {enterKey, 0};
        // The line feed is the PC's Ctrl+J and Ctrl+Enter, but from a terminal it is the
        // Enter key: alacritty and tmux send it for keypad Enter, and terminals send 13 for
        // Ctrl+Enter, so read as Ctrl+J it would leave the number pad unable to end a line.
        case 10: return {enterKey, 0};
        case escapeByte: return {escapeKey, 0};
        case 28: return {'\\', ctrlBit};
        case 29: return {']', ctrlBit};
        case 30: return {'6', ctrlBit};
        case 31: return {'-', ctrlBit};
        case 127: return {backspaceKey, ctrlBit};  // not the erase byte: Ctrl+Backspace
        default: break;
    }
    if (byte < 32) return {static_cast<std::uint32_t>(byte + '@'), ctrlBit};
    return {byte, 0};
}

// Sequences that are longer are garbage, not keys: they are dropped and what follows is
// read afresh, so that pending input stays small.
constexpr std::size_t longestSequence = 40;

// The modifiers that an xterm modifier parameter gives; false when it is no such parameter.
bool modifiersOf(long parameter, unsigned& modifiers) {
    if (parameter == 0 || parameter == 1) {
        modifiers = 0;
        return true;
    }
    if (parameter < 1 || parameter > 16) return false;
    modifiers = static_cast<unsigned>(parameter - 1);
    return true;
}

struct Parameters {
    std::array<long, 4> values{};
    std::size_t count = 0;
};

// Numbers separated by ';'; of a field with ':' sub-fields (kitty) only the first counts.
Parameters parseParameters(std::string_view text) {
    Parameters parameters;
    if (text.empty()) return parameters;
    bool inSubField = false;
    parameters.count = 1;
    for (const char c : text) {
        if (c == ';') {
            if (parameters.count < parameters.values.size()) ++parameters.count;
            inSubField = false;
        } else if (c == ':') {
            inSubField = true;
        } else if (c >= '0' && c <= '9' && !inSubField) {
            long& value = parameters.values[parameters.count - 1];
            if (value < 1000000) value = value * 10 + (c - '0');
        }
    }
    return parameters;
}

// A key sent as a letter with an optional modifier: ESC [ 1 ; 5 D, and the older forms
// ESC [ 5 D (xterm without modifyCursorKeys) and ESC O 5 D (old xterm, konsole).
Hit letterWithModifiers(Hit hit, const Parameters& parameters) {
    unsigned modifiers = 0;
    const long modifier = parameters.count >= 2 ? parameters.values[1] : parameters.values[0];
    if (parameters.count > 2 || !modifiersOf(modifier, modifiers)) return Hit{};
    hit.modifiers |= modifiers;
    return hit;
}

// A typing key named by its Unicode code point, as the modified-key forms send it.
Hit typingKeyHit(long codePoint, unsigned modifiers) {
    switch (codePoint) {
        case tabKey:
        case enterKey:
        case escapeKey:
        case backspaceKey: return characterHit(static_cast<std::uint32_t>(codePoint), modifiers);
        case 8: return characterHit(backspaceKey, modifiers);
        default: break;
    }
    if (codePoint < 32 || codePoint >= 0x110000) return Hit{};
    const std::uint8_t code = cp437FromUnicode(static_cast<std::uint32_t>(codePoint));
    return code == 0 ? Hit{} : characterHit(code, modifiers);
}

// The meaning of ESC [ text final, text being the parameter and intermediate bytes.
Hit csiHit(std::string_view text, std::uint8_t final) {
    // Private markers: SGR mouse reports (<), replies to queries (? > =).
    if (!text.empty() && (text[0] == '<' || text[0] == '=' || text[0] == '>' || text[0] == '?')) return Hit{};
    for (const ExactKey& entry : stEditingKeys) {
        if (entry.parameters == text && static_cast<std::uint8_t>(entry.final) == final) return entry.hit;
    }
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x30) return Hit{};  // intermediate bytes: no key
    }
    const Parameters parameters = parseParameters(text);
    const long first = parameters.values[0];
    switch (final) {
        case '~': {
            // xterm's modified typing keys (modifyOtherKeys): ESC [ 27 ; m ; key ~.
            if (first == 27 && parameters.count == 3) {
                unsigned modifiers = 0;
                if (!modifiersOf(parameters.values[1], modifiers)) return Hit{};
                return typingKeyHit(parameters.values[2], modifiers);
            }
            if (parameters.count > 2) return Hit{};
            unsigned modifiers = 0;
            if (parameters.count == 2 && !modifiersOf(parameters.values[1], modifiers)) return Hit{};
            Hit hit = findNumbered(static_cast<int>(first));  // bracketed paste's 200 and 201 are none
            hit.modifiers |= modifiers;
            return hit;
        }
        // rxvt: Shift ($), Ctrl (^) and both (@) with the numbered keys.
        case '$':
        case '^':
        case '@': {
            if (parameters.count != 1) return Hit{};
            Hit hit = findNumbered(static_cast<int>(first));
            hit.modifiers |= final == '$' ? shiftBit : final == '^' ? ctrlBit : ctrlBit | shiftBit;
            return hit;
        }
        // The fixterms / kitty form: ESC [ codepoint ; m u.
        case 'u': {
            unsigned modifiers = 0;
            if (parameters.count > 2) return Hit{};
            if (parameters.count == 2 && !modifiersOf(parameters.values[1], modifiers)) return Hit{};
            return typingKeyHit(first, modifiers);
        }
        default: return letterWithModifiers(findLetter(csiLetterKeys, final), parameters);
    }
}

bool isParameterByte(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool isIntermediateByte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool isFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool isDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

std::uint8_t at(std::string_view bytes, std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); }

// How much of bytes one sequence takes, with what it means in hit; 0 while it is not
// complete. bytes begins with ESC [ or ESC O. With flush (its time ran out), an
// unfinished sequence is taken whole and means nothing, except ESC [ and ESC O alone,
// which are Alt+[ and Alt+O.
std::size_t decodeSequence(std::string_view bytes, bool flush, Hit& hit) {
    hit = Hit{};
    const bool ss3 = at(bytes, 1) == 'O';
    if (bytes.size() == 2) {
        if (!flush) return 0;
        hit = characterHit(ss3 ? 'O' : '[', altBit);
        return 2;
    }
    const auto unfinished = [&]() -> std::size_t { return flush ? bytes.size() : 0; };
    if (!ss3 && at(bytes, 2) == '[') {
        // The Linux console's F1-F5: ESC [ [ letter.
        if (bytes.size() < 4) return unfinished();
        hit = findLetter(linuxConsoleKeys, at(bytes, 3));
        return 4;
    }
    std::size_t index = 2;
    while (index < bytes.size()) {
        const std::uint8_t byte = at(bytes, index);
        if (index > longestSequence) {
            hit.overlong = true;
            return index;
        }
        if (isParameterByte(byte)) {
            ++index;
            continue;
        }
        if (!ss3 && byte == '$' && isDigit(at(bytes, index - 1))) {
            // rxvt ends its shifted keys with $, which is otherwise an intermediate byte.
            hit = csiHit(bytes.substr(2, index - 2), byte);
            return index + 1;
        }
        if (!ss3 && isIntermediateByte(byte)) {
            ++index;
            continue;
        }
        // ESC O takes any printable byte as its final, the keypad's blank included.
        if (isFinalByte(byte) || (ss3 && byte == ' ')) {
            if (ss3) {
                hit = letterWithModifiers(findLetter(ss3Keys, byte), parseParameters(bytes.substr(2, index - 2)));
            } else {
                hit = csiHit(bytes.substr(2, index - 2), byte);
            }
            return index + 1;
        }
        // A byte no sequence holds: this one was cut short. Drop it; the byte is read afresh.
        return index;
    }
    return unfinished();
}

// A UTF-8 character: how many bytes it takes (0 while it is not complete), pushing its
// CP437 character if it has one. A malformed one is dropped up to the byte that breaks it.
std::size_t decodeUtf8(std::string_view bytes, bool flush, std::vector<KeyStroke>& keys) {
    const std::uint8_t lead = at(bytes, 0);
    const Utf8Lead rule = utf8Lead(lead);
    // A stray continuation byte or a byte that never begins one.
    if (rule.length == 0) return 1;
    // The lead's own bits: 5, 4 or 3 of them.
    std::uint32_t codePoint = lead & (0x7Fu >> rule.length);
    for (std::size_t index = 1; index < rule.length; ++index) {
        if (index >= bytes.size()) return flush ? bytes.size() : 0;
        const std::uint8_t byte = at(bytes, index);
        const std::uint8_t low = index == 1 ? rule.secondLow : 0x80;
        const std::uint8_t high = index == 1 ? rule.secondHigh : 0xBF;
        if (byte < low || byte > high) return index;
        codePoint = (codePoint << 6) | (byte & 0x3Fu);
    }
    const std::uint8_t code = cp437FromUnicode(codePoint);
    if (code != 0) keys.push_back(typed(code));
    return rule.length;
}

// Decodes the key at the front of bytes (not empty): how many bytes it took, or 0 when
// they may be the start of a longer key. With flush, never 0.
std::size_t decodeOne(KeyDecoder& decoder, std::string_view bytes, bool flush, std::vector<KeyStroke>& keys) {
    const std::uint8_t first = at(bytes, 0);
    if (first != escapeByte) {
        if (first >= 0x80 && decoder.utf8) return decodeUtf8(bytes, flush, keys);
        const ByteKey key = keyOfByte(decoder, first);
        pushCharacter(key.character, key.modifiers, keys);
        return 1;
    }
    // The Escape key itself: its one byte is all of it.
    const auto escape = [&keys] {
        keys.push_back(typed(escapeKey));
        return std::size_t{1};
    };
    // An Escape that nothing has followed yet: the rest of a key may still come, until
    // silence says there is none.
    const auto escapeUnlessMoreMayCome = [&] { return flush ? escape() : 0; };
    if (bytes.size() == 1) return escapeUnlessMoreMayCome();
    const std::uint8_t second = at(bytes, 1);
    if (second == '[' || second == 'O') {
        Hit hit;
        const std::size_t length = decodeSequence(bytes, flush, hit);
        if (length > 0) pushHit(hit, keys);
        decoder.droppingSequence = hit.overlong;
        return length;
    }
    if (second == escapeByte) {
        // ESC before a sequence is Alt with that key (rxvt, and xterm without modifier
        // forms). ESC ESC otherwise is two Escapes: the Alt+Esc it may also be would be
        // dropped by everything, the Escape not.
        if (bytes.size() == 2) return escapeUnlessMoreMayCome();
        const std::uint8_t third = at(bytes, 2);
        if (third == '[' || third == 'O') {
            Hit hit;
            const std::size_t length = decodeSequence(bytes.substr(1), false, hit);
            if (length == 0 && !flush) return 0;
            decoder.droppingSequence = hit.overlong;
            if (length > 0) {
                hit.modifiers |= altBit;
                pushHit(hit, keys);
                return length + 1;
            }
        }
        return escape();
    }
    // ESC and a typing key: Alt with that key (xterm's metaSendsEscape, rxvt, GNOME
    // Terminal, kitty, tmux, screen and the Linux console all send Alt so). One without an
    // Alt code (a character from 128 up) is Escape, then that key.
    if (second < 0x80) {
        const ByteKey key = keyOfByte(decoder, second);
        if (pushCharacter(key.character, key.modifiers | altBit, keys)) return 2;
    }
    return escape();
}

void decodePending(KeyDecoder& decoder, bool flush, std::vector<KeyStroke>& keys) {
    const std::string_view bytes = decoder.pending;
    std::size_t used = 0;
    while (used < bytes.size()) {
        if (decoder.droppingSequence) {
            const std::uint8_t byte = at(bytes, used);
            if (isParameterByte(byte) || isIntermediateByte(byte)) {
                ++used;
                continue;
            }
            decoder.droppingSequence = false;
            // Its final byte ends it; any other byte was never part of it.
            if (isFinalByte(byte)) ++used;
            continue;
        }
        const std::size_t length = decodeOne(decoder, bytes.substr(used), flush, keys);
        if (length == 0) break;
        used += length;
    }
    decoder.pending.erase(0, used);
}

}  // namespace

void decodeBytes(KeyDecoder& decoder, std::string_view bytes, std::int64_t nowMs, std::vector<KeyStroke>& keys) {
    if (bytes.empty()) return;
    decoder.pending.append(bytes);
    decodePending(decoder, false, keys);
    if (decoderPending(decoder)) decoder.pendingSinceMs = nowMs;
}

void decodeIdle(KeyDecoder& decoder, std::int64_t nowMs, std::vector<KeyStroke>& keys) {
    if (!decoderPending(decoder) || nowMs < decoderDeadlineMs(decoder)) return;
    // Silence ends a sequence being dropped too: what is typed after it is typed.
    decoder.droppingSequence = false;
    decodePending(decoder, true, keys);
}

bool decoderPending(const KeyDecoder& decoder) { return !decoder.pending.empty() || decoder.droppingSequence; }

std::int64_t decoderDeadlineMs(const KeyDecoder& decoder) {
    if (!decoderPending(decoder)) return std::numeric_limits<std::int64_t>::max();
    return decoder.pendingSinceMs + escapeTimeoutMs;
}
