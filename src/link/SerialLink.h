#pragma once

#include <chrono>

#include "link/LinkFault.h"

// What the protocol engines need of an RS232 link. CSerialPort implements it
// over termios; tests may put a double in its place.
class SerialLink {
public:
    virtual ~SerialLink() = default;

    // True when open (or already open).
    virtual bool Open(int port, int baud) = 0;
    // What was written drains first (as Drain does), so that it leaves at
    // the rate it was written at.
    virtual void Close() = 0;
    // 0 when closed, else length (a block the line did not take still
    // counts: WriteFailed and BytesWritten tell).
    virtual int Write(const unsigned char* data, int length) = 0;
    // Whether the last Write did not go out whole.
    virtual bool WriteFailed() const = 0;
    // How many bytes of the last Write the driver took (not yet on the line).
    virtual int BytesWritten() const = 0;
    // Waits until every byte written has left the port: at most the time
    // what was written since the last drain takes on the line, plus a
    // margin, whatever the driver says it holds; a stop ends it at once.
    // False (LastFault says why) when the line did not drain.
    virtual bool Drain() = 0;
    // True when `count` bytes arrived within the time-out.
    virtual bool ReadExact(unsigned char* buffer, int count, int timeoutSeconds) = 0;
    // True when a CR arrived within the time-out, the CR stored after the line's
    // other bytes; no terminating zero.
    virtual bool ReadLine(unsigned char* buffer, int capacity, int timeoutSeconds) = 0;
    // Bytes that came and were not read, at most `limit`, waiting up to
    // `wait` for the first of them when none is there; 0 when none came.
    virtual int ReadWithin(unsigned char* buffer, int limit, std::chrono::milliseconds wait) = 0;
    // Drops what came and was not read, without waiting: a late answer never
    // passes for the answer to the next command.
    virtual void DiscardInput() = 0;
    // Why the last failed read, write or drain failed.
    virtual LinkFault LastFault() const = 0;
    // Ends any wait on the port at once, now and from now on (the dialog
    // closes, or the user stops the run).
    virtual void Interrupt() = 0;
    // Whether the open port is a pseudo-terminal rather than a line with a
    // UART or an adapter behind it: what its other side writes is there at
    // once, and stays there when the port is closed and opened again.
    virtual bool IsPseudoTerminal() const { return false; }
};
