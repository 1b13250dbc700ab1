#pragma once

#include <chrono>
#include <string>

// The check after a UPS firmware update: the unit's firmware version is
// asked (FWV, else V) before the readiness check and again once the unit
// answers after the transfer, for at most `restartWait`. A unit that then
// tells no version fails the update as unanswered; one that does not report
// `expected` (when given) fails it as refused. The window's tick box "Check
// Version" asks the same without an expected version.
struct VersionCheck {
    static constexpr std::chrono::seconds RESTART_WAIT{30};

    bool verify = false;
    std::string expected;
    std::chrono::seconds restartWait = RESTART_WAIT;
};
