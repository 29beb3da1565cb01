// The time of day for test runs: read from RTK_TEST_CLOCK (HH:MM:SS.CC) instead of the
// system clock. Linked into the test executables ahead of the numbers library, this
// definition stands in for the library's own, which then never enters the link.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "numbers/clock.hpp"

namespace {

bool readField(std::string_view text, std::size_t at, int limit, int& field) {
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + 2, field);
    return error == std::errc{} && end == first + 2 && field >= 0 && field <= limit;
}

}  // namespace

LocalTimeOfDay readLocalTimeOfDay() {
    const char* value = std::getenv("RTK_TEST_CLOCK");
    const std::string_view text = value != nullptr ? value : "";
    LocalTimeOfDay time{};
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
    const bool wellFormed = text.size() == 11 && text[2] == ':' && text[5] == ':' && text[8] == '.' &&
                            readField(text, 0, 23, hours) && readField(text, 3, 59, minutes) &&
                            readField(text, 6, 59, seconds) && readField(text, 9, 99, hundredths);
    if (!wellFormed) {
        // A test that forgot its clock must fail loudly, not roll from some default.
        std::fputs("RTK_TEST_CLOCK must be HH:MM:SS.CC\n", stderr);
        std::abort();
    }
    time.hours = hours;
    time.minutes = minutes;
    time.seconds = seconds;
    time.hundredths = hundredths;
    return time;
}
