#include "numbers/parse.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t significantDigits = 18;
// A magnitude from here on would round beyond the largest Single (2^128 - 2^104): this is
// the half-way point to the next power of two, and ties go to the even, infinite side.
constexpr double singleOverflowBound = 0x1p128 - 0x1p103;
// A decimal exponent past this is out of range for any 18-digit number either way; capping
// keeps long exponent digit strings from overflowing and the text for strtod short.
constexpr std::int64_t exponentCap = 1000;

struct LineReader {
    std::string_view line;
    std::size_t position = 0;

    // The next byte, or -1 at the end of the line.
    [[nodiscard]] int peek() const {
        return position < line.size() ? static_cast<unsigned char>(line[position]) : -1;
    }
    void pass() { ++position; }
    void skipBlanks() {
        // Line editing never puts a tab or a line feed into a line, but a line from
        // elsewhere may hold them, and they are blanks too.
        while (peek() == ' ' || peek() == '\t' || peek() == '\n') pass();
    }
    [[nodiscard]] bool atEnd() const { return position >= line.size(); }
    // Passes a sign, if one stands here: true for a minus.
    bool passSign() {
        const int byte = peek();
        if (byte != '+' && byte != '-') return false;
        pass();
        return byte == '-';
    }
};

int digitValue(int byte, int base) {
    int value = 99;
    if (byte >= '0' && byte <= '9') value = byte - '0';
    else if (byte >= 'A' && byte <= 'F') value = byte - 'A' + 10;
    else if (byte >= 'a' && byte <= 'f') value = byte - 'a' + 10;
    return value < base ? value : -1;
}

// The number as read, before the suffix rules and the store into a Single.
struct ScannedNumber {
    double value = 0.0;
    bool isWholeShape = false;  // may take a "%" or "&" suffix, range permitting
    bool tooManyBits = false;   // a radix number beyond 32 bits
    bool isRadix = false;
    std::uint64_t radixDigits = 0;
    bool radixNegative = false;
};

ScannedNumber scanRadix(LineReader& reader) {
    ScannedNumber scanned;
    scanned.isRadix = true;
    scanned.isWholeShape = true;
    reader.pass();  // "&"
    int base = 8;
    const int letter = reader.peek();
    if (letter == 'H' || letter == 'h') {
        base = 16;
        reader.pass();
    } else if (letter == 'O' || letter == 'o') {
        reader.pass();
    }
    scanned.radixNegative = reader.passSign();
    for (int digit = digitValue(reader.peek(), base); digit >= 0;
         digit = digitValue(reader.peek(), base)) {
        // Leading zeros add no bits, so only the value decides when 32 bits are exceeded.
        if (!scanned.tooManyBits) {
            scanned.radixDigits = scanned.radixDigits * static_cast<unsigned>(base) +
                                  static_cast<unsigned>(digit);
            if (scanned.radixDigits > 0xFFFFFFFFu) scanned.tooManyBits = true;
        }
        reader.pass();
    }
    return scanned;
}

// The value of a radix number, read as a signed 16-bit number when it lies in 0..65535
// (unless a "&" suffix asks for 32 bits), otherwise as a signed 32-bit number.
std::int64_t radixValue(const ScannedNumber& scanned, bool longSuffix) {
    const auto magnitude = static_cast<std::int64_t>(scanned.radixDigits);
    const std::int64_t signedValue = scanned.radixNegative ? -magnitude : magnitude;
    if (!longSuffix && signedValue >= 0 && signedValue <= 0xFFFF) {
        return signedValue >= 0x8000 ? signedValue - 0x10000 : signedValue;
    }
    const auto bits = static_cast<std::uint32_t>(signedValue);  // modulo 2^32
    return bits >= 0x80000000u ? static_cast<std::int64_t>(bits) - 0x100000000 : bits;
}

ScannedNumber scanDecimal(LineReader& reader) {
    ScannedNumber scanned;
    const bool negative = reader.passSign();

    // The value is digits x 10^scale: only the first 18 significant digits are kept, and
    // each later one before the point still shifts them by a place.
    std::string digits;
    std::int64_t scale = 0;
    bool anyDigit = false;
    bool sawPoint = false;
    for (;;) {
        reader.skipBlanks();
        const int byte = reader.peek();
        if (byte >= '0' && byte <= '9') {
            anyDigit = true;
            if (digits.empty() && byte == '0') {
                if (sawPoint) --scale;
            } else if (digits.size() < significantDigits) {
                digits.push_back(static_cast<char>(byte));
                if (sawPoint) --scale;
            } else if (!sawPoint) {
                ++scale;
            }
        } else if (byte == '.' && !sawPoint) {
            sawPoint = true;
        } else {
            break;
        }
        reader.pass();
    }

    bool sawExponentLetter = false;
    std::int64_t exponent = 0;
    const int letter = reader.peek();
    if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
        sawExponentLetter = true;
        reader.pass();
        reader.skipBlanks();
        const bool exponentNegative = reader.passSign();
        for (;;) {
            reader.skipBlanks();
            const int byte = reader.peek();
            if (byte < '0' || byte > '9') break;
            exponent = std::min(exponent * 10 + (byte - '0'), 10 * exponentCap);
            reader.pass();
        }
        if (exponentNegative) exponent = -exponent;
    }

    scanned.isWholeShape = anyDigit && !sawPoint && !sawExponentLetter;
    if (!digits.empty()) {
        // The digits carry no point, so the text is the same in every locale, and strtod
        // rounds it correctly to the nearest double, ties to even.
        const std::int64_t power = std::clamp(scale + exponent, -exponentCap, exponentCap);
        const std::string text = digits + 'e' + std::to_string(power);
        const double magnitude = std::strtod(text.c_str(), nullptr);
        scanned.value = negative ? -magnitude : magnitude;
    }
    return scanned;
}

ParsedNumber refusal(ParseOutcome outcome) { return ParsedNumber{outcome, Single{}}; }

}  // namespace

ParsedNumber parseNumber(std::string_view line) {
    LineReader reader{line};
    reader.skipBlanks();
    ScannedNumber scanned = reader.peek() == '&' ? scanRadix(reader) : scanDecimal(reader);

    // The suffix stands right after the number; the decimal scan has already passed the
    // blanks that may stand before it.
    const int suffix = reader.peek();
    const bool longSuffix = suffix == '&';
    if (scanned.isRadix && !scanned.tooManyBits) {
        scanned.value = static_cast<double>(radixValue(scanned, longSuffix));
    }
    if (suffix == '!' || suffix == '#') {
        reader.pass();
    } else if (suffix == '%' || suffix == '&') {
        reader.pass();
        const double lowest = longSuffix ? -2147483648.0 : -32768.0;
        const double highest = longSuffix ? 2147483647.0 : 32767.0;
        const bool fits = scanned.isWholeShape && !scanned.tooManyBits &&
                          scanned.value >= lowest && scanned.value <= highest;
        if (!fits) return refusal(ParseOutcome::typeMismatch);
        scanned.value += 0.0;  // a whole number has no sign of its own when it is zero
    }

    if (scanned.tooManyBits || !(std::abs(scanned.value) < singleOverflowBound)) {
        return refusal(ParseOutcome::overflow);
    }

    reader.skipBlanks();
    if (!reader.atEnd()) return refusal(ParseOutcome::notANumber);
    return ParsedNumber{ParseOutcome::number, Single{scanned.value}};
}
