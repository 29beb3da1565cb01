#include "runtime/frame.hpp"

int startUp() { return 0; }
