#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/Event.h"
#include "link/HidLink.h"
#include "link/LinkFault.h"
#include "link/SerialLink.h"

// What one preset exchange of the cycle did.
struct PresetResult {
    bool sent = false;      // the command went out (over HID: the report was written)
    bool answered = false;  // a reply came
    std::string answer;     // as logged
    LinkFault fault;        // why it was not sent or not answered
};

// One preset command of the automatic cycle and its answer, over HID or
// RS232. Logs the answer (or the failure line) and hands the command and the
// answer to the test log as the cycle writes them.
class PresetExchange {
public:
    using TestLogWriter = std::function<void(std::string_view bytes)>;

    PresetExchange(EventSink& events, TestLogWriter toTestLog);

    // `text` is the slot's text with its CR.
    PresetResult OverHid(HidLink& link, std::string_view text);
    PresetResult OverSerial(SerialLink& link, std::string_view text);

private:
    EventSink& m_events;
    TestLogWriter m_toTestLog;
};
