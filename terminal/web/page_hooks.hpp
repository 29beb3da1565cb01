#pragma once

// What the page around the browser edition's terminal may learn of the program beyond its
// bytes. The edge knows when the program waits for the user, but not what it waits for nor
// what the screen says: the layers above know that. So the edge calls a hook that the top
// layer sets, and that one tells the page.

// Called each time the program is about to wait for input without a time limit (a line,
// a key after a roll, a key after a report), before the page is asked to wait.
using InputWaitHook = void (*)();
void setInputWaitHook(InputWaitHook hook);
