#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "dialog/EventSubscriber.h"

// What a run needs to know of its dialog's events, as data: how each
// operation ended, and the last exchange of each command.
class RunRecord : public EventSubscriber {
public:
    void Deliver(const Event& event) override;

    std::optional<OperationResult> Result(Operation operation) const;
    // The event of the command's last exchange (command without its CR).
    std::optional<Event> LastExchange(const std::string& command) const;
    // How many details the dialog has given so far.
    int Details() const;

private:
    mutable std::mutex m_mutex;
    std::map<Operation, OperationResult> m_results;
    std::map<std::string, Event> m_exchanges;
    int m_details = 0;
};
