/*
 * Appends lines to one text buffer and finds them again by index: m_ends bounds each row's text,
 * m_firstLines points to its first entry in m_times.
 */
#include "qt/LogLines.h"

bool LogLines::Append(std::string_view line, bool detail, std::int64_t timeMs) {
    // Stored before the fold test, so that a folded line keeps its time too; a new row's first
    // time is therefore at size - 1.
    m_times.push_back(timeMs);
    if (Count() > 0 && IsDetail(Count() - 1) == detail && Line(Count() - 1) == line) {
        return false;
    }
    m_text.append(line);
    m_ends.push_back(m_text.size());
    m_details.push_back(detail);
    m_firstLines.push_back(m_times.size() - 1);
    return true;
}

void LogLines::Clear() {
    // Give the memory back: a cleared log may have held millions of lines.
    std::string().swap(m_text);
    std::vector<std::size_t>().swap(m_ends);
    std::vector<bool>().swap(m_details);
    std::vector<std::size_t>().swap(m_firstLines);
    std::vector<std::int64_t>().swap(m_times);
}

std::string_view LogLines::Line(int row) const {
    const auto i = static_cast<std::size_t>(row);
    const std::size_t begin = i == 0 ? 0 : m_ends[i - 1];
    return std::string_view(m_text).substr(begin, m_ends[i] - begin);
}

std::int64_t LogLines::Repeats(int row) const {
    const auto i = static_cast<std::size_t>(row);
    // The last row runs to the end of m_times: lines A, A, B give m_firstLines {0, 2}, so the
    // repeats are 2 - 0 = 2 and 3 - 2 = 1.
    const std::size_t end = i + 1 < m_firstLines.size() ? m_firstLines[i + 1] : m_times.size();
    return static_cast<std::int64_t>(end - m_firstLines[i]);
}

std::int64_t LogLines::TimeMs(int row, std::int64_t nth) const {
    return m_times[m_firstLines[static_cast<std::size_t>(row)] + static_cast<std::size_t>(nth)];
}
