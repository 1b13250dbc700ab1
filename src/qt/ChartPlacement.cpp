/*
 * Picks the client rectangle for a window beside the main one, trying the right side, then the
 * left, then an overlap. All the arithmetic is on outer frames, and Client strips the frame at the
 * end.
 */
#include "qt/ChartPlacement.h"

#include <algorithm>

ChartPlacement::ChartPlacement(QRect mainFrame, QRect available, QMargins frame)
    : m_main(mainFrame), m_available(available), m_frame(frame) {}

QRect ChartPlacement::Client(QRect frameRect) const { return frameRect.marginsRemoved(m_frame); }

QRect ChartPlacement::Place(QSize wanted, QSize least) const {
    const int frameWidth = m_frame.left() + m_frame.right();
    const int frameHeight = m_frame.top() + m_frame.bottom();
    const int height = std::min(wanted.height() + frameHeight, m_available.height());
    // Level with the main window, as far as the screen allows.
    const int top = std::clamp(m_main.top(), m_available.top(), m_available.bottom() + 1 - height);
    // QRect::right() is the last pixel inside, so the difference is the free width: 1919 - 1499
    // leaves 420 pixels, starting at 1500.
    const int rightRoom = m_available.right() - m_main.right();
    const int leftRoom = m_main.left() - m_available.left();
    const int leastWidth = least.width() + frameWidth;
    const int wantedWidth = wanted.width() + frameWidth;
    if (rightRoom >= leastWidth) {
        return Client(QRect(m_main.right() + 1, top, std::min(wantedWidth, rightRoom), height));
    }
    if (leftRoom >= leastWidth) {
        const int width = std::min(wantedWidth, leftRoom);
        return Client(QRect(m_main.left() - width, top, width, height));
    }
    const int width = std::min(wantedWidth, m_available.width());
    // Lines up the right edges where possible: a main right of 1899 and a width of 500 give left
    // 1400.
    const int left = std::clamp(m_main.right() + 1 - width, m_available.left(), m_available.right() + 1 - width);
    return Client(QRect(left, top, width, height));
}
