#pragma once

#include <QAbstractScrollArea>
#include <array>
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
class CLogListBox : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CLogListBox(QWidget* parent = nullptr);

    // A detail (a reason the tool adds) is shown in a muted colour.
    void AppendLine(std::string_view line, bool detail = false);
    void Clear();

    int Count() const { return m_lines.Count(); }
    std::string Line(int index) const;
    bool IsDetail(int index) const;
    // The selected line, -1 when none is.
    int SelectedIndex() const { return m_selected; }
    // Selects a line and scrolls it into view, as a click or a key does.
    void SelectLine(int index);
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
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    static QString Displayed(std::string_view line);
    void MeasureCharacters();
    int FullyVisibleLines() const;
    void RecomputeExtent();
    void UpdateScrollBars();
    void ScrollIntoView(int index);
    void MoveSelection(int delta);

    LogLines m_lines;
    // Advance of every 8-bit character in the panel's font, 0 for controls.
    std::array<qreal, 256> m_advances{};
    int m_extent = 0;
    int m_selected = -1;
};
