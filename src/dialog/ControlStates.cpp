#include "dialog/ControlStates.h"

#include "dialog/ControlIds.h"
#include "dialog/DialogTemplate.h"

namespace {

constexpr const char* SEND_OPERATION = "send";

}  // namespace

ControlStates::ControlStates(EventSink& log) : m_log(log) {
    for (const ControlTemplate& control : MainDialogTemplate().controls) {
        m_enabled[control.id] = control.enabled;
    }
}

void ControlStates::Post(Event event) {
    if (event.kind == Event::Kind::State) {
        bool shown = false;
        {
            std::lock_guard lock(m_mutex);
            m_enabled[event.control] = event.enabled;
            shown = ShownEnabled(event.control);
        }
        event.enabled = shown;
        m_log.Post(std::move(event));
        return;
    }
    const bool commandEnded = event.kind == Event::Kind::Result && event.result &&
                              event.result->operation == SEND_OPERATION;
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
    m_log.Post(Event::State(id, shown));
}

bool ControlStates::ShownEnabled(int id) const {
    const auto it = m_enabled.find(id);
    const bool enabled = it != m_enabled.end() && it->second;
    return enabled && !(id == ctl::IDC_SEND_COMMAND && m_commandPending);
}
