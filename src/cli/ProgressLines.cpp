/*
 * Keeps one entry per unit and turns its progress into either bars redrawn in place or plain lines
 * at a slowing pace. Show stores the newest line; in bar style it then runs Clear and Redraw,
 * otherwise it prints only when the pace allows. Clear relies on m_drawn, which Redraw sets, so it
 * must run before the next Redraw and before other text is written.
 */
#include "cli/ProgressLines.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "base/OutputStream.h"

namespace {

constexpr const char* ERASE_LINE = "\r\033[K";
constexpr const char* UP_AND_ERASE = "\033[1A\033[K";
// A bar line one column short of the terminal's width never wraps, so the
// lines to take off are the lines drawn.
constexpr int MIN_BAR_WIDTH = 10;
// Stands in when the stream has no window size to ask for, or reports a width of 0.
constexpr int DEFAULT_COLUMNS = 80;

int TerminalColumns(const OutputStream& terminal) {
    winsize size{};
    if (ioctl(terminal.Fd(), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return DEFAULT_COLUMNS;
    }
    return size.ws_col;
}

std::string UnitPrefix(const std::string& unit) { return unit.empty() ? std::string() : "[" + unit + "] "; }

}  // namespace

ProgressLines::ProgressLines(OutputStream& stream, Style style) : m_stream(stream), m_style(style) {}

ProgressLines::Entry* ProgressLines::Find(const std::string& unit) {
    const auto entry =
        std::find_if(m_entries.begin(), m_entries.end(), [&unit](const Entry& e) { return e.unit == unit; });
    return entry == m_entries.end() ? nullptr : &*entry;
}

void ProgressLines::Show(const std::string& unit, const ProgressLine& line, Clock::time_point time) {
    if (m_style == Style::None) {
        return;
    }
    Entry* entry = Find(unit);
    if (entry == nullptr) {
        // The entry starts with printed equal to time, so in plain style a unit's first call
        // prints nothing and its first line comes five seconds later at the earliest.
        m_entries.push_back(Entry{unit, line, time, time});
        entry = &m_entries.back();
    }
    entry->line = line;
    if (m_style == Style::Bar) {
        Clear();
        Redraw();
        return;
    }
    // A unit 20 seconds in waits the five-second minimum; one 200 seconds in waits 20 seconds
    // between lines.
    const auto period = std::max<Clock::duration>(PLAIN_LEAST_PERIOD, (time - entry->began) / 10);
    if (time - entry->printed >= period) {
        entry->printed = time;
        PrintPlain(*entry);
    }
}

void ProgressLines::Done(const std::string& unit) {
    Entry* entry = Find(unit);
    if (entry == nullptr) {
        return;
    }
    // Clear goes by m_drawn and not by the entries, so the bar about to be erased from the list is
    // still counted and taken off.
    Clear();
    m_entries.erase(m_entries.begin() + (entry - m_entries.data()));
    Redraw();
}

void ProgressLines::PrintPlain(const Entry& entry) {
    m_stream.Write(UnitPrefix(entry.unit) + entry.line.text + "\n");
}

void ProgressLines::Clear() {
    if (m_style != Style::Bar || m_drawn == 0) {
        return;
    }
    // The cursor rests at the end of the last bar, as Redraw ends without a newline. That line is
    // erased where it stands, and only the other m_drawn - 1 lines need a step up.
    std::string erase = ERASE_LINE;
    for (int line = 1; line < m_drawn; ++line) {
        erase += UP_AND_ERASE;
    }
    m_stream.Write(erase);
    m_drawn = 0;
}

void ProgressLines::Redraw() {
    if (m_style != Style::Bar || m_entries.empty()) {
        return;
    }
    std::string lines;
    for (const Entry& entry : m_entries) {
        lines += (lines.empty() ? "" : "\n") + BarLine(entry);
    }
    m_stream.Write(lines);
    m_drawn = static_cast<int>(m_entries.size());
}

std::string ProgressLines::BarLine(const Entry& entry) const {
    const int columns = TerminalColumns(m_stream) - 1;
    std::string line = UnitPrefix(entry.unit);
    if (entry.line.percent) {
        // With no unit prefix, a text of 36 characters and 80 columns, fixed is 39 and width is 79
        // - 39 = 40; 31 percent then fills 31 * 40 / 100 = 12 places.
        const int fixed = static_cast<int>(line.size() + entry.line.text.size()) + 3;  // "[", "] "
        const int width = std::clamp(columns - fixed, MIN_BAR_WIDTH, BAR_WIDTH);
        const int filled = std::clamp(*entry.line.percent, 0, 100) * width / 100;
        line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(width - filled), ' ') + "] ";
    }
    line += entry.line.text;
    // The minimum bar width can push the line past the terminal's edge, so it is cut here to keep
    // one bar on one row, as Clear counts on.
    if (static_cast<int>(line.size()) > columns) {
        line.resize(static_cast<std::size_t>(std::max(columns, 0)));
    }
    return line;
}
