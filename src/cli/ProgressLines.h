#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/ProgressLine.h"

class OutputStream;

// The progress of a run on standard error, one line per unit whose work is
// under way. On a terminal each is a bar drawn as the last lines of the
// screen and redrawn in place: whoever prints anything else takes the bars
// off first and draws them again after, so no text ever lands on a bar.
// Elsewhere (a pipe, a file, TERM=dumb) they are plain lines, never escape
// codes, at a pace that slows as the run goes on: one at most every five
// seconds, and never more often than a tenth of the time the run has taken
// (the result that follows says how it ended). The caller serialises every
// call.
class ProgressLines {
public:
    using Clock = std::chrono::system_clock;
    enum class Style { None, Bar, Plain };

    ProgressLines(OutputStream& stream, Style style);
    Style Shown() const { return m_style; }

    // A unit's progress at `time` (the event's, so that the pace follows the
    // run's own clock).
    void Show(const std::string& unit, const ProgressLine& line, Clock::time_point time);
    // The unit's work is done: its bar goes.
    void Done(const std::string& unit);
    void Clear();
    void Redraw();

    static constexpr int BAR_WIDTH = 40;
    static constexpr std::chrono::seconds PLAIN_LEAST_PERIOD{5};

private:
    struct Entry {
        std::string unit;
        ProgressLine line;
        Clock::time_point began;
        Clock::time_point printed;
    };

    Entry* Find(const std::string& unit);
    void PrintPlain(const Entry& entry);
    std::string BarLine(const Entry& entry) const;

    OutputStream& m_stream;
    Style m_style;
    std::vector<Entry> m_entries;  // in the order they appeared
    int m_drawn = 0;               // bar lines on the screen now
};
