/*
 * Keeps the latest result of each operation, the latest status event of each command and a count
 * of details. Deliver writes and the getters read under one mutex, and the getters return copies,
 * so a later event cannot change what a caller holds.
 */
#include "cli/RunRecord.h"

void RunRecord::Deliver(const Event& event) {
    std::lock_guard lock(m_mutex);
    // A Result event that carries no result matches none of the branches and is ignored.
    if (event.kind == Event::Kind::Result && event.result) {
        m_results[event.result->operation] = *event.result;
    } else if (event.kind == Event::Kind::Detail) {
        ++m_details;
    } else if (event.kind == Event::Kind::Status) {
        m_exchanges.insert_or_assign(event.command, event);
    }
}

std::optional<OperationResult> RunRecord::Result(const std::string& operation) const {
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
