#include "runtime/frame.hpp"

#include <cstring>
#include <optional>
#include <string>

#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "program/program.hpp"
#include "program/state.hpp"
#include "runtime/reports.hpp"
#include "terminal/terminal.hpp"

FrameState frame;

namespace {

// Reported when the controlling terminal is there but will not take the key-by-key mode:
// the program could neither read single keys nor promise to give the terminal back.
constexpr std::string_view terminalSetUpFailure = "Cannot set up the terminal";

// Lines on standard error: what keeps the program from starting, and that the terminal has
// gone, which itself can show nothing any more.
constexpr std::string_view dumbTerminalRefusal =
    ": cannot run on a dumb terminal (TERM=dumb): it needs a terminal that moves the cursor "
    "and shows colours, such as xterm or the Linux console\n";
constexpr std::string_view lostTerminalNotice = ": the terminal has gone away\n";
constexpr std::string_view unreadableInputNotice = ": cannot read standard input: ";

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

// A standard input that cannot be read was neither read whole nor found to end, so the run
// did not finish; the system's reason says why. On the terminal the line stands below the
// grid's cursor, written once the terminal has its own modes back, as the shell's prompt
// that follows it will be.
int endWithUnreadableInput(int systemError) {
    if (errorOutputIsConsole()) lineEnd(textScreen);
    closeScreen();
    restoreTerminal();
    writeErrorLine(std::string(unreadableInputNotice) + std::strerror(systemError) + "\n");
    return exitFailure;
}

int startUpFailure(std::string_view text) {
    reportStartUpFailure(text);
    return exitFailure;
}

}  // namespace

int endRun(const ProgramStop& stop) {
    int status = exitSuccess;
    switch (stop.kind) {
        case StopKind::normalEnd:
            frame.currentError = 0;
            break;
        case StopKind::breakStop:
            // Typed ahead means still waiting at the terminal, too.
            discardTypedAhead();
            frame.currentError = messageNumber::breakMark;
            reportBreak();
            break;
        case StopKind::fatalError:
            frame.currentError = fullMessageNumber(stop.number);
            reportFatalStop(stop);
            status = exitFailure;
            break;
        case StopKind::lostTerminal:
            return endWithoutTerminal();
        case StopKind::inputFailed:
            return endWithUnreadableInput(stop.systemError);
    }
    if (frame.currentError != 0 && inputIsConsole() && outputIsConsole()) returnPrompt();
    closeScreen();
    return status;
}

int startUp() {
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
