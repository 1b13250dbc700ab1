/*
 * Turns each call of the run's output into one JSON object through EventJson and writes it to the
 * stream as a single line. Rows, notes and verdicts are stamped with the time of the call, while
 * an event goes through as it came.
 */
#include "cli/JsonOutput.h"

#include "base/OutputStream.h"
#include "cli/EventJson.h"

JsonOutput::JsonOutput(OutputStream& out, std::string ownUnit) : m_out(out), m_ownUnit(std::move(ownUnit)) {}

bool JsonOutput::Shows(const Event& event) const { return EventJson::Shows(event.Type()); }

void JsonOutput::Take(const std::string& unit, const Event& event) {
    // An event for which EventJson gives no object writes no line.
    if (const auto object = EventJson::FromEvent(event, unit)) {
        Write(*object);
    }
}

void JsonOutput::Row(const std::string& text, const nlohmann::ordered_json& fields) {
    Write(EventJson::FromRow(text, fields, EventJson::Clock::now()));
}

void JsonOutput::Note(const std::string& unit, const std::string& text) {
    // A note travels as a DetailEvent, under this process's own unit when the caller names none.
    Event detail = DetailEvent{text};
    detail.wallTime = EventJson::Clock::now();
    Take(unit.empty() ? m_ownUnit : unit, detail);
}

void JsonOutput::UnitFinished(const std::string& unit, const RunVerdict& verdict) {
    Write(EventJson::FromVerdict(verdict, unit, EventJson::Clock::now()));
}

void JsonOutput::Finish(const RunVerdict& verdict, const UnitVerdicts&) {
    Write(EventJson::FromVerdict(verdict, m_ownUnit, EventJson::Clock::now()));
}

void JsonOutput::Write(const nlohmann::ordered_json& object) { m_out.Write(EventJson::Line(object) + "\n"); }
