/*
 * Keeps a list of units with their percents and draws it as the terminal's last lines, taking the
 * bars off before each change and drawing them again after. m_drawn links Clear and Redraw: it
 * tells how many lines to erase, so other text must be printed after Clear and before Redraw. A
 * null terminal turns all drawing off.
 */
#include "cli/ProgressBars.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "base/OutputStream.h"

namespace {

constexpr const char* ERASE_LINE = "\r\033[K";
constexpr const char* UP_AND_ERASE = "\033[1A\033[K";
// A bar line one column short of the terminal's width never wraps, so the
// lines to take off are the lines drawn.
constexpr int MIN_BAR_WIDTH = 10;

int TerminalColumns(const OutputStream& terminal) {
    winsize size{};
    if (ioctl(terminal.Fd(), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return 80;
    }
    return size.ws_col;
}

}  // namespace

ProgressBars::ProgressBars(OutputStream* terminal) : m_terminal(terminal) {}

void ProgressBars::Set(const std::string& unit, int percent, bool shown) {
    if (m_terminal == nullptr) {
        return;
    }
    const auto bar = std::find_if(m_bars.begin(), m_bars.end(), [&unit](const auto& entry) { return entry.first == unit; });
    // Clear leaves m_bars alone, so the iterator found above stays valid.
    Clear();
    if (!shown) {
        if (bar != m_bars.end()) {
            m_bars.erase(bar);
        }
    } else if (bar == m_bars.end()) {
        m_bars.emplace_back(unit, percent);
    } else {
        bar->second = percent;
    }
    Redraw();
}

void ProgressBars::Clear() {
    if (m_terminal == nullptr || m_drawn == 0) {
        return;
    }
    // Redraw ends without a newline, so the cursor is still on the last bar: three bars take one
    // ERASE_LINE and two UP_AND_ERASE.
    std::string erase = ERASE_LINE;
    for (int line = 1; line < m_drawn; ++line) {
        erase += UP_AND_ERASE;
    }
    m_terminal->Write(erase);
    m_drawn = 0;
}

void ProgressBars::Redraw() {
    if (m_terminal == nullptr || m_bars.empty()) {
        return;
    }
    std::string lines;
    for (const auto& [unit, percent] : m_bars) {
        lines += (lines.empty() ? "" : "\n") + BarLine(unit, percent);
    }
    m_terminal->Write(lines);
    m_drawn = static_cast<int>(m_bars.size());
}

std::string ProgressBars::BarLine(const std::string& unit, int percent) const {
    const std::string prefix = unit.empty() ? "" : "[" + unit + "] ";
    const int fixed = static_cast<int>(prefix.size()) + 9;  // "[", "] ", "100 %"
    // With 40 columns and no unit name, width is 40 - 1 - 9 = 30, and 37 percent fills 37 * 30 /
    // 100 = 11 cells, rounded down. Clamping percent keeps both string lengths below from going
    // negative.
    const int width = std::clamp(TerminalColumns(*m_terminal) - 1 - fixed, MIN_BAR_WIDTH, BAR_WIDTH);
    const int clamped = std::clamp(percent, 0, 100);
    const int filled = clamped * width / 100;
    char number[16];
    std::snprintf(number, sizeof number, "%3d %%", clamped);
    return prefix + "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(width - filled), ' ') + "] " + number;
}
