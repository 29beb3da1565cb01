// Random bytes piped into the program with no terminal at all: every run must end, soon,
// by one of its ordinary ways out, and (in the sanitizer build) without a report.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "child_process.hpp"

namespace {

const std::string programPath = RTK_E2E_PROGRAM;

constexpr int streamCount = 1000;
constexpr int maxStreamLength = 300;
constexpr unsigned generatorSeed = 20240611u;
constexpr std::chrono::milliseconds runLimit{10000};

struct Stream {
    std::string bytes;
    std::string clock;
};

// Weighted towards what the program acts on: digits and number syntax, both line ends,
// the break byte, Escape, and bytes above 127; now and then any byte at all.
std::string randomBytes(std::mt19937& generator) {
    std::uniform_int_distribution<int> length(0, maxStreamLength);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> digit('0', '9');
    std::uniform_int_distribution<int> high(128, 255);
    const std::string syntax = ".-+E&H% ";
    std::uniform_int_distribution<std::size_t> syntaxPick(0, syntax.size() - 1);
    std::string bytes;
    const int size = length(generator);
    for (int i = 0; i < size; ++i) {
        const int k = kind(generator);
        int byte = 0;
        if (k < 30) {
            byte = digit(generator);
        } else if (k < 40) {
            byte = '\n';
        } else if (k < 45) {
            byte = '\r';
        } else if (k < 50) {
            byte = 3;
        } else if (k < 55) {
            byte = 27;
        } else if (k < 65) {
            byte = high(generator);
        } else if (k < 75) {
            byte = static_cast<unsigned char>(syntax[syntaxPick(generator)]);
        } else {
            byte = anyByte(generator);
        }
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(byte)));
    }
    return bytes;
}

std::string randomClock(std::mt19937& generator) {
    std::uniform_int_distribution<int> hundredths(0, 8639999);
    const int n = hundredths(generator);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", n / 360000, n / 6000 % 60, n / 100 % 60, n % 100);
    return text;
}

std::string hexOf(const std::string& bytes) {
    std::ostringstream out;
    for (const char c : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        out << pair;
    }
    return out.str();
}

// Empty when the run ended as one of the program's ways out may end it.
std::string outcomeComplaint(const ChildResult& result) {
    if (!result.started) return "did not start";
    if (result.timedOut) return "still running after " + std::to_string(runLimit.count()) + " ms";
    if (!result.exited) return "ended by signal " + std::to_string(result.signal);
    if (result.errors.find("ERROR: AddressSanitizer") != std::string::npos ||
        result.errors.find("runtime error:") != std::string::npos || !result.errors.empty()) {
        return "wrote to standard error: " + result.errors.substr(0, 2000);
    }
    // With standard output not the terminal, a report is a text line ended by "\n".
    static const std::regex endOfInput(
        "Input past end of file in module RTLKN    at address [0-9A-F]{4}:[0-9A-F]{4}\n");
    if (result.status == 0) {
        // The credits, the end of input at a key read, or the break stop.
        if (result.output.empty() || result.output == "*Break*\n") return {};
        return "status 0 with output '" + result.output + "'";
    }
    if (result.status == 1 && std::regex_match(result.output, endOfInput)) return {};
    return "status " + std::to_string(result.status) + " with output '" + result.output + "'";
}

TEST(BadInput, RandomPipedBytesEndCleanlyWithoutATerminal) {
    std::mt19937 generator(generatorSeed);
    std::vector<Stream> streams;
    streams.reserve(streamCount);
    for (int i = 0; i < streamCount; ++i) {
        Stream stream;
        stream.bytes = randomBytes(generator);
        stream.clock = randomClock(generator);
        streams.push_back(std::move(stream));
    }

    std::vector<std::string> baseEnvironment = environmentWithout({"NO87", "TMUX", "TMUX_PANE", "LANG", "LC_ALL",
                                                                   "RTK_TEST_CLOCK", "TERM"});
    baseEnvironment.emplace_back("LANG=C.UTF-8");
    baseEnvironment.emplace_back("LC_ALL=C.UTF-8");
    baseEnvironment.emplace_back("TERM=xterm-256color");

    std::atomic<int> next{0};
    std::atomic<int> quietEnds{0};   // the credits or the end of input at a key read
    std::atomic<int> breakEnds{0};
    std::atomic<int> reportEnds{0};
    std::mutex failuresLock;
    std::vector<std::string> failures;
    auto worker = [&] {
        while (true) {
            const int index = next++;
            if (index >= streamCount) return;
            const Stream& stream = streams[static_cast<std::size_t>(index)];
            ChildRequest request;
            request.argv = {programPath};
            request.env = baseEnvironment;
            request.env->push_back("RTK_TEST_CLOCK=" + stream.clock);
            request.input = stream.bytes;
            request.newSession = true;  // no controlling terminal: nothing may reach a developer's screen
            request.timeLimit = runLimit;
            const ChildResult result = runChild(request);
            const std::string complaint = outcomeComplaint(result);
            if (!complaint.empty()) {
                const std::lock_guard<std::mutex> hold(failuresLock);
                failures.push_back("stream " + std::to_string(index) + " clock " + stream.clock + " bytes " +
                                   hexOf(stream.bytes) + ": " + complaint);
            } else {
                (result.status == 1 ? reportEnds : result.output.empty() ? quietEnds : breakEnds)++;
            }
        }
    };
    const unsigned hardware = std::thread::hardware_concurrency();
    const unsigned workers = hardware == 0 ? 4u : (hardware > 8 ? 8u : hardware);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back(worker);
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(failures.size(), 0u) << failures.size() << " of " << streamCount << " runs went wrong";
    for (std::size_t i = 0; i < failures.size() && i < 10; ++i) ADD_FAILURE() << failures[i];
    // Every way out must actually be reached, or the streams test less than they seem to.
    EXPECT_GT(quietEnds.load(), 0);
    EXPECT_GT(breakEnds.load(), 0);
    EXPECT_GT(reportEnds.load(), 0);
    std::printf("%d runs ended quietly, %d by the break, %d with the end-of-input report\n", quietEnds.load(),
                breakEnds.load(), reportEnds.load());
}

}  // namespace
