#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "cli/RoutineLines.h"
#include "cli/TextDigest.h"

struct CliOptions;

// cycle for people: what it sends how often for how long, its exchanges
// and their answers as a progress line (with the time left when it runs
// for --seconds), what went wrong (a failure said again and again is said
// once until an answer comes), and how it ended. The exchanges' lines are
// for --verbose and the test log; what the log says around the cycle shows
// but for its routine lines.
class CycleDigest : public TextDigest {
public:
    explicit CycleDigest(const CliOptions& options);

    void Take(const Event& event, Sink& sink) override;
    void Finish(const RunVerdict& verdict, Sink& sink) override;

private:
    using Clock = ProgressLines::Clock;

    void TakeLine(const Event& event, const std::string& line, Sink& sink);
    std::string Counts() const;

    RoutineLines m_routine;
    std::string m_summary;
    std::optional<std::chrono::duration<double>> m_length;  // nothing: until stopped
    std::optional<Clock::time_point> m_began;
    int m_exchanges = 0;
    int m_answered = 0;
    std::string m_lastProblem;
};
