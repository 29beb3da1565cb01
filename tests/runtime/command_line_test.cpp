#include "runtime/command_line.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

CommandLineAnswer answerFor(const std::vector<const char*>& arguments) {
    return answerCommandLine(std::span<const char* const>(arguments.data(), arguments.size()));
}

std::string complaintAbout(const std::string& shown) {
    return "rattletumblekin: unknown argument '" + shown + "' (try 'rattletumblekin --help')\n";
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
    // The first argument decides, whatever follows it.
    const Case cases[] = {
        {{"--help"}, false},    {{"-h"}, false},          {{"-h", "--bogus"}, false},
        {{"--version"}, true},  {{"-V"}, true},           {{"--version", "--help"}, true},
    };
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

TEST(CommandLine, AnyOtherArgumentIsAUsageErrorNamingIt) {
    struct Case {
        std::vector<const char*> arguments;
        std::string shown;  // as the complaint quotes it
    };
    const Case cases[] = {
        {{"2"}, "2"},
        {{"-v"}, "-v"},
        {{"--Version"}, "--Version"},
        {{"--help=all"}, "--help=all"},
        {{"-hV"}, "-hV"},
        {{"--"}, "--"},
        {{""}, ""},
        {{"--bogus", "--help"}, "--bogus"},
        // A control byte would act on the terminal the complaint is shown on.
        {{"\x1b[2J\x7f\n"}, "\\x1B[2J\\x7F\\x0A"},
        {{"d\xc3\xa9"}, "d\xc3\xa9"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE("argument '" + row.shown + "'");
        const CommandLineAnswer answer = answerFor(row.arguments);
        EXPECT_FALSE(answer.play);
        EXPECT_EQ(answer.exitStatus, 2);
        EXPECT_EQ(answer.standardOutput, "");
        EXPECT_EQ(answer.standardError, complaintAbout(row.shown));
    }
}

}  // namespace
