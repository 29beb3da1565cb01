#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>

#include "numbers/parse.hpp"

namespace {

constexpr ParseOutcome number = ParseOutcome::number;
constexpr ParseOutcome typeMismatch = ParseOutcome::typeMismatch;
constexpr ParseOutcome overflow = ParseOutcome::overflow;
constexpr ParseOutcome notANumber = ParseOutcome::notANumber;

struct Row {
    std::string_view line;
    ParseOutcome outcome;
    double value = 0.0;  // for a number
};

const Row rows[] = {
    // Every way of writing 2.
    {"2", number, 2},        {"+2", number, 2},    {"02", number, 2},     {"2.", number, 2},
    {"2.0", number, 2},      {"2E0", number, 2},   {"20E-1", number, 2},  {".2E1", number, 2},
    {"2!", number, 2},       {"2#", number, 2},    {"2%", number, 2},     {"2&", number, 2},
    {"&H2", number, 2},      {"&O2", number, 2},   {"&2", number, 2},     {"2 %", number, 2},
    {"2d0", number, 2},      {"2E", number, 2},    {"2E+", number, 2},
    // Rounding to the nearest Single.
    {"1.99999999", number, 2},
    {"2.0000001", number, 2},
    {"1.9999999", number, 1.99999988079071044921875},
    {"2 E - 1", number, 0.20000000298023224},
    {"3.4028235E38", number, std::numeric_limits<float>::max()},
    {"1E-45", number, 0x1p-149},
    {"1E-46", number, 0},
    {"1E-400", number, 0},
    {"1E-99999999999999999999", number, 0},
    {"0E99999999999999999999", number, 0},
    {"0.000000000000000000000000000001E30", number, 1},
    // Only 18 significant digits count, leading zeros not among them: the 19th digit 7 would
    // lift the value past the half-way point between two doubles; without it the double is
    // a tie between two Singles, which goes to the even one.
    {"1.000000059604644887", number, 1},
    {"000000001.000000059604644887", number, 1},
    {"1.00000005960464489", number, 1.00000011920928955078125},
    {"100000000000000000000000000000000000000", number, 9.999999680285692e+37},
    {"1000000000000000000000000000000000000000", overflow},
    // Blanks inside a decimal number.
    {"1 2", number, 12},
    {"1 . 5", number, 1.5},
    {"- 2", number, -2},
    // No digit at all.
    {"", number, 0},
    {"-", number, 0},
    {".", number, 0},
    {"E5", number, 0},
    {"&", number, 0},
    {"&H", number, 0},
    // Radix forms: 16 bits unless the value needs more, 32 with "&".
    {"&HFFFF", number, -1},
    {"&H10000", number, 65536},
    {"&HFFFF&", number, 65535},
    {"&17", number, 15},
    {"&H1F", number, 31},
    {"&h1f", number, 31},
    {"&H-1", number, -1},
    {"&H8000%", number, -32768},
    {"&HFFFFFFFF", number, -1},
    {"&HFFFFFFFF&", number, -1},
    {"&H7FFFFFFF", number, 2147483648.0},  // 2147483647 as the nearest Single
    {"&H80000000", number, -2147483648.0},
    {"&O37777777777", number, -1},
    {"&H000000001", number, 1},  // leading zeros add no bits
    {"&H100000000", overflow},
    {"&O40000000000", overflow},
    {"&H100000000x", overflow},       // before the end check
    {"&H100000000%", typeMismatch},   // before the overflow
    {"&H100000000&", typeMismatch},
    // Not one number.
    {"two", notANumber},
    {"2x", notANumber},
    {"2,3", notANumber},
    {"1,5", notANumber},
    {"2+", notANumber},
    {"--2", notANumber},
    {"2!!", notANumber},
    {"2&!", notANumber},
    {"2%3", notANumber},
    {"1.2.3", notANumber},
    {"2E1.5", notANumber},
    {"2E1E1", notANumber},
    {"&O8", notANumber},
    {"& H2", notANumber},
    {"&H2 %", notANumber},
    {"&H2 !", notANumber},
    // Type mismatch.
    {"1.5%", typeMismatch},
    {"2E0%", typeMismatch},
    {"2.%", typeMismatch},
    {"40000%", typeMismatch},
    {"32767%", number, 32767},
    {"-32768%", number, -32768},
    {"-32769%", typeMismatch},
    {"3000000000&", typeMismatch},
    {"-2147483648&", number, -2147483648.0},
    {"&H10000%", typeMismatch},
    {"%", typeMismatch},
    {"1E39%", typeMismatch},  // before the overflow
    {"1.5%x", typeMismatch},  // before the end check
    // Overflow.
    {"1E39", overflow},
    {"-1E39", overflow},
    {"3.4028236E38", overflow},
    {"1D39", overflow},
    {"1E400", overflow},
    {"1E99999999999999999999", overflow},
    {"1E39x", overflow},  // before the end check
};

TEST(ParseNumber, Lines) {
    for (const Row& row : rows) {
        // Blanks before and after a line never change what it is.
        const std::string variants[] = {std::string(row.line), "  " + std::string(row.line) + " ",
                                        "\t" + std::string(row.line) + "\n"};
        for (const std::string& line : variants) {
            SCOPED_TRACE("line \"" + line + "\"");
            const ParsedNumber parsed = parseNumber(line);
            EXPECT_EQ(parsed.outcome, row.outcome);
            if (row.outcome == number) {
                EXPECT_EQ(static_cast<double>(parsed.value), row.value);
            }
        }
    }
}

}  // namespace
