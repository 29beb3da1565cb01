#include "runtime/reports.hpp"

#include <chrono>
#include <cstdint>

#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "runtime/frame.hpp"
#include "runtime/version.hpp"
#include "stops/messages.hpp"
#include "terminal/terminal.hpp"

// The process's environment, as POSIX gives it to a program that declares it.
extern char** environ;

namespace {

// Long enough to notice the prompt before a key typed in the same instant ends it; the
// program sleeps through it rather than spinning.
constexpr auto exitKeyPause = std::chrono::milliseconds(300);

// Only a started terminal is drawn on; before that (a start-up failure) the report goes
// out as plain bytes even to the terminal, which is still in its own modes then.
bool reportsThroughScreen() { return outputIsConsole() && terminalIsStarted(); }

std::string hexWord(std::uint16_t value) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string text(4, '0');
    for (int place = 3; place >= 0; --place) {
        text[static_cast<std::size_t>(place)] = digits[value & 0xF];
        value = static_cast<std::uint16_t>(value >> 4);
    }
    return text;
}

// On the terminal a report starts on the row below the cursor, which may stand after typed
// text. In a file or a pipe each report is a text line of its own: the stream stands at a
// line start already, and the line end after the text is the line's only one.
void startReportLine() {
    if (outputIsConsole()) writeReportLineEnd();
}

void writeLocationTail(const ProgramStop& stop) {
    writeReport(messageText(messageNumber::inPiece));
    writeReport(messageText(messageNumber::modulePiece));
    writeReport(std::string_view(frame.moduleName.data(), frame.moduleName.size()));
    writeReport(messageText(messageNumber::atAddressPiece));
    writeReport(hexWord(stop.locationModule) + ":" + hexWord(stop.locationLine));
}

}  // namespace

void writeReport(std::string_view text) {
    if (!reportsThroughScreen()) {
        writeStandardOutput(text);
        return;
    }
    putText(textScreen, text);
    presentScreen();
}

void writeReportLineEnd() {
    if (!reportsThroughScreen()) {
        writeStandardOutput("\n");
        return;
    }
    lineEnd(textScreen);
    presentScreen();
}

void writeErrorLine(std::string_view text) { writeStandardError(std::string(programName) + std::string(text)); }

void reportBreak() {
    writeReport(messageText(messageNumber::breakMark));
    // On the terminal the mark follows the typed text, and only the return prompt, if any,
    // ends its row; in a file or a pipe it is a whole text line.
    if (!outputIsConsole()) writeReportLineEnd();
}

void reportFatalStop(const ProgramStop& stop) {
    startReportLine();
    writeReport(messageText(frame.currentError));
    if (frame.currentError < messageNumber::requiresNewerSystem) writeLocationTail(stop);
    writeReportLineEnd();
}

void reportStartUpFailure(std::string_view text) {
    startReportLine();
    writeReport(text);
    writeReportLineEnd();
}

void returnPrompt() {
    writeReportLineEnd();
    writeReport(messageText(messageNumber::hitAnyKey));
    idleFor(exitKeyPause);
    // Keys typed before the prompt could be read must not answer it.
    discardTypedAhead();
    waitForKey();
    writeReportLineEnd();
}

std::string no87Echo(const char* const* environment) {
    constexpr std::string_view name = "NO87=";
    if (environment == nullptr) return {};
    for (; *environment != nullptr; ++environment) {
        const std::string_view entry = *environment;
        if (entry.substr(0, name.size()) != name) continue;
        std::string_view value = entry.substr(name.size());
        const std::size_t first = value.find_first_not_of(' ');
        if (first == std::string_view::npos) return {};
        value.remove_prefix(first);
        return std::string(value);
    }
    return {};
}

void echoNo87() {
    const std::string value = no87Echo(environ);
    if (value.empty()) return;
    writeReport(value);
    writeReportLineEnd();
}
