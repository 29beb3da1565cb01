#include "runtime/command_line.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

CommandLineAnswer answerFor(const std::vector<const char*>& arguments) {
    return answerCommandLine(std::span<const char* const>(arguments.data(), arguments.size()));
}

std::string complaintAbout(const std::string& shown, const std::string& what = "unknown") {
    return "rattletumblekin: " + what + " argument '" + shown + "' (try 'rattletumblekin --help')\n";
}

TEST(CommandLine, NoArgumentsPlaysTheGame) {
    const CommandLineAnswer answer = answerFor({});
    EXPECT_TRUE(answer.play);
    EXPECT_EQ(answer.standardOutput, "");
    EXPECT_EQ(answer.standardError, "");
    EXPECT_EQ(answer.exitStatus, 0);
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
    const std::regex versionLine("rattletumblekin [0-9]+\\.[0-9]+\\.[0-9]+\n");
    struct Case {
        std::vector<const char*> arguments;
        bool version;  // else the usage
    };
    const Case cases[] = {{{"--help"}, false}, {{"-h"}, false}, {{"--version"}, true}, {{"-V"}, true}};
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string("first argument ") + row.arguments.front());
        const CommandLineAnswer answer = answerFor(row.arguments);
        EXPECT_FALSE(answer.play);
        EXPECT_EQ(answer.exitStatus, 0);
        EXPECT_EQ(answer.standardError, "");
        if (row.version) {
            EXPECT_TRUE(std::regex_match(answer.standardOutput, versionLine)) << answer.standardOutput;
        } else {
            EXPECT_TRUE(answer.standardOutput.starts_with("Usage: rattletumblekin ")) << answer.standardOutput;
            EXPECT_NE(answer.standardOutput.find("  -h, --help "), std::string::npos);
            EXPECT_NE(answer.standardOutput.find("  -V, --version "), std::string::npos);
            EXPECT_TRUE(answer.standardOutput.ends_with("\n"));
        }
    }
}

TEST(CommandLine, AnyOtherCommandLineIsAUsageErrorNamingTheArgument) {
    struct Case {
        std::vector<const char*> arguments;
        std::string shown;  // as the complaint quotes it
        std::string what = "unknown";
    };
    const Case cases[] = {
        {{"2"}, "2"},
        {{"-v"}, "-v"},
        {{"--Version"}, "--Version"},
        {{"--help=all"}, "--help=all"},
        {{"-hV"}, "-hV"},
        {{"--"}, "--"},
        {{""}, ""},
        // An option answers only alone, wherever the rest stands.
        {{"--bogus", "--help"}, "--bogus"},
        {{"--help", "x"}, "x"},
        {{"--version", "extra"}, "extra"},
        {{"-h", "-V", "x"}, "x"},
        {{"--version", "--help"}, "--help", "extra"},
        {{"-h", "-h"}, "-h", "extra"},
        // A control byte would act on the terminal the complaint is shown on: C0, DEL, and
        // C1 alone (0x9B is CSI) or as a UTF-8 character, but not a byte of other UTF-8.
        {{"\x1b[2J\x7f\n"}, "\\x1B[2J\\x7F\\x0A"},
        {{"\x9b" "31m\x80\x9f"}, "\\x9B31m\\x80\\x9F"},
        {{"\xc2\x9b" "31m"}, "\\xC2\\x9B31m"},
        {{"d\xc3\xa9 \xe2\x80\x9c\xf0\x9f\x8e\xb2"}, "d\xc3\xa9 \xe2\x80\x9c\xf0\x9f\x8e\xb2"},
        // Not UTF-8: a cut-off, overlong or surrogate sequence is no character, so its C1
        // bytes are escaped alone; its other bytes stand, like the Latin-1 letters from 0xA0 up.
        {{"\xe2\x80"}, "\xe2\\x80"},
        {{"\xc1\x9b"}, "\xc1\\x9B"},
        {{"\xed\xa0\x80"}, "\xed\xa0\\x80"},
        {{"d\xe9"}, "d\xe9"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE("complaint about '" + row.shown + "'");
        const CommandLineAnswer answer = answerFor(row.arguments);
        EXPECT_FALSE(answer.play);
        EXPECT_EQ(answer.exitStatus, 2);
        EXPECT_EQ(answer.standardOutput, "");
        EXPECT_EQ(answer.standardError, complaintAbout(row.shown, row.what));
    }
}

}  // namespace
