#pragma once

// The process entry: prepares the terminal and the keyboard, runs the dice program and
// ends the process by whichever way out the program took. Returns the exit status.
int startUp();
