/*
 * Turns the event stream of a battery test into readable lines and one progress line. The exchange
 * that carries the test's own command starts a clock, and each later Q1 exchange redraws the
 * progress from it. The first detail with the test's prefix after that stops the clock, so further
 * Q1 exchanges draw nothing.
 */
#include "cli/BatteryTestDigest.h"

#include <cstdio>

#include "cli/CliOptions.h"
#include "dialog/BatteryTestRun.h"

namespace {

constexpr const char* STATUS_COMMAND = "Q1";

}  // namespace

// m_command is built from m_plan, which must stay declared before it. The cut at the CR makes
// "T\r" into "T", the form that exchange.command is compared with.
BatteryTestDigest::BatteryTestDigest(const CliOptions& options)
    : m_plan(options.batteryTest), m_command(m_plan.Command().substr(0, m_plan.Command().find('\r'))) {}

void BatteryTestDigest::Take(const Event& event, Sink& sink) {
    if (const auto* line = event.As<LineEvent>()) {
        if (!m_routine.IsRoutine(line->text)) {
            sink.Say(Part::Result, line->text);
        }
    } else if (const auto* detail = event.As<DetailEvent>()) {
        const bool own = detail->text.starts_with(BatteryTestRun::DETAIL_PREFIX);
        if (own && m_testBegan) {
            sink.ProgressDone();  // what it tells once the test runs is how it ended
            m_testBegan.reset();
        }
        sink.Say(own ? Part::Note : Part::Problem, detail->text);
    } else if (const auto* box = event.As<BoxEvent>()) {
        sink.Box(*box);
    } else if (const auto* exchange = event.As<ExchangeEvent>()) {
        TakeExchange(event, *exchange, sink);
    }
}

void BatteryTestDigest::TakeExchange(const Event& event, const ExchangeEvent& exchange, Sink& sink) {
    if (exchange.command == m_command) {
        m_testBegan = event.wallTime;
        return;
    }
    if (!m_testBegan || exchange.command != STATUS_COMMAND) {
        return;
    }
    const std::chrono::duration<double> elapsed = event.wallTime - *m_testBegan;
    ProgressLine progress{std::nullopt, "testing " + ProgressLine::DurationText(elapsed)};
    if (const std::optional<std::chrono::seconds> planned = m_plan.PlannedLength()) {
        const std::chrono::duration<double> length = *planned;
        // 3 s into a planned 10 s gives 30; a test that overruns its plan stays at 100.
        progress.percent = static_cast<int>(std::min(100.0, 100.0 * elapsed / length));
        progress.text += " of " + ProgressLine::DurationText(*planned) + ", " + std::to_string(*progress.percent) +
                         " %" + ProgressLine::LeftText(elapsed, elapsed.count(), length.count());
    }
    if (const std::optional<double> volts = exchange.decoded ? exchange.decoded->Number("battery.voltage")
                                                             : std::nullopt) {
        char text[32];
        std::snprintf(text, sizeof text, ", battery %.2f V", *volts);
        progress.text += text;
    }
    sink.Progress(progress, event.wallTime);
}

// Also ends the progress line of a run that broke off without a closing detail.
void BatteryTestDigest::Finish(const RunVerdict&, Sink& sink) { sink.ProgressDone(); }
