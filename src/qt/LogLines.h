#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The log panel's lines, kept back to back in one buffer: a million lines
// cost one allocation's worth of bookkeeping each way, and clearing is
// immediate. A line that repeats the one before it (same text, both details
// or both not) is folded into that one's row, which counts it; every line
// keeps its own time.
class LogLines {
public:
    // A detail is a text the tool adds to explain a line; it is shown muted.
    // The time is when the line was logged, in milliseconds since the epoch.
    // True when the line made a row of its own, false when it was folded.
    bool Append(std::string_view line, bool detail = false, std::int64_t timeMs = 0);
    void Clear();
    // Rows, each one line or several folded.
    int Count() const { return static_cast<int>(m_ends.size()); }
    // The row's line (0 <= row < Count()).
    std::string_view Line(int row) const;
    bool IsDetail(int row) const { return m_details[static_cast<std::size_t>(row)]; }
    // How many lines the row stands for.
    std::int64_t Repeats(int row) const;
    // When the row's `nth` line (0: its first) was logged.
    std::int64_t TimeMs(int row, std::int64_t nth = 0) const;

private:
    std::string m_text;
    std::vector<std::size_t> m_ends;
    std::vector<bool> m_details;
    // Where each row's lines start in m_times, which has one entry a line.
    std::vector<std::size_t> m_firstLines;
    std::vector<std::int64_t> m_times;
};
