#pragma once
#include <span>
#include <string>

#include "runtime/frame.hpp"

// The command line. The game takes no arguments of its own: it answers the two that every
// command-line program answers, each given alone, and refuses any other command line, all
// before the terminal is touched.
struct CommandLineAnswer {
    bool play = true;            // no arguments: run the game
    std::string standardOutput;  // the usage or the version line
    std::string standardError;   // the line about an argument the program does not take
    int exitStatus = exitSuccess;
};

// `arguments` are those after the program's name.
CommandLineAnswer answerCommandLine(std::span<const char* const> arguments);

// Writes the answer to the standard streams and returns the exit status to end with. An
// answer that standard output did not take whole is a failure, said on standard error.
int giveAnswer(const CommandLineAnswer& answer);
