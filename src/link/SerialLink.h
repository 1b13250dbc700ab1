#pragma once

#include "link/LinkFault.h"

// What the protocol engines need of an RS232 link. CSerialPort implements it
// over termios; tests may put a double in its place.
class SerialLink {
public:
    virtual ~SerialLink() = default;

    // 1 open (or already open), 0 failed.
    virtual int Open(int port, int baud) = 0;
    // Always 1.
    virtual int Close() = 0;
    // 0 when closed, else length (a byte that did not go out still counts:
    // WriteFailed tells).
    virtual int Write(const unsigned char* data, int length) = 0;
    // Whether a byte of the last Write did not go out.
    virtual bool WriteFailed() const = 0;
    // 1 when `count` bytes arrived within the time-out, else 0.
    virtual int ReadExact(unsigned char* buffer, int count, int timeoutSeconds) = 0;
    // 1 when a CR arrived within the time-out, the CR stored after the line's
    // other bytes; no terminating zero.
    virtual int ReadLine(unsigned char* buffer, int capacity, int timeoutSeconds) = 0;
    // Drops what came and was not read, without waiting: a late answer never
    // passes for the answer to the next command.
    virtual void DiscardInput() = 0;
    // Why the last failed read or write failed.
    virtual LinkFault LastFault() const = 0;
    // Ends any wait on the port at once, now and from now on (the dialog
    // closes, or the user stops the run).
    virtual void Interrupt() = 0;
};
