#include <cstddef>
#include <span>

#include "runtime/command_line.hpp"
#include "runtime/frame.hpp"

int main(int argc, char** argv) {
    // argc is 0 when the program was started with no name at all.
    const std::span<const char* const> arguments(argc > 0 ? argv + 1 : argv,
                                                 static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    const CommandLineAnswer answer = answerCommandLine(arguments);
    if (answer.play) return startUp();
    return giveAnswer(answer);
}
