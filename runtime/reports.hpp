#pragma once
#include <string>
#include <string_view>

#include "stops/stops.hpp"

// What the frame writes: the reports of the ways out, the return prompt, the start-up
// failures and the echo of NO87, on standard output, and its lines on standard error.

// Frame output on standard output. On the terminal it passes through the screen model at
// its cursor, so that the model and the terminal agree; elsewhere it is plain bytes, a
// line end being "\n".
void writeReport(std::string_view text);
void writeReportLineEnd();

// A line on standard error: the program's name, then text, which begins with ": " and ends
// with the line feed, as any program says what keeps it from going on.
void writeErrorLine(std::string_view text);

// The break mark, after what was typed.
void reportBreak();

// A fatal error's message on a line of its own and, for a run-time error, where it
// happened: "in module", the module's name, "at address" and two words in hexadecimal.
void reportFatalStop(const ProgramStop& stop);

// A failure at start-up, before the program has run, on a line of its own.
void reportStartUpFailure(std::string_view text);

// "Hit any key to return to system", then a pause and a wait for one key that the keys
// typed ahead do not answer.
void returnPrompt();

// The text start-up echoes for the environment given (a null-terminated list of
// "NAME=value" entries): the value of the first entry that begins exactly with "NO87=",
// leading blanks skipped. Empty when there is nothing to echo.
std::string no87Echo(const char* const* environment);

// Echoes that value of the process's environment, as a report line; nothing when empty.
void echoNo87();
