#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "qt/LogLines.h"

// The log panel: lines appended at the end, the newest one selected and
// scrolled into view, the horizontal scroll range following the widest line
// inserted since the last clear. Only the visible lines are ever laid out or
// painted, so the panel stays quick however many lines it holds. Control
// characters (the CR that ends a device's reply, say) are neither drawn nor
// measured. Text is set without kerning, as the dialog's list box did, so a
// line's width is the sum of its characters' advances.
//
// Beyond the dialog's list box: a range of lines can be selected (Shift with
// a click or a key, or a drag) and copied, and a column in front of the
// lines can show when each was logged (off unless asked for). A line that
// repeats the one before it is shown folded into that one's row, which says
// how many it stands for ("Send the UPS firmware data OK ×1 024"); a
// copy still has every line.
class CLogListBox : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CLogListBox(QWidget* parent = nullptr);

    // A detail (a reason the tool adds) is shown in a muted colour. The time
    // is when the line was logged, for the time-stamp column.
    void AppendLine(std::string_view line, bool detail = false,
                    std::chrono::system_clock::time_point time = std::chrono::system_clock::now());
    void Clear();

    // Rows: a folded row counts once.
    int Count() const { return m_lines.Count(); }
    // The row's line, without the count of a folded row.
    std::string Line(int index) const;
    bool IsDetail(int index) const;
    // How many lines the row stands for (1 unless folded).
    std::int64_t Repeats(int index) const;
    // The row as it reads on screen: its line, and the count when folded.
    QString ShownText(int index) const;
    // " ×1 024": what a folded row of this many lines adds to its line.
    static std::string RepeatSuffix(std::int64_t repeats);
    // The selected line (the end of a selected range that moves), -1 when
    // none is.
    int SelectedIndex() const { return m_selected; }
    // Selects a line and scrolls it into view, as a click or a key does.
    void SelectLine(int index);
    // Moves the moving end of the selection there, as Shift with a click or
    // a key does; the other end stays.
    void ExtendSelection(int index);
    void SelectAll();
    // The first and last selected line; {-1, -1} when none is.
    std::pair<int, int> SelectionRange() const;
    // The selected lines as shown (with their times while the column is
    // shown), one per line of text; a folded row gives each of its lines.
    QString SelectedText() const;
    // Puts SelectedText() on the clipboard; nothing when no line is selected.
    void CopySelection() const;

    // The column in front of the lines that shows when each was logged
    // (local time of day, milliseconds included).
    void SetTimeColumnShown(bool shown);
    bool TimeColumnShown() const { return m_timeColumn; }
    int TimeColumnWidth() const;
    static QString TimeText(std::int64_t timeMs);
    // The first line shown at the top.
    int TopIndex() const;
    int LineHeight() const;

    // The width that horizontal scrolling covers: the widest line's width
    // plus the margin, 0 when the panel is empty. It never shrinks while
    // lines are added.
    int HorizontalExtent() const { return m_extent; }
    // A line's width as the extent counts it (margin included).
    int ExtentOf(std::string_view line) const;

    static constexpr int EXTENT_MARGIN = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    static QString Displayed(std::string_view line);
    void MeasureCharacters();
    int FullyVisibleLines() const;
    void RecomputeExtent();
    // The extent of a row as shown, its count included.
    int RowExtent(int index) const;
    void UpdateScrollBars();
    void ScrollIntoView(int index);
    void MoveSelection(int delta, bool extend);
    int RowAt(int y) const;
    // The row's `nth` line with its time while the column is shown.
    QString CopiedLine(int index, std::int64_t nth) const;

    LogLines m_lines;
    // Advance of every 8-bit character in the panel's font, 0 for controls.
    std::array<qreal, 256> m_advances{};
    int m_extent = 0;
    int m_selected = -1;
    int m_anchor = -1;
    bool m_timeColumn = false;
};
