#pragma once

#include <string>

#include "base/Event.h"

// Whoever takes the events of a run: of its one dialog (unit ""), or of the
// units of a run on several devices, named. Take is called in each unit's
// log order, from any thread, and must return at once.
class UnitEvents {
public:
    virtual ~UnitEvents() = default;
    virtual void Take(const std::string& unit, const Event& event) = 0;
};
