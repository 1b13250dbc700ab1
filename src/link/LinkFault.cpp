/*
 * Puts link faults into short phrases and sorts the errno of a failed open into refused permission
 * or a busy device.
 */
#include "link/LinkFault.h"

#include <cerrno>

#include "base/SystemError.h"

std::string LinkFault::Describe() const {
    switch (kind) {
        case Kind::None:
            return "no fault";
        case Kind::TimedOut:
            return "no answer in time";
        case Kind::Gone:
            // The errno text is added only when there is one; an end of file on read, for example,
            // gives Gone with error 0.
            return error != 0 ? "the device went away (" + ErrnoText(error) + ")" : "the device went away";
        case Kind::Interrupted:
            return "the wait was stopped";
        case Kind::NotOpen:
            return "the device is not open";
        case Kind::NoReport:
            return "the device's report descriptor declares no such report";
        case Kind::EmptyReport:
            return "the device's report descriptor gives that report no data bytes";
        case Kind::Overflow:
            return "the reply grew past its bound without a CR";
        case Kind::Stalled:
            return "the line stopped taking bytes";
    }
    // Reached only by a value outside the enumeration.
    return {};
}

bool OpenFailure::PermissionDenied() const { return error == EACCES || error == EPERM; }

// EWOULDBLOCK is what a non-blocking flock() gives when another holder has the lock.
bool OpenFailure::Busy() const { return error == EBUSY || error == EWOULDBLOCK; }
