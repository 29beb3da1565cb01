#include "console/display.hpp"

#include <string>

#include "screen/render.hpp"
#include "screen/size_notice.hpp"
#include "screen/terminal_view.hpp"
#include "stops/stops.hpp"
#include "terminal/terminal.hpp"

TextScreen textScreen;

namespace {

PresentHook presentHook = nullptr;

// What the terminal is known to show, for the renderer to send only the difference.
struct DisplayState {
    TerminalView view{};
    RenderOptions options;
    bool viewMade = false;
};
DisplayState display;

void drawOnTerminal() {
    // Always drained, or the keyboard's wait would wake again at once.
    const bool repaint = takeRepaintRequest();
    if (!display.viewMade) {
        const TerminalSize size = terminalSize();
        display.view = makeTerminalView(size.rows, size.columns);
        display.options.utf8 = terminalUsesUtf8();
        display.options.linuxConsole = terminalIsLinuxConsole();
        display.options.eraseUsesBackground = terminalErasesWithBackground();
        display.viewMade = true;
    } else if (repaint) {
        // Resized, or back from a stop: what the terminal shows is no longer known.
        const TerminalSize size = terminalSize();
        forgetView(display.view, size.rows, size.columns);
    }
    TerminalView& view = display.view;
    // A terminal too small for the grid says why it is cut off; a copy of the model carries
    // the notice, so that the model never does.
    const std::string bytes = terminalTooSmall(view.rows, view.columns)
                                  ? renderScreen(view, withSizeNotice(textScreen, view.rows, view.columns), display.options)
                                  : renderScreen(view, textScreen, display.options);
    // The restore bytes go first, so that a signal arriving while the write is under way
    // finds the ones that undo it. Until the program has drawn, the terminal is as the user
    // left it and needs nothing back.
    if (textScreen.used) setRestoreBytes(restoreSequence(display.view, textScreen, display.options));
    writeTerminal(bytes);
    textScreen.bellsPending -= display.view.bellsSent;
}

}  // namespace

void clearScreen() {
    clearScreen(textScreen);
    presentScreen();
}

void setForeground(int colour, CallSite where) {
    setForeground(textScreen, colour, where);
    presentScreen();
}

void locate(int row, int column, CallSite where) {
    locate(textScreen, row, column, where);
    presentScreen();
}

void printLine(std::string_view text) {
    printLine(textScreen, text);
    presentScreen();
}

void putChar(std::uint8_t code) {
    putChar(textScreen, code);
    presentScreen();
}

void lineEnd() {
    lineEnd(textScreen);
    presentScreen();
}

void presentScreen() {
    if (terminalIsStarted()) {
        // The idle passes since the last present pass first, so that what is drawn is the
        // terminal as it stands after them: resized meanwhile, it is repainted at once.
        payIdleTime();
        drawOnTerminal();
    } else {
        // Nothing to sound the bells on.
        textScreen.bellsPending = 0;
    }
    // Drawing on a terminal that is gone is drawing for nobody: the tumble and the credits
    // end at their next screen operation.
    if (terminalLost()) lostTerminalStop();
    if (presentHook != nullptr) presentHook();
}

void setPresentHook(PresentHook hook) { presentHook = hook; }
