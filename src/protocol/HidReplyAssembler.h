#pragma once

#include <string>

#include "link/HidLink.h"
#include "link/LinkFault.h"

// One reply line over HID, gathered from as many input reports as it takes
// until one holds the CR. Bytes behind the CR in that report are not part
// of it, and neither is the zero fill that ends a report without one; a NUL
// within the reply is kept, shown as \x00. More than REPLY_BOUND bytes of
// reports without a CR end the gathering as a failure.
class HidReplyAssembler {
public:
    static constexpr std::size_t REPLY_BOUND = 4096;

    struct Reply {
        bool complete = false;  // the CR came
        std::string bytes;      // up to and including the CR, or what came before the failure
        std::string text;       // the same as the log shows it (a NUL as \x00)
        LinkFault fault;        // why it is not complete
    };

    static Reply Gather(HidLink& link);
};
