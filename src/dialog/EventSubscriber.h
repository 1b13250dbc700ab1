#pragma once

#include "base/Event.h"

// Whoever shows or keeps the dialog's events. Deliver is called for every
// event in the order of the log, from whichever thread posted it, and must
// return at once: it may store, print or post the event, never wait.
class EventSubscriber {
public:
    virtual ~EventSubscriber() = default;
    virtual void Deliver(const Event& event) = 0;
};
