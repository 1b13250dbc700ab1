#pragma once

#include <QList>
#include <QPointF>
#include <cstddef>
#include <deque>

// What a chart draws of many samples: the x range split into `buckets`
// equal parts, and of each part only its lowest and highest point, in the
// order they came. Peaks stay visible however many samples there are, and
// the points drawn never exceed twice the buckets (plus the first and last).
// The samples themselves are kept whole by whoever holds them.
QList<QPointF> DecimateMinMax(const std::deque<QPointF>& points, int buckets);
// The same for the samples [begin, end) of `points`.
QList<QPointF> DecimateMinMax(const std::deque<QPointF>& points, std::size_t begin, std::size_t end, int buckets);
