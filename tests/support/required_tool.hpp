#pragma once
// Tests that need a tool from outside the project skip where it is missing, so that the rest
// still runs on a developer's machine. Under CI (CI set and not empty) a missing tool fails
// the test instead: a machine that lacks it would otherwise pass without ever running the
// tests that need it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Skips the running test, or under CI fails it, when `command` is not on PATH; `package` is
// the Debian package that has it. Called from SetUp, either way the test body does not run.
inline void requireCommand(const std::string& command, const std::string& package) {
    if (std::system(("command -v '" + command + "' >/dev/null 2>&1").c_str()) == 0) return;
    const std::string reason = command + " is not installed (Debian package " + package + ")";
    const char* ci = std::getenv("CI");
    if (ci != nullptr && *ci != '\0') FAIL() << reason << ", and under CI no test may skip for that";
    GTEST_SKIP() << reason;
}
