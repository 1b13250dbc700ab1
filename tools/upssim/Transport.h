#pragma once

#include <span>
#include <string>
#include <vector>

// How commands and answers travel over the pseudo-terminal: as a plain byte
// stream (RS232) or as fixed-length HID reports.
class Transport {
public:
    virtual ~Transport() = default;

    // Takes bytes as they come from the tool; the commands they complete, in order.
    virtual std::vector<std::string> Receive(std::span<const char> bytes) = 0;
    // The writes that carry one answer to the tool, in order.
    virtual std::vector<std::string> Frame(const std::string& answer) const = 0;
};
