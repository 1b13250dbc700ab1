// Input reports of any length and content, and time-outs among them, fed to
// the HID reply assembly of a typed command and of the cycle: whatever a
// device sends, the reply stays within its bound, and a reply counts as whole
// only when a CR came.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzChecks.h"
#include "base/PrintableBytes.h"
#include "devsim/ScriptedHidLink.h"
#include "protocol/HidReplyAssembler.h"
#include "protocol/PresetExchange.h"
#include "protocol/TypedCommandExchange.h"

namespace {

// Byte 0: the device's input report length; then reports of that many data
// bytes, a report starting with 0xFF standing for a read that times out.
devsim::ScriptedHidLink Script(const std::uint8_t* data, std::size_t size) {
    const int inputLength = size > 0 ? 2 + data[0] % 64 : 9;
    devsim::ScriptedHidLink link(inputLength);
    const std::size_t reportData = static_cast<std::size_t>(inputLength - 1);
    for (std::size_t at = 1; at < size; at += reportData) {
        const std::string report(reinterpret_cast<const char*>(data + at), std::min(reportData, size - at));
        link.Answer(report[0] == '\xFF' ? std::nullopt : std::optional<std::string>(report));
    }
    return link;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    devsim::ScriptedHidLink link = Script(data, size);
    const HidReplyAssembler::Reply reply = HidReplyAssembler::Gather(link);
    Check(reply.bytes.size() <= HidReplyAssembler::REPLY_BOUND + 64);
    Check(reply.text == WithNulsShown(reply.bytes));
    Check(reply.complete || reply.fault.kind != LinkFault::Kind::None);

    DroppedEvents events;
    StopFlag stop;
    devsim::ScriptedHidLink typedLink = Script(data, size);
    const TypedReply typed = TypedCommandExchange(events, stop).ReceiveOverHid(typedLink);
    Check(typed.answered == reply.complete && (!typed.answered || typed.text == reply.text));

    devsim::ScriptedHidLink presetLink = Script(data, size);
    std::string file;
    const PresetResult preset =
        PresetExchange(events, [&file](std::string_view bytes) { file += bytes; }).OverHid(presetLink, "Q1\r");
    Check(preset.sent && preset.answered == reply.complete && preset.answer == reply.text);
    Check(file == "Q1\r" + reply.text);
    return 0;
}
