#pragma once

#include <string>

#include "cli/RunOutput.h"

class OutputStream;

// The output for scripts (--json): JSON Lines on standard output, one object
// per event (see EventJson), the run's result always last, and nothing else
// anywhere. One thread at a time: the run's writer.
class JsonOutput : public RunOutput {
public:
    // ownUnit: the unit this process is, when it is one of several ("": none).
    explicit JsonOutput(OutputStream& out, std::string ownUnit = {});

    bool Shows(const Event& event) const override;
    void Take(const std::string& unit, const Event& event) override;
    void Row(const std::string& text, const nlohmann::ordered_json& fields) override;
    void Note(const std::string& unit, const std::string& text) override;
    void UnitFinished(const std::string& unit, const RunVerdict& verdict) override;
    void Finish(const RunVerdict& verdict, const UnitVerdicts& units) override;

private:
    void Write(const nlohmann::ordered_json& object);

    OutputStream& m_out;
    std::string m_ownUnit;
};
