#pragma once

#include <array>
#include <chrono>
#include <ctime>
#include <functional>

#include "protocol/CommandSlot.h"

// "Begin Auto Send" as the window thread made it: the presets with the
// enable bytes PrepareAutoSend gave them, the pace, and the clock whose local
// time the test log records. It goes over the link the session has open.
struct CycleRequest {
    std::array<CommandSlot, PRESET_COUNT> presets{};
    // One round of the selected commands per interval; zero: one round after
    // the other, as the dialog does.
    std::chrono::milliseconds interval{0};
    std::function<std::tm()> clock;
};
