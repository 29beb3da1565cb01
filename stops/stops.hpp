#pragma once
#include <cstdint>

#include "stops/messages.hpp"

// The ways out of the running program. Each of them leaves the program for the frame
// (startUp), which alone catches a ProgramStop, writes what belongs to that way out,
// restores what start-up changed and ends the process. Nothing else may catch it.
// lostTerminal: the terminal hung up, or a read or a write on it failed, so nothing can be
// shown or typed any more. (Where the hang-up signal is not ignored, it ends the process
// first.) inputFailed: a read of a standard input that is not the terminal failed, which is
// not its end: the input is neither read whole nor known to have ended.
enum class StopKind { normalEnd, breakStop, fatalError, lostTerminal, inputFailed };

struct ProgramStop {
    StopKind kind;
    MessageNumber number;  // the error number for a fatal error; 0 otherwise
    // Where the failing operation was called, for the report's location tail.
    std::uint16_t locationModule;
    std::uint16_t locationLine;
    int systemError = 0;  // for inputFailed: the errno of the read
};

// Where an operation was called from. Built on the compiler builtins rather than
// std::source_location, which clang 14 cannot compile against this libstdc++.
struct CallSite {
    const char* file;
    unsigned line;
    static constexpr CallSite here(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
        return CallSite{file, line};
    }
};

[[noreturn]] void endProgram();
[[noreturn]] void breakStop();
[[noreturn]] void lostTerminalStop();
[[noreturn]] void inputFailedStop(int systemError);
[[noreturn]] void reportFatalError(MessageNumber number,
                                   CallSite where = CallSite::here());
