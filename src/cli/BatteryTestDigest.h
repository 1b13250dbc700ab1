#pragma once

#include <optional>
#include <string>

#include "cli/RoutineLines.h"
#include "cli/TextDigest.h"
#include "protocol/BatteryTestPlan.h"

struct CliOptions;

// battery-test for people: the test's own details (which test, the bound
// of the battery voltage, the verdict), its time and the battery voltage
// as a progress line while it runs, and what went wrong; the verdict's line
// is the command's own; every line of the log but the routine ones shows.
class BatteryTestDigest : public TextDigest {
public:
    explicit BatteryTestDigest(const CliOptions& options);

    void Take(const Event& event, Sink& sink) override;
    void Finish(const RunVerdict& verdict, Sink& sink) override;

private:
    using Clock = ProgressLines::Clock;

    void TakeExchange(const Event& event, const ExchangeEvent& exchange, Sink& sink);

    RoutineLines m_routine;
    BatteryTestPlan m_plan;
    std::string m_command;  // the test's command, without its CR
    std::optional<Clock::time_point> m_testBegan;
};
