#pragma once
// Test support: standard input replaced by a pipe that already holds the given bytes, as when
// the program's input is redirected from a file; fd 0 is put back when the record goes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

struct PipedStandardInput {
    // All of the input is written before anything reads it, so it must fit in the pipe at
    // once (64 KiB by default on Linux; the tests' inputs are a few bytes). A longer one is
    // refused with an exception rather than blocking the test forever; so is any failing call.
    explicit PipedStandardInput(std::string_view bytes) {
        savedInput = ::dup(STDIN_FILENO);
        if (savedInput < 0) throw failure("dup of standard input");
        int ends[2];
        if (::pipe(ends) != 0) {
            const std::system_error error = failure("pipe");
            ::close(savedInput);
            throw error;
        }
        // Only the write end is non-blocking: an input that does not fit shows as EAGAIN.
        if (::fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0 || !writeAll(ends[1], bytes)) {
            const std::system_error error =
                failure(errno == EAGAIN ? std::to_string(bytes.size()) + " bytes do not fit in a pipe" : "write to the pipe");
            ::close(ends[0]);
            ::close(ends[1]);
            ::close(savedInput);
            throw error;
        }
        ::close(ends[1]);  // the reader then sees the end of input after the bytes
        if (::dup2(ends[0], STDIN_FILENO) != STDIN_FILENO) {
            const std::system_error error = failure("dup2 onto standard input");
            ::close(ends[0]);
            ::close(savedInput);
            throw error;
        }
        ::close(ends[0]);
    }

    ~PipedStandardInput() {
        ::dup2(savedInput, STDIN_FILENO);
        ::close(savedInput);
    }

    PipedStandardInput(const PipedStandardInput&) = delete;
    PipedStandardInput& operator=(const PipedStandardInput&) = delete;

private:
    static std::system_error failure(const std::string& what) {
        return std::system_error(errno, std::generic_category(), "PipedStandardInput: " + what);
    }

    static bool writeAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    int savedInput = -1;
};
