#include "qt/ChartDecimation.h"

#include <algorithm>

QList<QPointF> DecimateMinMax(const std::deque<QPointF>& points, int buckets) {
    QList<QPointF> drawn;
    const auto count = static_cast<qsizetype>(points.size());
    if (buckets < 1 || count <= 2 * static_cast<qsizetype>(buckets)) {
        drawn.reserve(count);
        drawn.append(QList<QPointF>(points.begin(), points.end()));
        return drawn;
    }
    const double first = points.front().x();
    const double span = std::max(points.back().x() - first, 1e-9);
    const auto bucketOf = [&](const QPointF& point) {
        return std::min(buckets - 1, static_cast<int>((point.x() - first) / span * buckets));
    };
    drawn.reserve(2 * buckets + 2);
    // The line starts and ends where the samples do.
    std::size_t last = 0;
    drawn.append(points.front());
    const auto keep = [&](std::size_t index) {
        if (index != last) {
            drawn.append(points[index]);
            last = index;
        }
    };
    std::size_t i = 0;
    while (i < points.size()) {
        const int bucket = bucketOf(points[i]);
        std::size_t low = i;
        std::size_t high = i;
        std::size_t j = i + 1;
        for (; j < points.size(); ++j) {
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
    keep(points.size() - 1);
    return drawn;
}
