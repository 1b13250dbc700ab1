#pragma once

#include <string>

#include "cli/StopRequest.h"
#include "dialog/EventSubscriber.h"

// Ends the run's wait for an operation that ends by itself: once the
// operation's result comes (a cycle whose device went away), the wait is over.
class OperationEndWatch : public EventSubscriber {
public:
    OperationEndWatch(StopRequest& stop, Operation operation) : m_stop(stop), m_operation(operation) {}
    void Deliver(const Event& event) override;

private:
    StopRequest& m_stop;
    const Operation m_operation;
};
