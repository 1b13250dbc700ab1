/*
 * Draws a label's text in a limited number of lines and cuts the last one short when needed. Fit()
 * works out the lines from the text, font and width, and paintEvent() only draws that stored
 * result. So Fit() has to run again whenever one of the three changes, which ShowText(),
 * resizeEvent() and changeEvent() see to. QLabel keeps the whole text.
 */
#include "qt/FittedLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>

namespace {

// Below this width not even "…" fits; nothing narrower is asked for.
constexpr int LEAST_WIDTH_CHARS = 4;

}  // namespace

FittedLabel::FittedLabel(int lines, QWidget* parent) : QLabel(parent), m_lines(std::max(1, lines)) {
    setTextFormat(Qt::PlainText);
    // The height stays at the full number of lines, so a shorter text does not move the layout
    // around it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FittedLabel::ShowText(const QString& text) {
    setText(text);
    Fit();
}

// Two lines at a line spacing of 15 give 30 pixels, however many lines are filled.
int FittedLabel::LinesHeight() const { return m_lines * fontMetrics().lineSpacing(); }

QSize FittedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right(),
            LinesHeight() + margins.top() + margins.bottom()};
}

QSize FittedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {LEAST_WIDTH_CHARS * fontMetrics().averageCharWidth() + margins.left() + margins.right(),
            LinesHeight() + margins.top() + margins.bottom()};
}

// Each line but the last takes what the layout puts on it; the last takes
// the rest, elided when it is wider than the line.
void FittedLabel::Fit() {
    const QString whole = text();
    // A label not yet laid out can have no width; the layout still gets at least one pixel.
    const int width = std::max(1, contentsRect().width());
    QStringList shown;
    bool elided = false;
    QTextLayout layout(whole, font());
    QTextOption option;
    // A word wider than the line is broken inside rather than running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // With m_lines = 2, the first pass stores a wrapped line; on the second, 1 + 1 == 2, so
        // everything from that line's start is elided to the width.
        if (shown.size() + 1 == m_lines) {
            const QString rest = whole.mid(line.textStart());
            const QString fitted = fontMetrics().elidedText(rest, Qt::ElideRight, width);
            elided = fitted != rest;
            shown.append(fitted);
            break;
        }
        // Trimming drops the space the line was broken at.
        shown.append(whole.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    m_shown = shown;
    m_elided = elided;
    setToolTip(elided ? whole : QString());
    update();
}

void FittedLabel::paintEvent(QPaintEvent* /*event*/) {
    // QLabel's own painting is not called, as it would draw the whole text.
    QPainter painter(this);
    const QRect area = contentsRect();
    const int lineHeight = fontMetrics().lineSpacing();
    for (int i = 0; i < static_cast<int>(m_shown.size()); ++i) {
        const QRect place(area.left(), area.top() + i * lineHeight, area.width(), lineHeight);
        style()->drawItemText(&painter, place, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, palette(),
                              isEnabled(), m_shown[i], foregroundRole());
    }
}

void FittedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Fit();
}

void FittedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // Either change can alter the font metrics, and with them where the lines break.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        Fit();
    }
}
