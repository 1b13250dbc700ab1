/*
 * Keeps the latest result of an operation and the latest exchange of a command under one mutex, so
 * events can be delivered on one thread while another asks; the getters hand out copies, which
 * stay valid once the lock is released.
 */
#include "cli/RunRecord.h"

void RunRecord::Deliver(const Event& event) {
    std::lock_guard lock(m_mutex);
    if (const auto* result = event.As<OperationResult>()) {
        m_results[result->operation] = *result;
    } else if (event.As<DetailEvent>() != nullptr) {
        ++m_details;
    } else if (const auto* exchange = event.As<ExchangeEvent>()) {
        // A command sent again replaces its earlier entry.
        m_exchanges.insert_or_assign(exchange->command, event);
    }
}

std::optional<OperationResult> RunRecord::Result(Operation operation) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_results.find(operation);
    return it == m_results.end() ? std::nullopt : std::optional<OperationResult>(it->second);
}

int RunRecord::Details() const {
    std::lock_guard lock(m_mutex);
    return m_details;
}

std::optional<Event> RunRecord::LastExchange(const std::string& command) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_exchanges.find(command);
    return it == m_exchanges.end() ? std::nullopt : std::optional<Event>(it->second);
}
