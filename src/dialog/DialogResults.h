#pragma once

#include <string>

#include "base/Outcome.h"

// What the last typed command got back.
struct ReplyResult {
    bool sent = false;      // the command went out
    bool answered = false;  // a whole reply line came
    std::string text;       // that line, its CR included
    // Why the command did not go out or why no reply came, when that is known.
    std::string failure{};
    // No reply can ever come from the device (its reports cannot carry one).
    bool hopeless = false;
};

// What the last firmware preparation came to.
struct PreparationResult {
    bool ready = false;  // tmp.txt and tmp.bin hold an image for the open device
    int request = 0;     // 1 UPS firmware, 2 the card's
    std::string reason;  // why not, when not
    std::string file{};  // the S19 file chosen, empty when none was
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
};

// What the last automatic cycle did.
struct CycleResult {
    int exchanges = 0;  // commands tried, sent or not
    int sent = 0;       // of those, written to the device
    int answered = 0;   // of those, with a reply
    bool testLogCreated = false;
    bool testLogWhole = false;  // every piece of UPSlog.txt written, and the file closed
};
