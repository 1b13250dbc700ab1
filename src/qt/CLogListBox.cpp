/*
 * Draws and drives a scrolling log whose rows live in m_lines. The vertical scroll bar's value is
 * the index of the top row and the horizontal one's is a pixel offset, so painting, hit testing
 * and keys all read the position from there. Mouse and keys end in SelectLine or ExtendSelection,
 * which move the selection, scroll and repaint. Whatever changes the rows, the font, the time
 * column or the size must call UpdateScrollBars, since the ranges are derived from these.
 */
#include "qt/CLogListBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace {

// Where a line's text starts inside the panel.
constexpr int TEXT_INDENT = 1;
// Room between the time-stamp column and the line.
constexpr const char* TIME_COLUMN_GAP = "  ";
constexpr const char* TIME_FORMAT = "HH:mm:ss.zzz";

// Covers 0x00 to 0x1F and 0x7F to 0x9F; 0xA0, the no-break space, counts as printable, which
// RepeatSuffix relies on.
bool IsControlCharacter(unsigned char c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

CLogListBox::CLogListBox(QWidget* parent) : QAbstractScrollArea(parent) {
    // Only these two attributes are set here; family and size still come
    // from the dialog.
    QFont unkerned;
    unkerned.setKerning(false);
    unkerned.setStyleStrategy(QFont::PreferNoShaping);
    setFont(unkerned);
    // Has to follow setFont, because the advances are taken from the widget's current font.
    MeasureCharacters();
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Both scroll bars stay on screen and are disabled while not needed.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    UpdateScrollBars();
}

// Bytes are read as Latin-1, one character each, which matches the 256-entry advance table. Most
// of the work is skipped when the line holds no control character.
QString CLogListBox::Displayed(std::string_view line) {
    if (std::none_of(line.begin(), line.end(),
                     [](char c) { return IsControlCharacter(static_cast<unsigned char>(c)); })) {
        return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    }
    QString shown;
    shown.reserve(static_cast<qsizetype>(line.size()));
    for (const char c : line) {
        if (!IsControlCharacter(static_cast<unsigned char>(c))) {
            shown.append(QChar::fromLatin1(c));
        }
    }
    return shown;
}

void CLogListBox::MeasureCharacters() {
    const QFontMetricsF metrics(font());
    for (std::size_t c = 0; c < m_advances.size(); ++c) {
        const auto byte = static_cast<unsigned char>(c);
        m_advances[c] = IsControlCharacter(byte) ? 0.0 : metrics.horizontalAdvance(QChar::fromLatin1(static_cast<char>(byte)));
    }
}

int CLogListBox::ExtentOf(std::string_view line) const {
    qreal width = 0.0;
    for (const char c : line) {
        width += m_advances[static_cast<unsigned char>(c)];
    }
    return qRound(width) + EXTENT_MARGIN;
}

void CLogListBox::AppendLine(std::string_view line, bool detail,
                             std::chrono::system_clock::time_point time) {
    const auto timeMs = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    m_lines.Append(line, detail, timeMs.count());
    // Measured after the append and always on the last row, because a repeated line folds into
    // that row and its growing count can make it wider.
    m_extent = std::max(m_extent, RowExtent(m_lines.Count() - 1));
    // The range must be widened before ScrollIntoView, as a scroll bar clamps its value to the old
    // maximum and the new row would stay out of view.
    UpdateScrollBars();
    m_selected = m_lines.Count() - 1;
    m_anchor = m_selected;
    ScrollIntoView(m_selected);
    viewport()->update();
}

void CLogListBox::Clear() {
    m_lines.Clear();
    m_extent = 0;
    m_selected = -1;
    m_anchor = -1;
    UpdateScrollBars();
    viewport()->update();
}

std::string CLogListBox::Line(int index) const {
    if (index < 0 || index >= m_lines.Count()) {
        return {};
    }
    return std::string(m_lines.Line(index));
}

bool CLogListBox::IsDetail(int index) const {
    return index >= 0 && index < m_lines.Count() && m_lines.IsDetail(index);
}

std::int64_t CLogListBox::Repeats(int index) const {
    return index >= 0 && index < m_lines.Count() ? m_lines.Repeats(index) : 0;
}

// Yields Latin-1 bytes, not UTF-8, as Displayed and ExtentOf expect. A separator goes in wherever
// a multiple of three digits remains: for 1024 that is at i = 1, with three left, giving 1 024.
std::string CLogListBox::RepeatSuffix(std::int64_t repeats) {
    const std::string digits = std::to_string(repeats);
    std::string suffix = " \xD7";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Thousands apart by a no-break space, so the count never wraps.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            suffix += '\xA0';
        }
        suffix += digits[i];
    }
    return suffix;
}

QString CLogListBox::ShownText(int index) const {
    if (index < 0 || index >= m_lines.Count()) {
        return {};
    }
    const std::int64_t repeats = m_lines.Repeats(index);
    QString shown = Displayed(m_lines.Line(index));
    if (repeats > 1) {
        shown += Displayed(RepeatSuffix(repeats));
    }
    return shown;
}

// Must measure the same text that ShownText draws, or the horizontal range would not reach the end
// of a folded row.
int CLogListBox::RowExtent(int index) const {
    const std::int64_t repeats = m_lines.Repeats(index);
    if (repeats == 1) {
        return ExtentOf(m_lines.Line(index));
    }
    return ExtentOf(std::string(m_lines.Line(index)) + RepeatSuffix(repeats));
}

void CLogListBox::SelectLine(int index) {
    if (index < 0 || index >= m_lines.Count()) {
        return;
    }
    m_selected = index;
    m_anchor = index;
    ScrollIntoView(index);
    viewport()->update();
}

void CLogListBox::ExtendSelection(int index) {
    if (index < 0 || index >= m_lines.Count()) {
        return;
    }
    // With nothing selected yet, the range starts and ends at this row.
    if (m_anchor < 0) {
        m_anchor = index;
    }
    m_selected = index;
    ScrollIntoView(index);
    viewport()->update();
}

void CLogListBox::SelectAll() {
    if (m_lines.Count() == 0) {
        return;
    }
    // The view stays where it is, unlike with SelectLine, which scrolls to its row.
    m_anchor = 0;
    m_selected = m_lines.Count() - 1;
    viewport()->update();
}

std::pair<int, int> CLogListBox::SelectionRange() const {
    if (m_selected < 0) {
        return {-1, -1};
    }
    // The anchor may lie on either side of the moving end: anchor 7 and selected 3 give {3, 7}.
    return {std::min(m_anchor, m_selected), std::max(m_anchor, m_selected)};
}

QString CLogListBox::TimeText(std::int64_t timeMs) {
    return QDateTime::fromMSecsSinceEpoch(timeMs).toString(QLatin1String(TIME_FORMAT));
}

QString CLogListBox::CopiedLine(int index, std::int64_t nth) const {
    const QString text = Displayed(m_lines.Line(index));
    return m_timeColumn ? TimeText(m_lines.TimeMs(index, nth)) + QLatin1String(TIME_COLUMN_GAP) + text : text;
}

QString CLogListBox::SelectedText() const {
    const auto [first, last] = SelectionRange();
    QStringList lines;
    // Without a selection both ends are -1, so the check on i ends the loop at once and the text
    // is empty.
    for (int i = first; i >= 0 && i <= last; ++i) {
        for (std::int64_t nth = 0; nth < m_lines.Repeats(i); ++nth) {
            lines.append(CopiedLine(i, nth));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void CLogListBox::CopySelection() const {
    // Keeps what is on the clipboard when no row is selected, instead of replacing it with empty
    // text.
    if (m_selected >= 0) {
        QApplication::clipboard()->setText(SelectedText());
    }
}

void CLogListBox::SetTimeColumnShown(bool shown) {
    m_timeColumn = shown;
    // The column's width is part of the horizontal range, so the range changes with it.
    UpdateScrollBars();
    viewport()->update();
}

int CLogListBox::TimeColumnWidth() const {
    if (!m_timeColumn) {
        return 0;
    }
    // Measured on a fixed sample, not on the real times, so the lines of all rows start at the
    // same x.
    return fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000") + QLatin1String(TIME_COLUMN_GAP));
}

int CLogListBox::TopIndex() const { return verticalScrollBar()->value(); }

// At least 1, because other methods divide by it.
int CLogListBox::LineHeight() const { return std::max(1, fontMetrics().height()); }

int CLogListBox::FullyVisibleLines() const {
    return std::max(1, viewport()->height() / LineHeight());
}

void CLogListBox::RecomputeExtent() {
    // Starting from 0 lets the extent shrink after a font change, which AppendLine's running
    // maximum cannot do.
    m_extent = 0;
    for (int i = 0; i < m_lines.Count(); ++i) {
        m_extent = std::max(m_extent, RowExtent(i));
    }
}

// The scroll bars only mirror the panel's state here; their signals stay
// blocked, so nothing is queued per line (the panel repaints itself).
void CLogListBox::UpdateScrollBars() {
    QScrollBar* vertical = verticalScrollBar();
    const QSignalBlocker blockVertical(vertical);
    const int rows = FullyVisibleLines();
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);
    // The maximum is the top row that puts the last line at the bottom: 100 lines with 20 visible
    // give 80, showing rows 80 to 99.
    vertical->setRange(0, std::max(0, m_lines.Count() - rows));
    vertical->setEnabled(vertical->maximum() > 0);

    QScrollBar* horizontal = horizontalScrollBar();
    const QSignalBlocker blockHorizontal(horizontal);
    const int width = viewport()->width();
    horizontal->setPageStep(std::max(1, width));
    horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
    horizontal->setRange(0, std::max(0, m_extent + TimeColumnWidth() - width));
    horizontal->setEnabled(horizontal->maximum() > 0);
}

// Moves only as far as needed, and not at all for a row already in full view. With top 10 and 20
// rows, index 35 sets the top to 16, so rows 16 to 35 show. The scroll bar's signals are blocked,
// so the caller has to repaint.
void CLogListBox::ScrollIntoView(int index) {
    QScrollBar* vertical = verticalScrollBar();
    const QSignalBlocker block(vertical);
    const int top = vertical->value();
    const int rows = FullyVisibleLines();
    if (index < top) {
        vertical->setValue(index);
    } else if (index >= top + rows) {
        vertical->setValue(index - rows + 1);
    }
}

void CLogListBox::MoveSelection(int delta, bool extend) {
    if (m_lines.Count() == 0) {
        return;
    }
    // With no selection, movement starts from the top visible row.
    const int from = m_selected < 0 ? TopIndex() : m_selected;
    // The clamp is what lets Home and End pass the whole line count as their step.
    const int to = std::clamp(from + delta, 0, m_lines.Count() - 1);
    if (extend) {
        ExtendSelection(to);
    } else {
        SelectLine(to);
    }
}

// Clamped so that a drag outside the panel still hits a row. A y at least one line height above
// the viewport gives a row above the top one, and extending to it scrolls the log. An empty log
// gives 0, which ExtendSelection ignores.
int CLogListBox::RowAt(int y) const {
    return std::clamp(TopIndex() + y / LineHeight(), 0, std::max(0, m_lines.Count() - 1));
}

void CLogListBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    painter.setFont(font());
    const int lineHeight = LineHeight();
    const int ascent = fontMetrics().ascent();
    // Subtracting the scroll offset here shifts the time column and the lines together.
    const int timeLeft = TEXT_INDENT - horizontalScrollBar()->value();
    const int left = timeLeft + TimeColumnWidth();
    const int width = viewport()->width();
    const int first = TopIndex();
    // One row more than fits in full, so the partly visible row at the bottom is painted: 330
    // pixels at 16 per line are 20 full rows and a part.
    const int last = std::min(m_lines.Count(), first + viewport()->height() / lineHeight + 1);
    const auto [selectedFirst, selectedLast] = SelectionRange();
    for (int i = first; i < last; ++i) {
        const int top = (i - first) * lineHeight;
        // Without a selection the range is {-1, -1}, which no painted row matches.
        const bool selected = i >= selectedFirst && i <= selectedLast;
        if (selected) {
            painter.fillRect(0, top, width, lineHeight, palette().highlight());
            painter.setPen(palette().color(QPalette::HighlightedText));
        } else {
            painter.setPen(palette().color(m_lines.IsDetail(i) ? QPalette::PlaceholderText : QPalette::Text));
        }
        if (m_timeColumn) {
            // drawText takes the baseline, hence the ascent added to the row's top.
            painter.drawText(timeLeft, top + ascent, TimeText(m_lines.TimeMs(i)));
        }
        painter.drawText(left, top + ascent, ShownText(i));
        // In a selected range only the moving end gets the focus frame.
        if (i == m_selected && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = QRect(0, top, width, lineHeight);
            focus.backgroundColor = palette().color(QPalette::Highlight);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

// A log that showed its newest line goes on showing it at the new size; one
// scrolled up to an earlier line stays there.
void CLogListBox::resizeEvent(QResizeEvent* event) {
    const QScrollBar* vertical = verticalScrollBar();
    // Has to be read before UpdateScrollBars changes the maximum. A log that fits entirely has 0
    // for both and counts as following.
    const bool following = vertical->value() >= vertical->maximum();
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    if (following) {
        const QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

void CLogListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Not clamped, unlike a drag: a click below the last line gives a row past the end, which both
    // calls below ignore, so the selection stays.
    const int row = TopIndex() + static_cast<int>(event->position().y()) / LineHeight();
    if (event->modifiers() & Qt::ShiftModifier) {
        ExtendSelection(row);
    } else {
        SelectLine(row);
    }
    event->accept();
}

void CLogListBox::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    ExtendSelection(RowAt(static_cast<int>(event->position().y())));
    event->accept();
}

void CLogListBox::keyPressEvent(QKeyEvent* event) {
    const int page = FullyVisibleLines();
    const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
    switch (event->key()) {
    case Qt::Key_Up: MoveSelection(-1, extend); break;
    case Qt::Key_Down: MoveSelection(1, extend); break;
    case Qt::Key_PageUp: MoveSelection(-page, extend); break;
    case Qt::Key_PageDown: MoveSelection(page, extend); break;
    case Qt::Key_Home: MoveSelection(-m_lines.Count(), extend); break;
    case Qt::Key_End: MoveSelection(m_lines.Count(), extend); break;
    // Goes through the scroll bar with its signals live, so scrollContentsBy does the repainting.
    case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    // Returns without accepting, so the base class decides what becomes of other keys.
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void CLogListBox::scrollContentsBy(int /*dx*/, int /*dy*/) {
    // Vertical scrolling moves by whole lines; repainting the visible lines
    // is cheaper than it is to reason about pixel shifts.
    viewport()->update();
}

void CLogListBox::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The order matters: row extents are summed from the new advances, and the scroll range is
        // computed from the new extent.
        MeasureCharacters();
        RecomputeExtent();
        UpdateScrollBars();
        viewport()->update();
    }
}
