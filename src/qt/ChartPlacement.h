#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// Where a window of its own opens next to the main window: on the main
// window's screen, right of it when the room there takes the window at its
// least width, else left of it, else over it as close to its right edge as
// the screen allows; never past the screen's edges. Rectangles are frames
// (what the screen shows); the result is the client area inside `frame`.
class ChartPlacement {
public:
    ChartPlacement(QRect mainFrame, QRect available, QMargins frame);

    QRect Place(QSize wanted, QSize least) const;

private:
    QRect Client(QRect frameRect) const;

    QRect m_main;
    QRect m_available;
    QMargins m_frame;
};
