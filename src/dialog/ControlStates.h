#pragma once

#include <map>
#include <mutex>

#include "base/Event.h"

// The enabled state each control shows, kept between the dialog (and its
// operations) and the event log: a State event posted through it is passed
// on with what the control shows once it was set (not) enabled, and every
// other event as it is. "Send Command" shows disabled from the moment a
// typed command is made until the result of its exchange has been posted.
// Any thread.
class ControlStates : public EventSink {
public:
    explicit ControlStates(EventSink& log);

    void Post(Event event) override;
    // A typed command is on its way: "Send Command" shows disabled until its result.
    void CommandPending();

private:
    bool ShownEnabled(int id) const;
    void PostShown(int id);

    EventSink& m_log;
    std::mutex m_mutex;
    std::map<int, bool> m_enabled;
    bool m_commandPending = false;
};
