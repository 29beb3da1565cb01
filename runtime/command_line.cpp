#include "runtime/command_line.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/version.hpp"
#include "screen/glyphs.hpp"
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

// The length of the well-formed UTF-8 sequence at the start of text (no overlong form, no
// surrogate, nothing past U+10FFFF), or 0 when none starts there.
std::size_t utf8SequenceLength(std::string_view text) {
    const auto at = [&](std::size_t index) { return static_cast<std::uint8_t>(text[index]); };
    const Utf8Lead rule = utf8Lead(at(0));
    if (rule.length == 0 || text.size() < rule.length) return 0;
    if (at(1) < rule.secondLow || at(1) > rule.secondHigh) return 0;
    for (std::size_t index = 2; index < rule.length; ++index) {
        if (at(index) < 0x80 || at(index) > 0xBF) return 0;
    }
    return rule.length;
}

void appendEscaped(std::string& text, unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    text += escaped;
}

// The complaint repeats the argument; a control byte in it is shown as \xNN, so that an
// escape sequence typed or pasted there cannot act on the user's terminal. That holds for
// the 8-bit controls 0x80-0x9F too (0x9B is a whole CSI), whether they stand alone or, as
// U+0080-U+009F, in UTF-8, which terminals that take UTF-8 obey as well; every other
// character of a UTF-8 argument is shown as it is, and so are the other bytes from 0xA0 up,
// the letters of a Latin-1 one.
std::string shown(std::string_view argument) {
    std::string text;
    while (!argument.empty()) {
        const auto byte = static_cast<unsigned char>(argument.front());
        const std::size_t sequence = byte < 0x80 ? 1 : utf8SequenceLength(argument);
        const std::size_t length = sequence > 1 ? sequence : 1;
        // U+0080-U+009F are the bytes C2 80 to C2 9F.
        const bool control = sequence > 1 ? byte == 0xC2 && static_cast<unsigned char>(argument[1]) <= 0x9F
                                          : byte < 0x20 || (byte >= 0x7F && byte <= 0x9F);
        for (const char c : argument.substr(0, length)) {
            if (control) {
                appendEscaped(text, static_cast<unsigned char>(c));
            } else {
                text += c;
            }
        }
        argument.remove_prefix(length);
    }
    return text;
}

bool isHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }
bool isVersion(std::string_view argument) { return argument == "--version" || argument == "-V"; }

}  // namespace

CommandLineAnswer answerCommandLine(std::span<const char* const> arguments) {
    CommandLineAnswer answer;
    if (arguments.empty()) return answer;
    answer.play = false;
    // An option answers only alone: whatever stands beside it, before or after, was meant
    // for something, and the caller learns that it was not taken.
    if (arguments.size() == 1 && isHelp(arguments.front())) {
        answer.standardOutput = usage();
        return answer;
    }
    if (arguments.size() == 1 && isVersion(arguments.front())) {
        answer.standardOutput = std::string(programName) + " " + std::string(programVersion) + "\n";
        return answer;
    }
    // The complaint names the first argument that is no option of ours; when every one is,
    // the first one too many.
    const auto unknown = std::find_if(arguments.begin(), arguments.end(), [](const char* argument) {
        return !isHelp(argument) && !isVersion(argument);
    });
    const std::string name(programName);
    const std::string complaint = unknown != arguments.end() ? "unknown argument '" + shown(*unknown) + "'"
                                                               : "extra argument '" + shown(arguments[1]) + "'";
    answer.standardError = name + ": " + complaint + " (try '" + name + " --help')\n";
    answer.exitStatus = exitUsageError;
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
