#pragma once

#include <string>

#include "cli/UnitEvents.h"
#include "dialog/EventSubscriber.h"

// Hands a dialog's events, named by a unit, to whoever takes a run's events.
class UnitEventTap : public EventSubscriber {
public:
    UnitEventTap(UnitEvents& target, std::string unit) : m_target(target), m_unit(std::move(unit)) {}
    void Deliver(const Event& event) override { m_target.Take(m_unit, event); }

private:
    UnitEvents& m_target;
    const std::string m_unit;
};
