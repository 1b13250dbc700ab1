#pragma once

#include <atomic>

#include "base/Event.h"
#include "base/StopFlag.h"

// What a running transfer shares with the window: the stop that closing the
// window (or Ctrl-C) requests, "Cancel Update" and "Update Protect Section".
struct TransferControl {
    const StopFlag& abort;
    std::atomic<int>& cancelUpdate;
    const std::atomic<int>& protectSection;

    // The stop, looked at before each frame: logged once seen.
    bool Aborted(EventSink& events) const;
};
