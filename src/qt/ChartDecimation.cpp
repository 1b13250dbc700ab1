/*
 * Thins out samples for drawing by walking them once in order and keeping the lowest and highest
 * point of each run that falls into the same bucket. The samples are expected in rising x order.
 */
#include "qt/ChartDecimation.h"

#include <algorithm>

QList<QPointF> DecimateMinMax(const std::deque<QPointF>& points, int buckets) {
    return DecimateMinMax(points, 0, points.size(), buckets);
}

QList<QPointF> DecimateMinMax(const std::deque<QPointF>& points, std::size_t begin, std::size_t end, int buckets) {
    QList<QPointF> drawn;
    end = std::min(end, points.size());
    if (begin >= end) {
        return drawn;
    }
    const auto count = static_cast<qsizetype>(end - begin);
    const auto from = points.begin() + static_cast<std::ptrdiff_t>(begin);
    // Two points per bucket would save nothing here, so the samples are returned as they are.
    if (buckets < 1 || count <= 2 * static_cast<qsizetype>(buckets)) {
        drawn.reserve(count);
        drawn.append(QList<QPointF>(from, from + count));
        return drawn;
    }
    const double first = points[begin].x();
    // The floor avoids a division by zero when all samples share one x.
    const double span = std::max(points[end - 1].x() - first, 1e-9);
    const auto bucketOf = [&](const QPointF& point) {
        // The last sample lies exactly at the end: with 10 buckets it would get 10, so it is cut
        // to 9.
        return std::min(buckets - 1, static_cast<int>((point.x() - first) / span * buckets));
    };
    drawn.reserve(2 * buckets + 2);
    // The line starts and ends where the samples do.
    std::size_t last = begin;
    drawn.append(points[begin]);
    const auto keep = [&](std::size_t index) {
        // Skips a point just drawn, as when a bucket's lowest is also its highest.
        if (index != last) {
            drawn.append(points[index]);
            last = index;
        }
    };
    std::size_t i = begin;
    while (i < end) {
        const int bucket = bucketOf(points[i]);
        std::size_t low = i;
        std::size_t high = i;
        std::size_t j = i + 1;
        for (; j < end; ++j) {
            if (bucketOf(points[j]) != bucket) {
                break;
            }
            low = points[j].y() < points[low].y() ? j : low;
            high = points[j].y() > points[high].y() ? j : high;
        }
        keep(std::min(low, high));
        keep(std::max(low, high));
        i = j;
    }
    keep(end - 1);
    return drawn;
}
