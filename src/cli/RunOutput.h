#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "cli/RunVerdict.h"
#include "cli/UnitEvents.h"

// What a run shows: text for people or JSON Lines for scripts.
class RunOutput : public UnitEvents {
public:
    using UnitVerdicts = std::vector<std::pair<std::string, RunVerdict>>;

    // Whether the event shows at all; any thread, and at once.
    virtual bool Shows(const Event& event) const = 0;
    // One row of list or scan (or a line of --help): its text and, for JSON, its fields.
    virtual void Row(const std::string& text, const nlohmann::ordered_json& fields) = 0;
    // A detail of the command line's own, as the dialog's details are shown.
    virtual void Note(const std::string& unit, const std::string& text) = 0;
    // A unit of a run on several devices has ended.
    virtual void UnitFinished(const std::string& unit, const RunVerdict& verdict) = 0;
    // The run has ended; `units` in the order they were given (none for one device).
    virtual void Finish(const RunVerdict& verdict, const UnitVerdicts& units) = 0;
};
