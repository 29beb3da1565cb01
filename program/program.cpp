#include "program/program.hpp"

#include "runtime/stops.hpp"

void runProgram() { endProgram(); }
