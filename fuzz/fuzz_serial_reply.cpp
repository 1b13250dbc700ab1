// Bytes in chunks of any size, then silence or a hang-up, fed to the serial
// line reader through the console's reply, the cycle's exchange and the
// readiness check: a reply is at most 128 bytes and whole only with its CR,
// a NUL is shown and ends nothing, the command's own echo is no answer, and
// the test log gets exactly what was logged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzChecks.h"
#include "devsim/ScriptedSerialLink.h"
#include "firmware/TransferProfiles.h"
#include "protocol/FailureDetails.h"
#include "protocol/PresetExchange.h"
#include "protocol/ReadinessCheck.h"
#include "protocol/SerialReplies.h"

namespace {

// Byte 0: the chunk size and whether the line hangs up at the end; the rest
// arrives in chunks of that size.
devsim::ScriptedSerialLink Script(const std::uint8_t* data, std::size_t size) {
    devsim::ScriptedSerialLink link;
    const std::size_t chunk = size > 0 ? 1 + (data[0] & 0x7F) : 1;
    if (size > 0 && (data[0] & 0x80) != 0) {
        link.HangUpAtTheEnd();
    }
    for (std::size_t at = 1; at < size; at += chunk) {
        link.Arrive(std::string(reinterpret_cast<const char*>(data + at), std::min(chunk, size - at)));
    }
    return link;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    devsim::ScriptedSerialLink link = Script(data, size);
    const SerialReply reply = ReadSerialReply(link);
    // At most 128 bytes, shown with each NUL as "\x00"; a whole reply's CR
    // is its last byte.
    Check(reply.bytes.size() <= 128);
    Check(reply.text.size() <= 4 * reply.bytes.size());
    const std::size_t cr = reply.bytes.find('\r');
    Check(cr == std::string::npos || (reply.complete && cr == reply.bytes.size() - 1));
    Check(reply.complete || reply.fault.kind != LinkFault::Kind::None);

    DroppedEvents events;
    devsim::ScriptedSerialLink presetLink = Script(data, size);
    std::string file;
    const PresetResult preset =
        PresetExchange(events, [&file](std::string_view bytes) { file += bytes; }).OverSerial(presetLink, "Q1\r");
    // A reply that is only the command coming back is no answer.
    Check(preset.answered == (reply.complete && !IsOwnEcho(reply.text, "Q1\r")));
    Check(file == "Q1\r" + (preset.answered ? preset.answer : std::string()));
    Check(presetLink.Written() == "Q1\r");

    devsim::ScriptedSerialLink readyLink = Script(data, size);
    const ReadinessCheck::Answer ready =
        ReadinessCheck::OverSerial(readyLink, 1, TransferProfiles::UpsSerial().readiness.command);
    Check(!ready.Ready() || ready.received == "FLH");
    Check(ready.received.size() <= 3);
    return 0;
}
