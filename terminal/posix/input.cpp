// The keyboard's side of the POSIX terminal: waiting for and reading the bytes its keys
// send, and reading a standard input that is not the terminal.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "terminal/posix/device.hpp"
#include "terminal/steady_clock.hpp"
#include "terminal/terminal.hpp"

namespace {

// What a key press sends is a few bytes; a paste is read on in later passes.
constexpr std::size_t readChunk = 512;

}  // namespace

TerminalInput awaitTerminalInput(std::string& bytes, int timeoutMs, bool watchWakeup, bool watchStandardInput) {
    // Before a look that does not wait too: it finds the keys typed during the passes before
    // it, as it did when each pass slept on its own (the pause before the return prompt is
    // there to throw them away).
    payIdleTime();
    const int fd = terminalFd();
    if (fd < 0 || terminalLost()) return TerminalInput::hungUp;
    int wakeFd = watchWakeup ? wakeupFd() : -1;
    const int inputFd = watchStandardInput ? STDIN_FILENO : -1;
    const std::int64_t deadlineMs = timeoutMs > 0 ? steadyMs() + timeoutMs : 0;
    for (;;) {
        // Also after every interruption: a continue may have left us in the background.
        awaitForeground();
        int waitMs = timeoutMs;
        if (timeoutMs > 0) {
            const std::int64_t leftMs = deadlineMs - steadyMs();
            waitMs = leftMs > 0 ? static_cast<int>(leftMs) : 0;
        }
        // A negative fd is skipped by poll, so the pipe and standard input need no case of
        // their own.
        std::array<pollfd, 3> watched{pollfd{fd, POLLIN, 0}, pollfd{wakeFd, POLLIN, 0}, pollfd{inputFd, POLLIN, 0}};
        const int ready = ::poll(watched.data(), watched.size(), waitMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            noteTerminalLost();
            return TerminalInput::hungUp;
        }
        if (ready == 0) return TerminalInput::none;
        if ((watched[0].revents & POLLNVAL) != 0) {
            noteTerminalLost();
            return TerminalInput::hungUp;
        }
        if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            std::array<char, readChunk> chunk{};
            const ssize_t got = ::read(fd, chunk.data(), chunk.size());
            if (got > 0) {
                bytes.append(chunk.data(), static_cast<std::size_t>(got));
                return TerminalInput::bytes;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            // A read from the background is refused with EIO where SIGTTIN is ignored: the
            // terminal is well, only not ours until we are given the foreground again.
            if (got < 0 && errno == EIO && inBackground()) continue;
            // With VMIN 1 a read gives 0 only at hang-up; EIO says the same.
            noteTerminalLost();
            return TerminalInput::hungUp;
        }
        if ((watched[1].revents & POLLIN) != 0) return TerminalInput::wakeup;
        // Its end and its errors too: the read that follows tells them.
        if (watched[2].revents != 0) return TerminalInput::standardInput;
        // Only an error on the pipe: wait for the terminal alone, or it would wake every pass.
        wakeFd = -1;
    }
}

std::size_t terminalBytesWaiting() {
    const int fd = terminalFd();
    int waiting = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
    return static_cast<std::size_t>(waiting);
}

InputRead readInputByte(std::uint8_t& byte) {
    // One byte per read, so that what the program does not read stays in the stream for
    // whatever reads it next.
    for (;;) {
        unsigned char got = 0;
        const ssize_t count = ::read(STDIN_FILENO, &got, 1);
        if (count == 1) {
            byte = got;
            return InputRead::byte;
        }
        if (count == 0) return InputRead::end;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A stream left non-blocking by whoever started us: wait for it instead.
            pollfd wait{STDIN_FILENO, POLLIN, 0};
            if (::poll(&wait, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return InputRead::failed;
    }
}
