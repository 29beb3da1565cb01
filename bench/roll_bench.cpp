// What the real program costs per roll on a terminal: it runs on a pseudo-terminal of its own
// (80 x 25, TERM=xterm-256color, the clock fixed at 09:15:30.25), rolls one die again and
// again, a key each time it waits for one, and then ends through the credits. For each
// program given (an older build beside the current one, say) it prints
// - wake-ups per roll: the voluntary context switches of /proc/PID/status, from the key to
//   the program's next wait for a key,
// - processor time per roll: utime + stime of /proc/PID/stat over the same stretch, which
//   count in clock ticks (10 ms), and the nanoseconds on the processor of /proc/PID/schedstat,
// - the tumble: from the key to the last corner of the face, median and range,
// - the credits: from their first line to the terminal's restore,
// - the bars drawn per roll and a checksum of every byte written, so that builds that must
//   draw alike can be seen to.
// Programs given together run in turns, round after round, so that they meet the same load.
// A figure to read, not a test: nothing here passes or fails.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.hpp"
#include "own_terminal.hpp"
#include "tmux_session.hpp"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

const std::string barBlocks = [] {
    std::string blocks;
    for (int k = 0; k < 14; ++k) blocks += "\xE2\x96\x84";  // the bar's 14 lower half blocks
    return blocks;
}();
constexpr std::string_view faceLastCorner = "\xE2\x94\x98";  // the bottom right of a face
constexpr std::string_view creditsLine = "Brought to you by";
constexpr std::string_view cursorShown = "\x1b[?25h";  // the restore's last sequence

struct Counters {
    long wakeups = 0;
    double cpuMs = 0;
    double runMs = 0;  // schedstat
};

// Both counters of a process, read while it sits in a wait.
bool readCounters(int pid, Counters& counters) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc + "/status");
    bool found = false;
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        if (name == "voluntary_ctxt_switches:") found = static_cast<bool>(fields >> counters.wakeups);
    }
    const std::optional<long> ticks = cpuTicks(pid);
    if (!found || !ticks) return false;
    counters.cpuMs = static_cast<double>(*ticks) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::ifstream schedstat(proc + "/schedstat");
    unsigned long long runNs = 0;
    if (!(schedstat >> runNs)) return false;
    counters.runMs = static_cast<double>(runNs) / 1e6;
    return true;
}

std::size_t countOf(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

struct Figures {
    std::string program;
    std::vector<double> tumbleMs{};
    std::vector<double> creditsMs{};
    long wakeups = 0;
    double cpuMs = 0;
    double runMs = 0;
    std::size_t bars = 0;
    int rolls = 0;
    std::vector<std::uint64_t> checksums{};
};

// One run of the program: `rolls` rolls, then Escape and the credits. False, with a reason,
// when the program did not do as a roll does.
bool runOnce(Figures& figures, int rolls, std::string& failure) {
    OwnTerminalOptions options;
    options.argv = {figures.program};
    options.env = ownTerminalEnvironment();
    OwnTerminal run;
    if (!startOnOwnTerminal(run, options, failure)) return false;
    const auto fail = [&](const std::string& why) {
        failure = why;
        stopOwnTerminal(run);
        return false;
    };
    std::size_t seen = waitForOutput(run, "Enter number of dice", 0);
    if (seen == std::string::npos || !waitUntilWaitingForInput(run.programPid, 10s)) return fail("no prompt");
    for (int roll = 0; roll < rolls; ++roll) {
        Counters before;
        if (!readCounters(run.programPid, before)) return fail("no /proc figures");
        const std::size_t from = run.output.size();
        const auto keyAt = SteadyClock::now();
        typeAt(run, roll == 0 ? "1\r" : "x");
        seen = waitForOutput(run, faceLastCorner, from);
        if (seen == std::string::npos) return fail("roll " + std::to_string(roll + 1) + " never showed its face");
        figures.tumbleMs.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - keyAt).count());
        if (!waitUntilWaitingForInput(run.programPid, 10s)) return fail("no wait after roll " + std::to_string(roll + 1));
        // The rest of the face, written before the wait began.
        drainOutput(run, 20ms);
        Counters after;
        if (!readCounters(run.programPid, after)) return fail("no /proc figures");
        figures.wakeups += after.wakeups - before.wakeups;
        figures.cpuMs += after.cpuMs - before.cpuMs;
        figures.runMs += after.runMs - before.runMs;
        figures.bars += countOf(std::string_view(run.output).substr(from), barBlocks);
        ++figures.rolls;
    }
    const std::size_t beforeCredits = run.output.size();
    typeAt(run, "\x1b");
    seen = waitForOutput(run, creditsLine, beforeCredits);
    if (seen == std::string::npos) return fail("no credits");
    const auto creditsAt = SteadyClock::now();
    if (waitForOutput(run, cursorShown, seen) == std::string::npos) return fail("the credits never ended");
    figures.creditsMs.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - creditsAt).count());
    const std::optional<ProgramEnd> end = waitForProgramEnd(run, 5s);
    drainOutput(run, 50ms);
    figures.checksums.push_back(fnv1a(run.output));
    stopOwnTerminal(run);
    if (!end || !end->exited || end->status != 0) return fail("the program did not end normally");
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void printFigures(const Figures& figures) {
    const double rolls = std::max(figures.rolls, 1);
    const auto [shortest, longest] = std::minmax_element(figures.tumbleMs.begin(), figures.tumbleMs.end());
    std::printf("%s\n", figures.program.c_str());
    std::printf("  %d rolls, %.1f bars per roll\n", figures.rolls, static_cast<double>(figures.bars) / rolls);
    std::printf("  wake-ups per roll   %8.1f\n", static_cast<double>(figures.wakeups) / rolls);
    std::printf("  CPU per roll        %8.2f ms (schedstat %.2f ms)\n", figures.cpuMs / rolls, figures.runMs / rolls);
    std::printf("  tumble              %8.0f ms median (%.0f-%.0f)\n", median(figures.tumbleMs), *shortest, *longest);
    std::printf("  credits             %8.0f ms median of %zu\n", median(figures.creditsMs), figures.creditsMs.size());
    std::printf("  output checksum     ");
    for (const std::uint64_t checksum : figures.checksums) std::printf(" %016llx", static_cast<unsigned long long>(checksum));
    std::printf("\n");
}

int usage(const char* name) {
    std::fprintf(stderr,
                 "usage: %s [--rolls N] [--rounds N] [PROGRAM...]\n"
                 "  Runs each PROGRAM (default %s) on a pseudo-terminal of its own, N rolls\n"
                 "  a round (default 20), the programs in turns for N rounds (default 1).\n",
                 name, RTK_BENCH_PROGRAM);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rolls = 20;
    int rounds = 1;
    std::vector<Figures> programs;
    for (int k = 1; k < argc; ++k) {
        const std::string_view argument = argv[k];
        if ((argument == "--rolls" || argument == "--rounds") && k + 1 < argc) {
            const int count = std::atoi(argv[++k]);
            if (count < 1) return usage(argv[0]);
            (argument == "--rolls" ? rolls : rounds) = count;
        } else if (argument.starts_with("-")) {
            return usage(argv[0]);
        } else {
            programs.push_back(Figures{.program = std::string(argument)});
        }
    }
    if (programs.empty()) programs.push_back(Figures{.program = RTK_BENCH_PROGRAM});
    for (int round = 0; round < rounds; ++round) {
        for (Figures& figures : programs) {
            std::string failure;
            if (!runOnce(figures, rolls, failure)) {
                std::fprintf(stderr, "roll_bench: %s: %s\n", figures.program.c_str(), failure.c_str());
                return 1;
            }
        }
    }
    for (const Figures& figures : programs) printFigures(figures);
    return 0;
}
