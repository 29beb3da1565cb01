// The entry of the browser edition: the program runs as in a terminal; then the page, which
// has no shell to hand the terminal back to, keeps the last screen and offers a new start.
#include <emscripten.h>

#include "runtime/frame.hpp"

EM_JS(void, pageProgramEnded, (int status), { Module.programEnded(status); });

int main() {
    const int status = startUp();
    pageProgramEnded(status);
    return status;
}
