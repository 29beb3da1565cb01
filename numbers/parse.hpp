#pragma once
#include <cstdint>
#include <string_view>

#include "numbers/single.hpp"

// What a typed line turns out to be. The refusals are answers, not run-time errors: the
// line input shows them and asks again.
enum class ParseOutcome : std::uint8_t {
    number,        // `value` holds it
    typeMismatch,  // a "%" or "&" suffix on a number that is not such a whole number
    overflow,      // beyond the largest Single, or a radix number of more than 32 bits
    notANumber,    // the line is not one number
};

struct ParsedNumber {
    ParseOutcome outcome = ParseOutcome::number;
    Single value;  // 0 for a refusal
};

// Reads one number: decimal (digits, one point, an exponent after E, e, D or d, blanks
// anywhere inside) or radix (&H hexadecimal, &O or & octal, no blanks), an optional
// suffix ! # % &, and blanks around it. "Type mismatch" is decided before "Overflow", and
// both before the check that nothing else follows.
ParsedNumber parseNumber(std::string_view line);
