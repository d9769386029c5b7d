/*
 * Finds, for a rectangle on a page, the boxes that may overlap it, using two bucket grids: one
 * over vertical extents (lines) and one over horizontal extents (columns). Bucket sizes are the
 * median box height and width, so most boxes fall into one or two buckets per axis. A box spanning
 * too many buckets or lying too far out goes to a per-page "wide" list that every query returns.
 * near merges the candidates from both axes, so a box sharing either a line band or a column band
 * is returned. The result is a candidate list, not exact overlaps.
 */
#include "recognition/QVFindingIndex.h"

#include <algorithm>
#include <cmath>

namespace {

// A box over this many buckets is listed once per page instead.
constexpr qint64 kMaximumSpan = 64;

qint64 bucketKey(int page, qint64 bucket)
{
    // The page goes into the high bits and the low 40 bits of the bucket number are kept. The mask
    // keeps a negative bucket number from setting the page bits.
    return (qint64(page) << 40) ^ (bucket & ((qint64(1) << 40) - 1));
}

// Buckets about as large as a typical box: a line or a column then falls into one or two of them.
double typicalExtent(QList<double> extents)
{
    if (extents.isEmpty())
        return 1;
    // nth_element works on the by-value copy and picks the upper median: heights {10, 12, 30} give
    // 12, and {10, 30} give 30. The result is at least 1, so the divisions by bucketSize never
    // divide by zero.
    const auto middle = extents.begin() + extents.size() / 2;
    std::nth_element(extents.begin(), middle, extents.end());
    return std::max(1.0, *middle);
}

// Only an extent above zero can overlap another; a box without one on an axis is not listed on it.
bool finite(const QRectF &box)
{
    // NaN or infinite coordinates would give meaningless bucket numbers, so such boxes are kept
    // only in m_pages and are reached only through near's whole-page fallback.
    return std::isfinite(box.x()) && std::isfinite(box.y()) && std::isfinite(box.width()) &&
           std::isfinite(box.height());
}

} // namespace

QVFindingIndex::QVFindingIndex(const QList<QRectF> &boxes, const QList<int> &pages)
{
    QList<double> heights, widths;
    for (const QRectF &box : boxes) {
        if (finite(box) && box.height() > 0)
            heights.append(box.height());
        if (finite(box) && box.width() > 0)
            widths.append(box.width());
    }
    m_lines.bucketSize = typicalExtent(heights);
    m_columns.bucketSize = typicalExtent(widths);
    for (int i = 0; i < boxes.size(); ++i) {
        const QRectF &box = boxes.at(i);
        // QList::value gives 0 for a missing index, so boxes beyond the pages list count as page
        // 0.
        const int page = pages.value(i);
        m_pages[page].append(i);
        if (!finite(box))
            continue;
        if (box.height() > 0)
            add(m_lines, page, box.top(), box.bottom(), i);
        if (box.width() > 0)
            add(m_columns, page, box.left(), box.right(), i);
    }
}

void QVFindingIndex::add(Axis &axis, int page, double from, double to, int index)
{
    // Coordinates far beyond any page would not fit a bucket number.
    if (std::abs(from / axis.bucketSize) > 1e15 || std::abs(to / axis.bucketSize) > 1e15) {
        axis.wide[page].append(index);
        return;
    }
    const qint64 first = qint64(std::floor(from / axis.bucketSize));
    const qint64 last = qint64(std::floor(to / axis.bucketSize));
    // With bucket size 12, a box from 0 to 24 goes into buckets 0 to 2. One with last − first
    // above 64 goes to the wide list instead.
    if (last - first > kMaximumSpan) {
        axis.wide[page].append(index);
        return;
    }
    for (qint64 bucket = first; bucket <= last; ++bucket)
        axis.buckets[bucketKey(page, bucket)].append(index);
}

void QVFindingIndex::collect(const Axis &axis, int page, double from, double to, QList<int> &into) const
{
    // Wide boxes are candidates for every query on the page, whatever the range.
    into += axis.wide.value(page);
    const qint64 first = qint64(std::floor(from / axis.bucketSize));
    const qint64 last = qint64(std::floor(to / axis.bucketSize));
    for (qint64 bucket = first; bucket <= last; ++bucket) {
        const auto it = axis.buckets.constFind(bucketKey(page, bucket));
        if (it != axis.buckets.cend())
            into += *it;
    }
}

QList<int> QVFindingIndex::near(int page, const QRectF &rect) const
{
    if (!finite(rect))
        return {};
    const bool onLines = rect.height() > 0;
    const bool inColumns = rect.width() > 0;
    const double lines = std::floor(rect.bottom() / m_lines.bucketSize) - std::floor(rect.top() / m_lines.bucketSize);
    const double columns =
        std::floor(rect.right() / m_columns.bucketSize) - std::floor(rect.left() / m_columns.bucketSize);
    const bool far =
        std::abs(rect.top() / m_lines.bucketSize) > 1e15 || std::abs(rect.bottom() / m_lines.bucketSize) > 1e15 ||
        std::abs(rect.left() / m_columns.bucketSize) > 1e15 || std::abs(rect.right() / m_columns.bucketSize) > 1e15;
    // A rectangle that would scan too many buckets, or lies too far out, returns every box of the
    // page, finite or not. That list is ascending by index, because construction appends indices
    // in order.
    if (far || (onLines && lines > kMaximumSpan) || (inColumns && columns > kMaximumSpan))
        return m_pages.value(page);
    QList<int> found;
    if (onLines)
        collect(m_lines, page, rect.top(), rect.bottom(), found);
    if (inColumns)
        collect(m_columns, page, rect.left(), rect.right(), found);
    // A box can be found on both axes and in several buckets, so the list is sorted and
    // de-duplicated. It is ascending, like the whole-page result.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}
