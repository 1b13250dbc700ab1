#include "dialog/ControlStates.h"

#include "base/ControlIds.h"
#include "dialog/DialogTemplate.h"

ControlStates::ControlStates(EventSink& log) : m_log(log) {
    for (const ControlTemplate& control : MainDialogTemplate().controls) {
        m_enabled[control.id] = control.enabled;
    }
}

void ControlStates::Post(Event event) {
    if (auto* state = std::get_if<StateEvent>(&event.data)) {
        {
            std::lock_guard lock(m_mutex);
            m_enabled[state->control] = state->enabled;
            state->enabled = ShownEnabled(state->control);
        }
        m_log.Post(std::move(event));
        return;
    }
    const auto* result = event.As<OperationResult>();
    const bool commandEnded = result != nullptr && result->operation == Operation::Send;
    m_log.Post(std::move(event));
    if (commandEnded) {
        {
            std::lock_guard lock(m_mutex);
            m_commandPending = false;
        }
        PostShown(ctl::IDC_SEND_COMMAND);
    }
}

void ControlStates::CommandPending() {
    {
        std::lock_guard lock(m_mutex);
        m_commandPending = true;
    }
    PostShown(ctl::IDC_SEND_COMMAND);
}

void ControlStates::PostShown(int id) {
    bool shown = false;
    {
        std::lock_guard lock(m_mutex);
        shown = ShownEnabled(id);
    }
    m_log.Post(StateEvent{id, shown});
}

bool ControlStates::ShownEnabled(int id) const {
    const auto it = m_enabled.find(id);
    const bool enabled = it != m_enabled.end() && it->second;
    return enabled && !(id == ctl::IDC_SEND_COMMAND && m_commandPending);
}
