#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

// How the line is cut into messages: commands ended by a CR, or the fixed
// frames of a firmware transfer.
enum class Framing { Console, Transfer };

struct Message {
    enum class Kind { Command, Frame };
    Kind kind;
    std::string bytes;  // a command without its CR, or a whole frame
};

// How commands, frames and answers travel over the pseudo-terminal: as a
// plain byte stream (RS232) or as fixed-length HID reports.
class Transport {
public:
    virtual ~Transport() = default;

    // Takes bytes as they come from the tool.
    virtual void Feed(std::span<const char> bytes) = 0;
    // The next whole message among the bytes fed, cut as `framing` says.
    // During a transfer, input that cannot begin a frame is console input:
    // a command in the middle of a transfer means the tool left it.
    virtual std::optional<Message> Next(Framing framing) = 0;
    // Forgets the bytes of a message not yet complete.
    virtual void DropPartial() = 0;
    // The writes that carry one answer to the tool, in order.
    virtual std::vector<std::string> Frame(const std::string& answer) const = 0;
};
