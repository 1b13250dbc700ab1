#pragma once

#include <string>

#include "link/LinkFault.h"
#include "protocol/HidReplyAssembler.h"
#include "protocol/SerialReplies.h"

// The detail that follows a failure line of an exchange: why it failed and
// what came, in words a technician can act on.

// Why an answer did not come, without saying twice that it did not.
std::string NoAnswerDetail(const LinkFault& fault);
// Whether the fault lies in the device's reports themselves: none of the kind
// needed, or one without data. No retry and no patience would help.
bool DeviceCannotCarry(const LinkFault& fault);
// After "Write report error" over HID.
std::string HidWriteFailureDetail(const LinkFault& fault);
// After a HID reply that did not complete.
std::string HidReplyFailureDetail(const HidReplyAssembler::Reply& reply);
// After a serial reply line that did not come.
std::string SerialReplyFailureDetail(const SerialReply& reply);
