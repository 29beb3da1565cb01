#include "stops/stops.hpp"

#include <string_view>

namespace {

// A stable 16-bit name for a source file, so that a report names the same place in every build.
std::uint16_t moduleId(std::string_view path) {
    const auto slash = path.find_last_of('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    std::uint32_t hash = 2166136261u;
    for (const char c : path) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

}  // namespace

void endProgram() { throw ProgramStop{StopKind::normalEnd, 0, 0, 0}; }

void breakStop() { throw ProgramStop{StopKind::breakStop, messageNumber::breakMark, 0, 0}; }

void lostTerminalStop() { throw ProgramStop{StopKind::lostTerminal, 0, 0, 0}; }

void inputFailedStop(int systemError) { throw ProgramStop{StopKind::inputFailed, 0, 0, 0, systemError}; }

void reportFatalError(MessageNumber number, CallSite where) {
    throw ProgramStop{StopKind::fatalError, number, moduleId(where.file),
                      static_cast<std::uint16_t>(where.line)};
}
