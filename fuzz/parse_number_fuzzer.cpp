// Feeds arbitrary lines to parseNumber. Two checks: nothing crashes, throws or trips a
// sanitizer; and a plain decimal literal, which the C library reads the same way, gives the
// same Single as strtod rounded to float.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "numbers/parse.hpp"

namespace {

constexpr std::size_t longestLine = 255;  // the line editor never hands over more
constexpr double singleOverflowBound = 0x1p128 - 0x1p103;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, digits with at most one point, an optional E or e with an optional sign and
// digits; no blank, no suffix, and nothing but zeros after the 18th significant digit.
// (D as the exponent letter is left out: strtod does not read it.)
bool isPlainDecimal(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool point = false;
    bool anyDigit = false;
    int significant = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            anyDigit = true;
            if (significant > 0 || c != '0') ++significant;
            if (significant > 18 && c != '0') return false;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return false;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t exponentStart = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        if (i == exponentStart) return false;
    }
    return i == text.size();
}

[[noreturn]] void mismatch(const std::string& text, const char* what) {
    std::fprintf(stderr, "parseNumber(\"%s\"): %s\n", text.c_str(), what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data),
                           size < longestLine ? size : longestLine);
    const ParsedNumber parsed = parseNumber(line);

    if (isPlainDecimal(line)) {
        // The fuzzer runs in the "C" locale, where strtod reads "." as the point.
        const double expected = std::strtod(line.c_str(), nullptr);
        if (!(std::fabs(expected) < singleOverflowBound)) {
            if (parsed.outcome != ParseOutcome::overflow) mismatch(line, "expected Overflow");
        } else if (parsed.outcome != ParseOutcome::number) {
            mismatch(line, "expected a number");
        } else if (static_cast<double>(parsed.value) != static_cast<float>(expected)) {
            // By value: 0 and -0 are the same number to the program.
            mismatch(line, "value differs from (float)strtod");
        }
    }
    return 0;
}
