#include "dialog/BatteryTestRun.h"

#include <cstdio>

#include "dialog/DeviceSession.h"
#include "dialog/ExchangeReport.h"
#include "protocol/TypedCommandExchange.h"
#include "protocol/ReplyDecoders.h"

namespace {

const std::string PREFIX = BatteryTestRun::DETAIL_PREFIX;

std::string Volts(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f V", value);
    return text;
}

// Without a CR, find gives npos and substr keeps the whole text.
std::string WithoutCr(const std::string& text) { return text.substr(0, text.find('\r')); }

}  // namespace

BatteryTestRun::BatteryTestRun(DeviceSession& session, EventSink& events, const StopFlag& stop, ExchangeCut& cut)
    : m_session(session), m_events(events), m_stop(stop), m_cut(cut) {}

ConsoleReply BatteryTestRun::Exchange(const std::string& command) {
    const ConsoleReply stopped{false, {}, LinkFault{LinkFault::Kind::Interrupted, 0}, {}};
    const LinkLease::Guard lease = m_session.Lease().Acquire(LinkLease::OPERATION_PATIENCE);
    if (!lease) {
        return stopped;
    }
    if (!m_cut.Begin()) {
        // After the stop the command (CT) goes out, and nothing waits.
        if (m_link == LINK_HID) {
            ConsoleQuery::Send(m_session.Hid(), command);
        } else {
            ConsoleQuery::Send(m_session.Serial(), command);
        }
        PostExchange(m_events, command, false, {});
        return stopped;
    }
    ConsoleReply reply = m_link == LINK_HID ? ConsoleQuery::OverHid(m_session.Hid(), command)
                                            : ConsoleQuery::OverSerial(m_session.Serial(), command);
    m_cut.End();
    PostExchange(m_events, command, reply.complete, reply.text);
    return reply;
}

BatteryTestResult BatteryTestRun::Run(const BatteryTestRequest& request) {
    const BatteryTestPlan& plan = request.plan;
    m_link = m_session.Mode();
    BatteryTestResult result;
    result.command = WithoutCr(plan.Command());
    m_events.Detail(PREFIX + plan.Describe());
    std::string problem;
    bool answered = false;
    result.before = ReadStatus(problem, answered);
    if (!result.before) {
        // A unit that answers, but not with its status, is not tested: the
        // test failed (1 is for a stop), as it does for a unit testing already.
        result.outcome = answered ? Outcome::Refused : Outcome::NoAnswer;
        result.reasons.push_back("no status came before the test: " + problem);
        return result;
    }
    if (result.before->testInProgress || result.before->utilityFail) {
        result.outcome = Outcome::Refused;
        result.reasons.push_back(result.before->utilityFail
                                     ? "the utility failed before the test: the UPS runs on its battery"
                                     : "the UPS is testing already; end that test first (CT)");
        return result;
    }
    result.nominalBatteryVolts = NominalBatteryVolts();
    BatteryTestJudge judge(plan, *result.before, result.nominalBatteryVolts);
    result.voltageBound = judge.VoltageBound();
    if (result.voltageBound) {
        m_events.Detail(PREFIX + "the battery voltage must stay at or above " + Volts(*result.voltageBound) +
                        " (Q1 reads " + Volts(result.before->batteryVoltage.value_or(0)) + " before the test)");
    }
    if (m_stop.IsRequested()) {
        result.reasons.push_back("stopped before the test began");
        return result;
    }
    const Clock::time_point started = Clock::now();
    const ConsoleReply reply = Exchange(plan.Command());
    result.ran = true;
    if (reply.complete && IsRefusal(WithoutCr(reply.text))) {
        judge.Fail("the UPS refused the test (it answered " + WithoutCr(reply.text) + ")");
        Conclude(judge, result);
        return result;
    }
    if (Follow(judge, started, result) == BatteryTestJudge::Step::EndNow) {
        EndTest(result);
    }
    Conclude(judge, result);
    return result;
}

std::optional<Q1Status> BatteryTestRun::ReadStatus(std::string& problem, bool& answered) {
    const ConsoleReply reply = Exchange("Q1\r");
    answered = reply.complete;
    if (!reply.complete) {
        problem = reply.fault.Describe();
        return std::nullopt;
    }
    return DecodeQ1(reply.text, problem);
}

std::optional<double> BatteryTestRun::NominalBatteryVolts() {
    const ConsoleReply reply = Exchange("F\r");
    std::string problem = reply.fault.Describe();
    std::optional<double> nominal;
    if (reply.complete) {
        if (const auto ratings = DecodeReply("F", reply.text, problem)) {
            nominal = ratings->Number("battery.voltage.nominal");
        }
    }
    if (!nominal || *nominal <= 0) {
        m_events.Detail(PREFIX + "F told no nominal battery voltage (" + problem +
                        "): the battery voltage is not judged");
        return std::nullopt;
    }
    m_events.Detail(PREFIX + "nominal battery voltage " + Volts(*nominal) + " (F)");
    return nominal;
}

BatteryTestJudge::Step BatteryTestRun::Follow(BatteryTestJudge& judge, Clock::time_point started,
                                              BatteryTestResult& result) {
    for (;;) {
        // The sleep comes before the first reading, which gives the UPS one interval to begin the
        // test. A stop cuts it short, and the caller then sends CT.
        if (!m_stop.SleepFor(BatteryTestJudge::SAMPLE_INTERVAL)) {
            return BatteryTestJudge::Step::EndNow;
        }
        std::string problem;
        bool answered = false;
        const std::optional<Q1Status> status = ReadStatus(problem, answered);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        BatteryTestJudge::Step step = BatteryTestJudge::Step::Running;
        if (status) {
            result.readings.push_back({static_cast<double>(elapsed.count()) / 1000.0, *status});
            step = judge.Take(elapsed, *status);
        } else {
            step = judge.Missed();
            // Contact is lost only when the judge gives up on a Q1 that got no complete reply. If
            // the last reply came but did not decode, the flag stays false and Conclude reports
            // Refused, not NoAnswer.
            result.lostContact = step == BatteryTestJudge::Step::EndNow && !answered;
        }
        if (step == BatteryTestJudge::Step::Ended || step == BatteryTestJudge::Step::EndNow) {
            return step;
        }
    }
}

void BatteryTestRun::EndTest(BatteryTestResult& result) {
    Exchange("CT\r");
    result.endedByTool = true;
    m_events.Detail(PREFIX + "the tool ended the test (CT)");
}

void BatteryTestRun::Conclude(const BatteryTestJudge& judge, BatteryTestResult& result) {
    result.testSeconds = static_cast<double>(judge.TestLength().count()) / 1000.0;
    result.reasons = judge.Reasons();
    if (m_stop.IsRequested()) {
        result.outcome = Outcome::Failed;
        result.reasons.insert(result.reasons.begin(), "stopped before the test ended");
    } else if (judge.Passed()) {
        result.outcome = Outcome::Succeeded;
        result.passed = true;
    } else {
        result.outcome = result.lostContact ? Outcome::NoAnswer : Outcome::Refused;
    }
    char text[160];
    std::snprintf(text, sizeof text, "the UPS tested for %.1f s; ", result.testSeconds);
    std::string summary = text;
    const std::optional<double> volts = result.before ? result.before->batteryVoltage : std::nullopt;
    summary += volts ? "battery voltage " + Volts(*volts) + " before" : std::string("no battery voltage before");
    if (const std::optional<double> lowest = judge.LowestBatteryVolts()) {
        summary += ", at least " + Volts(*lowest) + " during the test";
    }
    m_events.Detail(PREFIX + (result.passed ? "passed: " + summary : "failed: " + result.Reason() + " (" + summary + ")"));
}
