#include "runtime/frame.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>

#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "console/terminal.hpp"
#include "program/program.hpp"
#include "program/state.hpp"
#include "runtime/version.hpp"

FrameState frame;

namespace {

// Long enough to notice the prompt before a key typed in the same instant ends it; the
// program sleeps through it rather than spinning.
constexpr auto exitKeyPause = std::chrono::milliseconds(300);

// Reported when the controlling terminal is there but will not take the key-by-key mode:
// the program could neither read single keys nor promise to give the terminal back.
constexpr std::string_view terminalSetUpFailure = "Cannot set up the terminal";

// Lines on standard error, after the program's name as any program says them: what keeps the
// program from starting, and that the terminal has gone, which itself can show nothing any more.
constexpr std::string_view dumbTerminalRefusal =
    ": cannot run on a dumb terminal (TERM=dumb): it needs a terminal that moves the cursor "
    "and shows colours, such as xterm or the Linux console\n";
constexpr std::string_view lostTerminalNotice = ": the terminal has gone away\n";

void writeErrorLine(std::string_view text) { writeAll(STDERR_FILENO, std::string(programName) + std::string(text)); }

void writeStandardOutput(std::string_view bytes) { writeAll(STDOUT_FILENO, bytes); }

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

void exitKeyWait() {
    writeReportLineEnd();
    writeReport(messageText(messageNumber::hitAnyKey));
    idleFor(exitKeyPause);
    // Keys typed before the prompt could be read must not answer it.
    pumpKeyboard();
    keyQueue.clear();
    waitForKey();
    if (!keyQueue.empty()) keyQueue.pop_front();
    writeReportLineEnd();
}

// What the program leaves on the screen stays, except the function-key line of line
// input, which belongs to the editor and not to the shell.
void closeScreen() {
    if (textScreen.keyLineShown) {
        textScreen.keyLineShown = false;
        eraseKeyLine(textScreen);
    }
    presentScreen();
}

// A lost terminal is not a normal end, though nobody asked for one: whoever started the
// program under nohup must learn that it did not finish, so the status is that of a failure.
int endWithoutTerminal() {
    if (!errorOutputIsConsole()) writeErrorLine(lostTerminalNotice);
    return exitFailure;
}

int startUpFailure(std::string_view text) {
    startReportLine();
    writeReport(text);
    writeReportLineEnd();
    return exitFailure;
}

void echoNo87() {
    const std::string value = no87Echo(environ);
    if (value.empty()) return;
    writeReport(value);
    writeReportLineEnd();
}

// A standard stream closed by whoever started us would otherwise be taken by the next
// file the program opens (the terminal itself, say), which would then be read or written
// as that stream. Closed is read as empty and written as discarded.
void openClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one.
        if (::open("/dev/null", O_RDWR) != fd) return;
    }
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

int endRun(const ProgramStop& stop) {
    int status = exitSuccess;
    switch (stop.kind) {
        case StopKind::normalEnd:
            frame.currentError = 0;
            break;
        case StopKind::breakStop:
            // Typed ahead means still waiting at the terminal, too.
            pumpKeyboard();
            keyQueue.clear();
            frame.currentError = messageNumber::breakMark;
            writeReport(messageText(messageNumber::breakMark));
            // On the terminal the mark follows the typed text, and only the return prompt,
            // if any, ends its row; in a file or a pipe it is a whole text line.
            if (!outputIsConsole()) writeReportLineEnd();
            break;
        case StopKind::fatalError:
            frame.currentError = fullMessageNumber(stop.number);
            startReportLine();
            writeReport(messageText(frame.currentError));
            if (frame.currentError < messageNumber::requiresNewerSystem) writeLocationTail(stop);
            writeReportLineEnd();
            status = exitFailure;
            break;
        case StopKind::lostTerminal:
            return endWithoutTerminal();
    }
    if (frame.currentError != 0 && inputIsConsole() && outputIsConsole()) exitKeyWait();
    closeScreen();
    return status;
}

int startUp() {
    openClosedStandardStreams();
    programState = ProgramState{};
    // Opening the terminal changes nothing on it; it only tells whether the standard
    // streams are that terminal.
    const bool haveTerminal = openTerminal();
    // Refused before anything is written or any mode changed. Without a terminal there is
    // nothing to draw on, so nothing to refuse.
    if (haveTerminal && terminalIsDumb()) {
        writeErrorLine(dumbTerminalRefusal);
        return exitFailure;
    }

    // Declared before the run so that it outlives the end sequence and gives the terminal
    // back last, whichever way the program went out.
    std::optional<TerminalGuard> terminalModes;
    if (haveTerminal) {
        terminalModes.emplace();
        if (!terminalIsStarted()) return startUpFailure(terminalSetUpFailure);
    }
    startKeyboard();
    echoNo87();

    try {
        runProgram();
    } catch (const ProgramStop& stop) {
        try {
            return endRun(stop);
        } catch (const ProgramStop& lost) {
            // The report, the return prompt's wait and the last present meet the terminal
            // too; its loss is the one stop that can come from them.
            return endRun(lost);
        }
    }
}
