#pragma once

// The dice program from its first statement until Escape; never returns.
[[noreturn]] void runProgram();
