#pragma once

#include <string>

// Why the last read or write of a link failed.
struct LinkFault {
    enum class Kind {
        None,
        TimedOut,     // nothing came (or no room) before the deadline
        Gone,         // the device went away or the OS reported an error
        Interrupted,  // a stop cut the wait short
        NotOpen,      // the link is closed
        NoReport,     // the device declares no report of the kind asked for
        EmptyReport,  // the device's report of that kind carries no data bytes
        Overflow,     // more came than a reply may hold
        Stalled,      // the line stopped taking bytes: a write or a drain found no way out
    };

    Kind kind = Kind::None;
    int error = 0;  // the errno behind Gone, when there was one

    // "the device went away (No such device)", "no answer in time", ...
    std::string Describe() const;
};

// Why a device could not be opened, with what the user can do about it.
struct OpenFailure {
    std::string device;  // the path tried; empty when no device was found
    int error = 0;       // errno, 0 when none applies
    std::string reason;  // one sentence for the log's detail

    bool PermissionDenied() const;
    bool Busy() const;
};
