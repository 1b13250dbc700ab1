#pragma once

#include <string>
#include <string_view>

#include "link/LinkFault.h"
#include "link/SerialLink.h"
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

// After a block that the serial line did not take whole: `what` (the
// command in quotes, "frame 3 at 0xE680") could not be written, why, and how many of
// its `length` bytes the driver took.
std::string SerialWriteFailureDetail(const std::string& what, const SerialLink& link, int length);

// Whether what came back is only the command that went out, or the start of
// it, and more than a CR: a line whose TX is tied to its RX (a loopback plug, a wrong cable)
// returns every command as it was sent, and no device answers.
bool IsOwnEcho(std::string_view received, std::string_view sent);
// After a reply that is only the command's own echo.
std::string EchoDetail(const std::string& received);
