#pragma once

#include <string>

#include "link/LinkFault.h"
#include "protocol/HidReplyAssembler.h"
#include "protocol/SerialReplies.h"

// The detail that follows a failure line of an exchange: why it failed and
// what came, in words a technician can act on.

// After "Write report error" over HID.
std::string HidWriteFailureDetail(const LinkFault& fault);
// After a HID reply that did not complete.
std::string HidReplyFailureDetail(const HidReplyAssembler::Reply& reply);
// After a serial reply line that did not come.
std::string SerialReplyFailureDetail(const SerialReply& reply);
