// The entry of the browser edition: the program runs as in a terminal; then the page, which
// has no shell to hand the terminal back to, keeps the last screen and offers a new start.
// Each time the program waits for the user, the page learns what for and what the screen
// says, so that it can offer buttons for it and say it in words.
#include <emscripten.h>

#include "console/display.hpp"
#include "program/narration.hpp"
#include "program/state.hpp"
#include "runtime/frame.hpp"
#include "terminal/web/page_hooks.hpp"

EM_JS(void, pageProgramWaits, (const char* awaited, const char* sentence), {
    if (Module.programWaits) Module.programWaits(UTF8ToString(awaited), UTF8ToString(sentence));
});
EM_JS(void, pageProgramEnded, (int status, const char* sentence), {
    Module.programEnded(status, UTF8ToString(sentence));
});

namespace {

NarrationMemory narration;

void tellPageOfWait() {
    const Narration said = narrateWait(textScreen, programState, narration);
    pageProgramWaits(awaitedName(said.awaited), said.sentence.c_str());
}

}  // namespace

int main() {
    setInputWaitHook(tellPageOfWait);
    const int status = startUp();
    pageProgramEnded(status, narrateEnd(textScreen, programState).c_str());
    return status;
}
