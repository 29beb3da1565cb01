// Runs inside a terminal emulator for tools/record-keys: puts the terminal into the raw
// input mode the program uses and writes down the bytes each key sends.
//
// key-recorder CONTROL ACK OUT
//
// CONTROL and ACK are FIFOs. Each line read from CONTROL names the key about to be pressed.
// The bytes of the key before it go to OUT (as "NAME HEX", "-" for none) and to ACK (as
// "ready HEX"), which tells the caller that the recorder now listens for the next key. The
// line "end" ends it.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string hexOf(const std::string& bytes) {
    if (bytes.empty()) return "-";
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

void readAvailable(int fd, std::string& into) {
    char buffer[256];
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 0) <= 0) return;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return;
        into.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: key-recorder CONTROL ACK OUT\n", stderr);
        return 2;
    }
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        std::perror("key-recorder: tcgetattr");
        return 1;
    }
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    // Only the first recorder records: an emulator that opens another window for a key of
    // its own (mlterm) starts the command in it again, and that one must not read the keys.
    const int outFd = open(argv[3], O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (outFd < 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        return 1;
    }
    const int control = open(argv[1], O_RDONLY);
    const int ack = open(argv[2], O_WRONLY);
    FILE* out = fdopen(outFd, "w");
    if (control < 0 || ack < 0 || out == nullptr) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::perror("key-recorder: open");
        return 1;
    }
    const char* term = std::getenv("TERM");
    const char* window = std::getenv("WINDOWID");
    std::fprintf(out, "term %s\n", term != nullptr ? term : "");
    if (window != nullptr) std::fprintf(out, "window %s\n", window);
    std::fprintf(out, "parent %d\nstarted\n", static_cast<int>(getppid()));
    std::fflush(out);

    std::string current;  // the key being recorded; empty before the first
    std::string bytes;
    std::string line;
    bool done = false;
    while (!done) {
        pollfd entries[2] = {{STDIN_FILENO, POLLIN, 0}, {control, POLLIN, 0}};
        if (poll(entries, 2, -1) < 0) continue;
        if ((entries[0].revents & POLLIN) != 0) readAvailable(STDIN_FILENO, bytes);
        if ((entries[1].revents & (POLLIN | POLLHUP)) == 0) continue;
        char c = 0;
        if (read(control, &c, 1) != 1) break;
        if (c != '\n') {
            line += c;
            continue;
        }
        // Whatever came before the next key's name belongs to this key.
        readAvailable(STDIN_FILENO, bytes);
        const std::string hex = hexOf(bytes);
        if (!current.empty()) std::fprintf(out, "%s %s\n", current.c_str(), hex.c_str());
        std::fflush(out);
        bytes.clear();
        done = line == "end";
        current = line;
        line.clear();
        const std::string reply = "ready " + hex + "\n";
        if (write(ack, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) break;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fclose(out);
    return 0;
}
