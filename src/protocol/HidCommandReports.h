#pragma once

#include <optional>
#include <string_view>

#include "link/HidLink.h"
#include "link/LinkFault.h"

// A command over HID in as many output reports as it needs, each carrying as
// much of it as one report of the device holds, so that nothing of it is cut.
namespace hid_command_reports {

// Why no command can go to the device at all: it has no output report, or
// one without data bytes; nothing when one can.
std::optional<LinkFault> Unsendable(const HidLink& link);

// Writes the bytes as consecutive output reports (zero fill behind the last);
// false at the first report that was not written.
bool Write(HidLink& link, std::string_view bytes);

}  // namespace hid_command_reports
