#pragma once
#include <termios.h>

#include <csignal>
#include <string_view>

// What the files of the POSIX terminal edge share with one another, and with its own tests:
// the device, its modes and the signals' side. Nothing above the edge includes this.

// Our own open of /dev/tty and the modes it was found in and is put in. In static storage
// and set up before the signal handlers are installed, since a handler can build nothing.
struct Device {
    volatile std::sig_atomic_t fd = -1;  // -1 when not open
    termios savedModes{};                // as found
    termios rawModes{};                  // key by key
    // Set while the terminal is in the modes we put it in, so that a handler knows there is
    // something to put back.
    volatile std::sig_atomic_t modesChanged = 0;
};
extern Device device;

// The descriptor of the terminal; -1 when not open.
int terminalFd();

// tcsetattr, retried when interrupted. Async-signal-safe.
bool setModes(const termios& modes, int when);

// Writes all of bytes to fd, waiting while a non-blocking fd is full; gives up when fd takes
// no more (a reader gone, a disk full), and says so. Async-signal-safe.
bool writeAll(int fd, std::string_view bytes);

// Makes the terminal lost (terminalLost): a read found it hung up or failing.
void noteTerminalLost();

// The foreground (foreground.cpp).

// Whether another process group has the terminal's foreground, so that ours must neither set
// its modes, nor draw on it, nor read it. Async-signal-safe.
bool inBackground();

// Returns once our group has the terminal's foreground: at once when it has, and otherwise
// when it is given it, stopped meanwhile as the system stops a job in the background where
// that can be. A terminal that cannot say (one hung up) does not hold it up. Takes the raw
// modes back on the way, if the program holds the terminal started and a continue in the
// background left them to the shell.
void awaitForeground();

// The signals' side (signals.cpp): everything a handler touches.

// Every ending signal puts the terminal back and ends the process by the same signal; a
// stop puts it back and stops; a continue takes the raw modes back, and it and a resize ask
// for a repaint. None of them touches the terminal from the background. Signals ignored
// when we started stay ignored.
void installSignalHandlers();
void uninstallSignalHandlers();

// The pipe that a resize or a continue makes readable, so that a wait for keys wakes up.
bool openWakeup();
void closeWakeup();
// Its read end; -1 when not open.
int wakeupFd();

// The raw modes again, and a repaint: what a continue does, and a wait that is given the
// foreground without one. From the background it only notes that the modes are the shell's
// now. Async-signal-safe; run with the job signals held outside a handler.
void takeTerminalBack();

// Nothing to give back yet: the user's terminal is as they left it.
void clearRestoreBytes();
// The restore bytes, to the end, for the orderly way out.
void writeRestoreBytes();

// Holds off a stop, a continue and a resize for as long as it lives, so that none of them
// can take the terminal back half-way through a restore; an ending signal still gets in.
struct JobSignalsHeld {
    JobSignalsHeld();
    ~JobSignalsHeld();
    JobSignalsHeld(const JobSignalsHeld&) = delete;
    JobSignalsHeld& operator=(const JobSignalsHeld&) = delete;
    sigset_t before{};
};
