/*
 * Defines the one ProgramState the steps share; startUp resets it.
 */
#include "program/state.hpp"

ProgramState programState;
