#include "console/keyboard.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>
#include <vector>

#include "console/display.hpp"
#include "keys/key_codes.hpp"
#include "keys/key_decoder.hpp"
#include "stops/stops.hpp"
#include "terminal/steady_clock.hpp"
#include "terminal/terminal.hpp"

std::deque<KeyStroke> keyQueue;

namespace {

KeyDecoder decoder;

// Counts the reads that brought bytes, whoever did them (a repaint takes in keys too), so
// that a wait can tell whether input has come since it began.
std::uint64_t inputReads = 0;

// Reads in one pass at most; a flood of input is taken in over later passes, so the
// program goes on drawing meanwhile.
constexpr int readsPerPump = 16;

void queueKeys(const std::vector<KeyStroke>& keys) {
    for (const KeyStroke& key : keys) {
        // The break works whatever was typed before it, a paste that filled the queue
        // included: a break key may take one place past the capacity, which is enough for
        // the line input to find it.
        const std::size_t room = isBreakKey(key) ? keyQueueCapacity + 1 : keyQueueCapacity;
        if (keyQueue.size() < room) keyQueue.push_back(key);
    }
}

bool keyboardPresent() { return terminalIsOpen() && !terminalLost(); }

// When the bytes still unread at the terminal were first seen there: those up to
// unreadEnd had all arrived by seenMs. Oldest first, unreadEnd ascending.
struct Arrival {
    std::size_t unreadEnd;
    std::int64_t seenMs;
};
std::vector<Arrival> arrivals;
// Keys come far fewer than this many times between two reads; past it the newest entry
// grows, which at worst dates a few keys too early.
constexpr std::size_t arrivalCapacity = 64;

// Decodes bytes that came at atMs: a pending Escape whose time ran out before they came is
// decided first, so that it does not join them as an Alt key.
void decodeAt(std::string_view bytes, std::int64_t atMs, std::vector<KeyStroke>& keys) {
    decodeIdle(decoder, atMs, keys);
    decodeBytes(decoder, bytes, atMs, keys);
}

void takeIn(std::string_view bytes) {
    // Asked at every read: both are fixed once the terminal is started, and cheap then.
    decoder.eraseByte = terminalEraseByte();
    decoder.utf8 = terminalUsesUtf8();
    std::vector<KeyStroke> keys;
    std::size_t done = 0;
    for (const Arrival& arrival : arrivals) {
        const std::size_t end = std::min(arrival.unreadEnd, bytes.size());
        if (end > done) decodeAt(bytes.substr(done, end - done), arrival.seenMs, keys);
        done = std::max(done, end);
    }
    // Bytes that came since they were last looked for: now is the best date there is.
    if (done < bytes.size()) decodeAt(bytes.substr(done), steadyMs(), keys);
    std::erase_if(arrivals, [&](const Arrival& arrival) { return arrival.unreadEnd <= bytes.size(); });
    for (Arrival& arrival : arrivals) arrival.unreadEnd -= bytes.size();
    queueKeys(keys);
    ++inputReads;
}

void settlePending(std::int64_t now) {
    if (!decoderPending(decoder)) return;
    std::vector<KeyStroke> keys;
    decodeIdle(decoder, now, keys);
    queueKeys(keys);
}

// Notes when keys arrive at the terminal without taking them in: called after every present,
// since the program reads no keys while it draws. The terminal keeps them in the order typed
// (and for the shell, if the program never reads them), and the decoder later learns how far
// apart they came, so that an Escape typed during a roll and a later key stay two keys.
void noteKeyArrivals() {
    if (!keyboardPresent()) return;
    const std::size_t waiting = terminalBytesWaiting();
    const std::size_t noted = arrivals.empty() ? 0 : arrivals.back().unreadEnd;
    if (waiting < noted) {
        // Someone else read the terminal: the notes no longer match what waits there.
        arrivals.clear();
        return;
    }
    if (waiting == noted) return;
    if (arrivals.size() == arrivalCapacity) {
        arrivals.back().unreadEnd = waiting;
        return;
    }
    arrivals.push_back(Arrival{waiting, steadyMs()});
}

// One wait for the terminal: until bytes come, a pending key's time runs out, a repaint is
// asked for or, with watchStandardInput, standard input has a byte. Never waits without limit
// while something is pending. A terminal found gone ends the program: no key can come any
// more, and no roll may go on without one.
TerminalInput waitOnce(bool watchStandardInput) {
    int timeoutMs = -1;
    if (decoderPending(decoder)) {
        const std::int64_t leftMs = decoderDeadlineMs(decoder) - steadyMs();
        timeoutMs = leftMs <= 0 ? 0 : leftMs > INT_MAX ? INT_MAX : static_cast<int>(leftMs);
    }
    std::string bytes;
    const TerminalInput found = awaitTerminalInput(bytes, timeoutMs, true, watchStandardInput);
    switch (found) {
        case TerminalInput::bytes:
            takeIn(bytes);
            break;
        case TerminalInput::none:
            settlePending(steadyMs());
            break;
        case TerminalInput::wakeup:
            // Resized, or back from a stop: the display repaints, and takes the request.
            presentScreen();
            break;
        case TerminalInput::standardInput:
            break;
        case TerminalInput::hungUp:
            lostTerminalStop();
    }
    return found;
}

}  // namespace

bool isReadKeyCode(std::uint8_t scanCode) {
    const auto within = [scanCode](std::uint8_t first, std::uint8_t last) {
        return scanCode >= first && scanCode <= last;
    };
    using namespace keyCode;
    return within(f1, f10) || within(shiftF1, shiftF10) || within(ctrlF1, ctrlF10) || within(altF1, altF10) ||
           within(f11, altF12) || within(altQ, altP) || within(altA, altL) || within(altZ, altM) ||
           within(alt1, altEquals) || within(home, pageUp) || scanCode == left || scanCode == right ||
           within(end, del) || within(ctrlPrintScreen, ctrlHome) || scanCode == ctrlPageUp ||
           scanCode == shiftTab || scanCode == ctrl2;
}

void startKeyboard() { setPresentHook(noteKeyArrivals); }

void pumpKeyboard() {
    if (!terminalIsOpen()) return;
    for (int pass = 0; pass < readsPerPump; ++pass) {
        std::string bytes;
        const TerminalInput found = awaitTerminalInput(bytes, 0, false);
        if (found == TerminalInput::bytes) {
            takeIn(bytes);
            continue;
        }
        if (found == TerminalInput::hungUp) lostTerminalStop();
        break;
    }
    settlePending(steadyMs());
}

void discardTypedAhead() {
    pumpKeyboard();
    keyQueue.clear();
}

void waitForKey() {
    if (!terminalIsOpen()) return;
    // Keys typed before the wait are queued, but do not end it: all of them, a paste larger
    // than one pass takes in included, as far as a bound keeps a flood from holding us here.
    for (int pass = 0; pass < 64; ++pass) {
        const std::uint64_t readsSoFar = inputReads;
        pumpKeyboard();
        if (inputReads == readsSoFar) break;
    }
    const std::uint64_t readsBefore = inputReads;
    for (;;) {
        // The key that ended the wait must be in the queue before we return, so a lone
        // Escape is waited out here rather than left for the next read.
        if (inputReads != readsBefore && !decoderPending(decoder)) return;
        waitOnce(false);
    }
}

bool awaitStandardInput() {
    if (!terminalIsOpen()) return true;
    const std::uint64_t readsBefore = inputReads;
    for (;;) {
        // The terminal is looked at first in every wait, so a flood of input cannot hide a
        // key typed there.
        if (waitOnce(true) == TerminalInput::standardInput) return true;
        if (inputReads != readsBefore) return false;
    }
}

std::string readKey() {
    if (!inputIsConsole()) {
        // Keys typed at the terminal meanwhile are only queued: the wait after the next roll
        // treats them as typed before it.
        while (!awaitStandardInput()) {}
        std::uint8_t byte = 0;
        switch (readInputByte(byte)) {
            case InputRead::byte:
                break;
            case InputRead::end:
                endProgram();
            case InputRead::failed:
                inputFailedStop(errno);
        }
        return std::string(1, static_cast<char>(byte));
    }
    pumpKeyboard();
    while (!keyQueue.empty()) {
        const KeyStroke key = keyQueue.front();
        keyQueue.pop_front();
        if (key.character != 0) return std::string(1, static_cast<char>(key.character));
        if (isReadKeyCode(key.scanCode)) return std::string{'\0', static_cast<char>(key.scanCode)};
    }
    return {};
}

KeyStroke nextKeyStroke() {
    for (;;) {
        pumpKeyboard();
        if (!keyQueue.empty()) {
            const KeyStroke key = keyQueue.front();
            keyQueue.pop_front();
            return key;
        }
        // Nothing queued and nothing can come: waiting would be for ever.
        if (!terminalIsOpen()) endProgram();
        waitOnce(false);
    }
}

bool keyWaiting() {
    pumpKeyboard();
    return !keyQueue.empty();
}
