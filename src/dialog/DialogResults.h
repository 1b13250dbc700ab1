#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/Outcome.h"
#include "firmware/Preparation.h"
#include "link/LinkFault.h"

// What the last typed command got back.
struct ReplyResult {
    bool sent = false;      // the command went out
    bool answered = false;  // a whole reply line came
    std::string text;       // that line, its CR included
    // Why the command did not go out or why no reply came, when that is known.
    std::string failure{};
    // No reply can ever come from the device (its reports cannot carry one).
    bool hopeless = false;
    // How the exchange ended, as the result "send" tells it.
    Outcome outcome = Outcome::Failed;
    std::string reason{};
};

// How the last firmware update ended.
struct TransferResult {
    bool started = false;    // the readiness check passed
    bool succeeded = false;  // the closing report was a success
    Outcome outcome = Outcome::Failed;
    std::string closingLine;
    std::string reason;
    // The check after the update, when it was asked for: the versions the
    // unit told before and after it (empty when it told none).
    bool versionChecked = false;
    std::string versionBefore;
    std::string versionAfter;
    // The data frames written to the unit, and their CRC-32 in the order
    // written (as inspect works it out for the file), once the transfer began.
    std::size_t framesSent = 0;
    std::uint32_t sentCrc32 = 0;
};

// What the last automatic cycle did.
struct CycleResult {
    int exchanges = 0;  // commands tried, sent or not
    int sent = 0;       // of those, written to the device
    int answered = 0;   // of those, with a reply
    bool testLogCreated = false;
    bool testLogWhole = false;  // every piece of UPSlog.txt written, and the file closed
    std::optional<LinkFault> gone;  // how the unit went away, when it did
    // How the cycle ended, as the result "cycle" tells it.
    Outcome outcome = Outcome::Failed;
    std::string reason{};
};
