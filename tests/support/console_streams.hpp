#pragma once
// Test support: the tests that drive the keyboard, the line input and the frame without a
// terminal make the standard streams count as the terminal or not, from now on. Defined by
// the POSIX terminal edge, which owns those facts; the program never calls it.
void setConsoleStreamsForTest(bool input, bool output, bool error = false);
