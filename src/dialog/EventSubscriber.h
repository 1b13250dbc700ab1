#pragma once

#include "base/Event.h"

// Whoever shows or keeps the dialog's events. Deliver is called for every
// event in the order of the log, one at a time, on a thread that posts to
// the log (the log's lock is not held), and must return at once: it may
// store, print or post the event, or post another to the log, never wait.
class EventSubscriber {
public:
    virtual ~EventSubscriber() = default;
    virtual void Deliver(const Event& event) = 0;
};
