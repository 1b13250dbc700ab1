#include "qt/LogLines.h"

void LogLines::Append(std::string_view line, bool detail, std::int64_t timeMs) {
    m_text.append(line);
    m_ends.push_back(m_text.size());
    m_details.push_back(detail);
    m_times.push_back(timeMs);
}

void LogLines::Clear() {
    // Give the memory back: a cleared log may have held millions of lines.
    std::string().swap(m_text);
    std::vector<std::size_t>().swap(m_ends);
    std::vector<bool>().swap(m_details);
    std::vector<std::int64_t>().swap(m_times);
}

std::string_view LogLines::Line(int index) const {
    const auto i = static_cast<std::size_t>(index);
    const std::size_t begin = i == 0 ? 0 : m_ends[i - 1];
    return std::string_view(m_text).substr(begin, m_ends[i] - begin);
}
