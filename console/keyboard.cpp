#include "console/keyboard.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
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

// Line input takes each key as it comes, so the queue has to hold only what one pass brings
// in for it; the bound keeps a runaway paste from growing it without end.
constexpr std::size_t lineInputCapacity = 4096;

// A burst is input that keeps coming with no pause as long as this between two reads. A
// paste arrives in pieces as fast as the program reads them, far closer together; keys
// typed by hand, held down and repeating included, come further apart.
constexpr std::int64_t burstGapMs = 20;
// The keys typed before a wait are taken in for this long at most, so that an endless
// flood cannot keep the wait from beginning; a paste of megabytes is in well before.
constexpr std::int64_t typedAheadLimitMs = 1000;

constexpr std::int64_t longAgoMs = std::numeric_limits<std::int64_t>::min() / 2;
// When the last read that brought bytes was made, and whether a key of the burst it belongs
// to has been dropped yet; a drop owes the bell until the next bell can be sounded.
std::int64_t lastInputMs = longAgoMs;
bool droppedInBurst = false;
bool bellOwed = false;

void queueKeys(const std::vector<KeyStroke>& keys, std::size_t capacity) {
    for (const KeyStroke& key : keys) {
        // The break works whatever was typed before it, a paste that filled the queue
        // included: a break key may take one place past the capacity, which is enough for
        // the line input to find it.
        const std::size_t room = isBreakKey(key) ? capacity + 1 : capacity;
        if (keyQueue.size() < room) {
            keyQueue.push_back(key);
        } else if (!droppedInBurst) {
            droppedInBurst = true;
            bellOwed = true;
        }
    }
}

// Through the display, like every other bell.
void soundOwedBell() {
    if (!bellOwed) return;
    bellOwed = false;
    ++textScreen.bellsPending;
    presentScreen();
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

void takeIn(std::string_view bytes, std::size_t capacity) {
    const std::int64_t readMs = steadyMs();
    if (readMs - lastInputMs > burstGapMs) droppedInBurst = false;
    lastInputMs = readMs;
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
    if (done < bytes.size()) decodeAt(bytes.substr(done), readMs, keys);
    std::erase_if(arrivals, [&](const Arrival& arrival) { return arrival.unreadEnd <= bytes.size(); });
    for (Arrival& arrival : arrivals) arrival.unreadEnd -= bytes.size();
    queueKeys(keys, capacity);
    ++inputReads;
}

void settlePending(std::int64_t now, std::size_t capacity) {
    if (!decoderPending(decoder)) return;
    std::vector<KeyStroke> keys;
    decodeIdle(decoder, now, keys);
    queueKeys(keys, capacity);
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
TerminalInput waitOnce(bool watchStandardInput, std::size_t capacity) {
    int timeoutMs = -1;
    if (decoderPending(decoder)) {
        const std::int64_t leftMs = decoderDeadlineMs(decoder) - steadyMs();
        timeoutMs = leftMs <= 0 ? 0 : leftMs > INT_MAX ? INT_MAX : static_cast<int>(leftMs);
    }
    std::string bytes;
    const TerminalInput found = awaitTerminalInput(bytes, timeoutMs, true, watchStandardInput);
    switch (found) {
        case TerminalInput::bytes:
            takeIn(bytes, capacity);
            break;
        case TerminalInput::none:
            settlePending(steadyMs(), capacity);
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

// One look at the terminal that waits timeoutMs at most, for keys alone: takes in what came,
// and tells whether anything did.
bool readOnce(int timeoutMs, std::size_t capacity) {
    std::string bytes;
    const TerminalInput found = awaitTerminalInput(bytes, timeoutMs, false);
    if (found == TerminalInput::hungUp) lostTerminalStop();
    if (found != TerminalInput::bytes) return false;
    takeIn(bytes, capacity);
    return true;
}

void pump(std::size_t capacity) {
    if (!terminalIsOpen()) return;
    for (int pass = 0; pass < readsPerPump && readOnce(0, capacity); ++pass) {}
    settlePending(steadyMs(), capacity);
}

// Line input takes a paste whole; what it left queued beyond the roll loop's type-ahead is
// dropped as it would have been had it come now.
void holdToTypeAhead() {
    if (keyQueue.size() <= keyQueueCapacity) return;
    keyQueue.resize(keyQueueCapacity);
    bellOwed = true;
}

// The keys typed before a wait are taken in first, and do not end it: all that has come and,
// when it overflowed the type-ahead, the rest of that paste too, which the terminal hands
// over only as it is read (its own buffer holds a few kilobytes, the emulator the rest). Such
// a burst is read on until it has been quiet for a burst's gap; keys typed by hand fit and
// are taken in one pass, so the wait begins as soon as ever.
void takeInTypedAhead() {
    const std::int64_t startMs = steadyMs();
    for (;;) {
        pump(keyQueueCapacity);
        const std::int64_t now = steadyMs();
        const std::int64_t quietMs = now - lastInputMs;
        if (!droppedInBurst || quietMs >= burstGapMs || now - startMs >= typedAheadLimitMs) return;
        readOnce(static_cast<int>(burstGapMs - quietMs), keyQueueCapacity);
    }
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
    pump(keyQueueCapacity);
    soundOwedBell();
}

void discardTypedAhead() {
    // All of it goes, so nothing is dropped that would ring.
    pump(lineInputCapacity);
    keyQueue.clear();
    bellOwed = false;
}

void waitForKey() {
    if (!terminalIsOpen()) return;
    holdToTypeAhead();
    takeInTypedAhead();
    soundOwedBell();
    const std::uint64_t readsBefore = inputReads;
    for (;;) {
        // The key that ended the wait must be in the queue before we return, so a lone
        // Escape is waited out here rather than left for the next read. A key dropped from
        // the full queue ends it too: it was pressed.
        if (inputReads != readsBefore && !decoderPending(decoder)) return;
        waitOnce(false, keyQueueCapacity);
        soundOwedBell();
    }
}

bool awaitStandardInput() {
    if (!terminalIsOpen()) return true;
    const std::uint64_t readsBefore = inputReads;
    for (;;) {
        // The terminal is looked at first in every wait, so a flood of input cannot hide a
        // key typed there. Its keys wait for the roll loop, so its type-ahead holds them.
        const TerminalInput found = waitOnce(true, keyQueueCapacity);
        soundOwedBell();
        if (found == TerminalInput::standardInput) return true;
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
        pump(lineInputCapacity);
        soundOwedBell();
        if (!keyQueue.empty()) {
            const KeyStroke key = keyQueue.front();
            keyQueue.pop_front();
            return key;
        }
        // Nothing queued and nothing can come: waiting would be for ever.
        if (!terminalIsOpen()) endProgram();
        waitOnce(false, lineInputCapacity);
    }
}

bool keyWaiting() {
    pump(lineInputCapacity);
    soundOwedBell();
    return !keyQueue.empty();
}
