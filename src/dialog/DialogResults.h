#pragma once

#include <string>

#include "base/Outcome.h"

// What the last typed command got back.
struct ReplyResult {
    bool sent = false;      // the command went out
    bool answered = false;  // a whole reply line came
    std::string text;       // that line, its CR included
};

// What the last firmware preparation came to.
struct PreparationResult {
    bool ready = false;  // tmp.txt and tmp.bin hold an image for the open device
    int request = 0;     // 1 UPS firmware, 2 the card's
    std::string reason;  // why not, when not
};

// How the last firmware update ended.
struct TransferResult {
    bool started = false;    // the readiness check passed
    bool succeeded = false;  // the closing report was a success
    Outcome outcome = Outcome::Failed;
    std::string closingLine;
    std::string reason;
};

// What the last automatic cycle did.
struct CycleResult {
    int exchanges = 0;  // commands tried, sent or not
    int answered = 0;   // of those, with a reply
    bool testLogCreated = false;
    bool testLogWhole = false;  // every piece of UPSlog.txt written, and the file closed
};
