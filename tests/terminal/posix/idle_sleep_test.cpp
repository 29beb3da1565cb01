// The POSIX edge's idle time: the passes cost nothing as they are made, and what they owe
// passes in one sleep when it is paid; that sleep lasts through keys typed meanwhile, which
// stay unread, and no longer than a hang-up, a wake-up for a resize or an ending signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "terminal/posix/device.hpp"
#include "terminal/terminal.hpp"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

struct Usage {
    long switches = 0;  // voluntary: each time the thread went to sleep
    double cpuMs = 0;
};

Usage usageNow() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    const auto ms = [](const timeval& time) { return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3; };
    return Usage{usage.ru_nvcsw, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

double msSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

TEST(IdleSleep, ManyPassesAreSleptInOneSleepWhenPaid) {
    constexpr int passes = 100;
    const Usage before = usageNow();
    const auto start = SteadyClock::now();
    for (int pass = 0; pass < passes; ++pass) idleFor(1500us);
    const double passesMs = msSince(start);
    payIdleTime();
    const double paidMs = msSince(start);
    payIdleTime();
    const double againMs = msSince(start);
    const Usage after = usageNow();
    // Each pass that slept on its own would have taken 1.5 ms and a wake-up.
    EXPECT_LT(passesMs, 20);
    EXPECT_GE(paidMs, passes * 1.5);
    EXPECT_LT(paidMs, passes * 1.5 + 100);
    EXPECT_LT(againMs - paidMs, 1) << "nothing was owed any more";
    EXPECT_LE(after.switches - before.switches, 2);
}

// A pseudo-terminal whose slave side stands for the program's terminal, in its key-by-key
// modes, so that a key typed is input at once.
struct PseudoTerminal {
    int master = -1;
    int slave = -1;
};

PseudoTerminal openPseudoTerminal() {
    PseudoTerminal pty;
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    char name[128];
    if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0 ||
        ::ptsname_r(pty.master, name, sizeof name) != 0) {
        return pty;
    }
    pty.slave = ::open(name, O_RDWR | O_NOCTTY);
    termios modes{};
    if (pty.slave >= 0 && ::tcgetattr(pty.slave, &modes) == 0) {
        ::cfmakeraw(&modes);
        ::tcsetattr(pty.slave, TCSANOW, &modes);
    }
    return pty;
}

struct SleepCase {
    const char* name;
    std::chrono::milliseconds owed;
    std::function<void(PseudoTerminal&)> happen;  // 50 ms into the sleep
    std::function<std::string(double sleptMs, double cpuMs)> complaint;  // empty when as it should be
    int endingSignal = 0;  // the signal that ends the process in the sleep, if one does
};

// What a case must show, in a child process of its own: the handlers, the wake-up pipe
// and a lost terminal last for the rest of a process.
int sleepThrough(const SleepCase& row) {
    PseudoTerminal pty = openPseudoTerminal();
    if (pty.slave < 0) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    device.fd = pty.slave;
    openWakeup();
    installSignalHandlers();
    idleFor(row.owed);
    std::thread event([&] {
        std::this_thread::sleep_for(50ms);
        row.happen(pty);
    });
    const Usage before = usageNow();
    const auto start = SteadyClock::now();
    payIdleTime();
    const double sleptMs = msSince(start);
    const Usage after = usageNow();
    event.join();
    const std::string complaint = row.complaint(sleptMs, after.cpuMs - before.cpuMs);
    if (complaint.empty()) return 0;
    std::fprintf(stderr, "%s\n", complaint.c_str());
    return 1;
}

std::string check(bool holds, const std::string& what, double sleptMs) {
    return holds ? "" : what + " (slept " + std::to_string(sleptMs) + " ms)";
}

TEST(IdleSleep, LastsThroughKeysAndNoLongerThanAHangUpAWakeUpOrAnEndingSignal) {
    const std::vector<SleepCase> rows{
        {"keys typed", 400ms, [](PseudoTerminal& pty) { [[maybe_unused]] const ssize_t typed = ::write(pty.master, "abc", 3); },
         [](double sleptMs, double cpuMs) {
             // Less by what an earlier sleep of the process overran, at most.
             if (sleptMs < 380) return check(false, "ended before its time", sleptMs);
             if (cpuMs > 40) return check(false, "kept the processor busy: " + std::to_string(cpuMs) + " ms", sleptMs);
             return check(terminalBytesWaiting() == 3 && !terminalLost(), "did not leave the keys unread", sleptMs);
         }},
        {"the terminal hangs up", 5000ms, [](PseudoTerminal& pty) { ::close(pty.master); },
         [](double sleptMs, double) {
             return check(sleptMs < 1000 && terminalLost(), "outlasted the hang-up, or did not find it", sleptMs);
         }},
        {"a resize", 5000ms, [](PseudoTerminal&) { ::kill(::getpid(), SIGWINCH); },
         [](double sleptMs, double) {
             if (sleptMs >= 1000 || terminalLost()) return check(false, "outlasted the wake-up", sleptMs);
             if (!takeRepaintRequest()) return check(false, "took the repaint request from the display", sleptMs);
             // The repaint is drawn at once, and the tumble goes on from there.
             const auto start = SteadyClock::now();
             payIdleTime();
             return check(msSince(start) < 100, "the rest was still owed after the wake-up", sleptMs);
         }},
        {"SIGTERM", 5000ms, [](PseudoTerminal&) { ::kill(::getpid(), SIGTERM); },
         [](double sleptMs, double) { return check(false, "lived on after SIGTERM", sleptMs); }, SIGTERM},
    };
    for (const SleepCase& row : rows) {
        SCOPED_TRACE(row.name);
        const auto start = SteadyClock::now();
        if (row.endingSignal != 0) {
            EXPECT_EXIT(std::_Exit(sleepThrough(row)), ::testing::KilledBySignal(row.endingSignal), "");
        } else {
            EXPECT_EXIT(std::_Exit(sleepThrough(row)), ::testing::ExitedWithCode(0), "");
        }
        if (row.owed > 1s) {
            EXPECT_LT(msSince(start), 2000);
        }
    }
}

}  // namespace
