#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The log panel's lines, kept back to back in one buffer: a million lines
// cost one allocation's worth of bookkeeping each way, and clearing is
// immediate.
class LogLines {
public:
    // A detail is a text the tool adds to explain a line; it is shown muted.
    // The time is when the line was logged, in milliseconds since the epoch.
    void Append(std::string_view line, bool detail = false, std::int64_t timeMs = 0);
    void Clear();
    int Count() const { return static_cast<int>(m_ends.size()); }
    // The line at index (0 <= index < Count()).
    std::string_view Line(int index) const;
    bool IsDetail(int index) const { return m_details[static_cast<std::size_t>(index)]; }
    std::int64_t TimeMs(int index) const { return m_times[static_cast<std::size_t>(index)]; }

private:
    std::string m_text;
    std::vector<std::size_t> m_ends;
    std::vector<bool> m_details;
    std::vector<std::int64_t> m_times;
};
