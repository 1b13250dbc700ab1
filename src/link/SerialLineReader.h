#pragma once

#include "link/LinkFault.h"
#include "link/SerialByteSource.h"

// The serial link's waiting reads: a line up to its CR, or an exact count
// of bytes, each within a time-out in whole seconds, taking only what it
// needs from the source. The fault of a failed read is kept for the caller.
class SerialLineReader {
public:
    // 1 when a CR arrived within the time-out; the bytes before it and the CR
    // are stored, nothing after it is taken from the source. 0 at once when
    // `capacity` bytes came without a CR. No terminating zero is added.
    int ReadLine(SerialByteSource& source, unsigned char* buffer, int capacity, int timeoutSeconds);
    // 1 when `count` bytes arrived within the time-out.
    int ReadExact(SerialByteSource& source, unsigned char* buffer, int count, int timeoutSeconds);

    LinkFault Fault() const { return m_fault; }

    // The fault a wait that did not end ready stands for.
    static LinkFault::Kind FaultOf(SerialByteSource::Wait wait);

private:
    // What one pass over the bytes received so far concluded.
    enum class Pass { Done, Failed, NeedMore };

    template <typename ReadPass>
    int ReadUntil(SerialByteSource& source, int timeoutSeconds, ReadPass pass);

    LinkFault m_fault;
};
