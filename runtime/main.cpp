#include "runtime/frame.hpp"

int main() { return startUp(); }
