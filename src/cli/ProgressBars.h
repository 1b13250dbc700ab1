#pragma once

#include <string>
#include <utility>
#include <vector>

class OutputStream;

// The progress bars of a run on a terminal, one per unit whose transfer is
// under way, drawn as the last lines of the terminal. Whoever prints
// anything else takes the bars off first and draws them again after, so no
// text ever lands on a bar. The caller serialises every call.
class ProgressBars {
public:
    // Draws on `terminal` (standard error), or nothing at all when null.
    explicit ProgressBars(OutputStream* terminal);
    bool Shown() const { return m_terminal != nullptr; }

    // Shows a unit's bar at `percent`, or takes it away for good.
    void Set(const std::string& unit, int percent, bool shown);
    void Clear();
    void Redraw();

    static constexpr int BAR_WIDTH = 40;

private:
    std::string BarLine(const std::string& unit, int percent) const;

    OutputStream* m_terminal;
    std::vector<std::pair<std::string, int>> m_bars;  // in the order they appeared
    int m_drawn = 0;  // bar lines on the screen now
};
