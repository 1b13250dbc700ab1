#pragma once

#include <string>
#include <string_view>

#include "link/HidLink.h"
#include "link/LinkFault.h"
#include "link/SerialLink.h"

// What a unit told of its firmware version.
struct FirmwareVersion {
    bool answered = false;  // a reply that names a version came
    std::string command;    // the command it answered: "FWV" or "V"
    std::string reply;      // that reply line without its CR
    std::string version;    // "04.00.07" of "(FWV 04.00.07"
    LinkFault fault;        // why nothing came, when nothing did
    std::string refusal;    // the last reply that named no version ("NAK"), as it came, when one came

    // Whether the unit reports `expected`: its version, or its whole reply line.
    bool Reports(const std::string& expected) const { return answered && (version == expected || reply == expected); }
    // "04.00.07 (FWV)"; else why not: "it answered "NAK"", "no answer in time".
    std::string Describe() const;
};

// Asks a UPS for its firmware version with the preset commands: "FWV", and
// "V" when the unit does not answer FWV with a version; or with `only` that
// one, since the two tell different versions and a comparison takes the same
// one twice. Sends one command per output report (over RS232: a line) as the
// automatic cycle does and logs nothing: what it learns is the caller's to report.
class FirmwareVersionQuery {
public:
    static FirmwareVersion OverHid(HidLink& link, std::string_view only = {});
    static FirmwareVersion OverSerial(SerialLink& link, std::string_view only = {});

    // The version in a reply line to `command`: without its CR, a leading
    // '(' and the command's own name; empty for a refusal and for a line
    // that is not printable ASCII throughout.
    static std::string VersionIn(std::string_view reply, std::string_view command);
};
