#include "runtime/command_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "runtime/version.hpp"
#include "terminal/terminal.hpp"

namespace {

std::string usage() {
    const std::string name(programName);
    return "Usage: " + name + " [-h | --help | -V | --version]\n" +
           "Roll one or two dice on a colour text terminal. Run without arguments to\n"
           "play: type the number of dice, then every key rolls and Escape ends.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "  -V, --version  show the version and exit\n"
           "\n"
           "More in the manual: man 6 " +
           name + "\n";
}

// The complaint repeats the argument; a control byte in it is shown as \xNN, so that an
// escape sequence typed or pasted there cannot act on the user's terminal.
std::string shown(std::string_view argument) {
    std::string text;
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace

CommandLineAnswer answerCommandLine(std::span<const char* const> arguments) {
    CommandLineAnswer answer;
    if (arguments.empty()) return answer;
    // The first argument decides, as where --help is acted on as soon as it is met.
    const std::string_view first = arguments.front();
    answer.play = false;
    if (first == "--help" || first == "-h") {
        answer.standardOutput = usage();
    } else if (first == "--version" || first == "-V") {
        answer.standardOutput = std::string(programName) + " " + std::string(programVersion) + "\n";
    } else {
        const std::string name(programName);
        answer.standardError = name + ": unknown argument '" + shown(first) + "' (try '" + name + " --help')\n";
        answer.exitStatus = exitUsageError;
    }
    return answer;
}

int giveAnswer(const CommandLineAnswer& answer) {
    int status = answer.exitStatus;
    // A usage or version line lost to a full disk or a closed file must not end as if the
    // caller had it: a script that asked for it would go on without it. When standard error
    // takes nothing either, the status is all that is left to say it.
    if (!writeStandardOutput(answer.standardOutput)) {
        const std::string reason = std::strerror(errno);
        writeStandardError(std::string(programName) + ": cannot write to standard output: " + reason + "\n");
        status = exitFailure;
    }
    writeStandardError(answer.standardError);
    return status;
}
