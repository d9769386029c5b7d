/*
 * Indexes page boxes so that searches for boxes sharing a line or a column look at a few buckets
 * instead of every box. Each axis cuts coordinates into buckets about the size of the median box
 * extent: lines by vertical range and columns by horizontal range, keyed by page and bucket
 * number. A box that spans too many buckets goes into a per-page wide list instead. Column buckets
 * are sorted by top, so forEachInColumn can limit its scan to a vertical window. The visitors hand
 * out candidate indexes without checking overlap, and the same index can come out more than once.
 */
#include "recognition/FindingIndex.h"

#include <algorithm>
#include <cmath>

namespace {

// A box over this many buckets is listed once per page instead.
constexpr qint64 kMaximumSpan = 64;
// Coordinates beyond this many buckets from the origin do not fit a bucket number.
constexpr double kFarthestBucket = 1e15;

qint64 bucketKey(int page, qint64 bucket)
{
    // The page goes in the high bits and the bucket is cut to its low 40 bits: page 2, bucket 3
    // gives (2 << 40) ^ 3, and bucket -1 becomes 2^40 - 1.
    return (qint64(page) << 40) ^ (bucket & ((qint64(1) << 40) - 1));
}

// Buckets about as large as a typical box: a line or a column then falls into one or two of them.
double typicalExtent(QList<double> extents)
{
    // With no sized boxes the bucket size is 1.
    if (extents.isEmpty())
        return 1;
    // Takes the upper middle after a partial sort: heights 10, 30, 12, 14 pick index 2, which is
    // 14 once ordered. Results under 1 become 1, which also keeps span from dividing by zero. The
    // list is a copy, so reordering it leaves the caller's list alone.
    const auto middle = extents.begin() + extents.size() / 2;
    std::nth_element(extents.begin(), middle, extents.end());
    return std::max(1.0, *middle);
}

// Only an extent above zero can overlap another; a box without one on an axis is not listed on it.
bool finite(const QRectF &box)
{
    return std::isfinite(box.x()) && std::isfinite(box.y()) && std::isfinite(box.width()) &&
           std::isfinite(box.height());
}

} // namespace

FindingIndex::FindingIndex(const QList<QRectF> &boxes, const QList<int> &pages)
{
    QList<double> heights, widths;
    for (const QRectF &box : boxes) {
        // Extents come only from finite boxes of positive size, so zero-size boxes do not pull the
        // median down.
        if (finite(box) && box.height() > 0)
            heights.append(box.height());
        if (finite(box) && box.width() > 0)
            widths.append(box.width());
    }
    m_lines.bucketSize = typicalExtent(heights);
    m_columns.bucketSize = typicalExtent(widths);
    for (int i = 0; i < boxes.size(); ++i) {
        const QRectF &box = boxes.at(i);
        // A box with no page entry counts as page 0; every box, finite or not, is listed on its
        // page.
        const int page = pages.value(i);
        m_pages[page].append(i);
        if (!finite(box))
            continue;
        // Lines are bucketed from top to bottom and columns from left to right; both record the
        // box's top and height, which the column window uses.
        if (box.height() > 0)
            add(m_lines, page, box.top(), box.bottom(), box.top(), box.height(), i);
        if (box.width() > 0)
            add(m_columns, page, box.left(), box.right(), box.top(), box.height(), i);
    }
    // Sorting after every box is added lets forEachInColumn binary-search by top; line buckets
    // stay in index order.
    for (Bucket &bucket : m_columns.buckets)
        std::sort(bucket.entries.begin(), bucket.entries.end(),
                  [](const Entry &a, const Entry &b) { return a.top < b.top; });
}

bool FindingIndex::span(const Axis &axis, double from, double to, qint64 *first, qint64 *last)
{
    // Example: with bucket size 12, 30 to 50 gives buckets 2 to 4. A difference of more than 64
    // buckets, or a bucket beyond 1e15 either side, answers false and leaves first and last unset.
    const double low = std::floor(from / axis.bucketSize);
    const double high = std::floor(to / axis.bucketSize);
    if (std::abs(low) > kFarthestBucket || std::abs(high) > kFarthestBucket || high - low > kMaximumSpan)
        return false;
    *first = qint64(low);
    *last = qint64(high);
    return true;
}

void FindingIndex::add(Axis &axis, int page, double from, double to, double top, double height, int index)
{
    qint64 first = 0, last = 0;
    if (!span(axis, from, to, &first, &last)) {
        // A box that is too wide or too far out is listed once in its page's wide list, which each
        // search of that page visits.
        axis.wide[page].append(index);
        return;
    }
    for (qint64 bucket = first; bucket <= last; ++bucket) {
        Bucket &entry = axis.buckets[bucketKey(page, bucket)];
        entry.entries.append({top, index});
        // tallest lets a column search reach far enough upward to catch boxes that start above the
        // window but extend into it.
        entry.tallest = std::max(entry.tallest, height);
    }
}

void FindingIndex::forEachOnPage(int page, const Visitor &visit) const
{
    for (const int index : m_pages.value(page))
        visit(index);
}

void FindingIndex::forEachOnLine(int page, const QRectF &rect, const Visitor &visit) const
{
    // A rectangle with zero, negative or non-finite height visits nothing.
    if (!finite(rect) || !(rect.height() > 0))
        return;
    qint64 first = 0, last = 0;
    // When the rectangle itself spans too many buckets, every box on the page is visited.
    if (!span(m_lines, rect.top(), rect.bottom(), &first, &last)) {
        forEachOnPage(page, visit);
        return;
    }
    for (const int index : m_lines.wide.value(page))
        visit(index);
    // A box in several of these buckets is visited once for each.
    for (qint64 bucket = first; bucket <= last; ++bucket) {
        const auto it = m_lines.buckets.constFind(bucketKey(page, bucket));
        if (it != m_lines.buckets.cend())
            for (const Entry &entry : it->entries)
                visit(entry.index);
    }
}

bool FindingIndex::forEachInColumn(int page, const QRectF &rect, double reach, const Visitor &visit) const
{
    // Answers true with nothing visited for an unusable rectangle, and true after visiting the
    // whole page when the rectangle is too wide.
    if (!finite(rect) || !(rect.width() > 0))
        return true;
    qint64 first = 0, last = 0;
    if (!span(m_columns, rect.left(), rect.right(), &first, &last)) {
        forEachOnPage(page, visit);
        return true;
    }
    bool complete = true;
    for (const int index : m_columns.wide.value(page))
        visit(index);
    // The window runs from rect.top - reach - tallest to rect.bottom + reach. Example: top 100,
    // bottom 120, reach 10, tallest 15 covers tops 75 to 130, so a bucket with tops 50, 80 and 140
    // visits only 80.
    const double bottom = rect.bottom() + reach;
    for (qint64 bucket = first; bucket <= last; ++bucket) {
        const auto it = m_columns.buckets.constFind(bucketKey(page, bucket));
        if (it == m_columns.buckets.cend())
            continue;
        // A box reaching down into the window starts at most its height above it.
        const double top = rect.top() - reach - it->tallest;
        auto entry = std::lower_bound(it->entries.cbegin(), it->entries.cend(), top,
                                      [](const Entry &e, double value) { return e.top < value; });
        // complete stays true only while no scanned bucket has entries cut off before or after the
        // window, meaning every one of their entries was visited.
        complete = complete && entry == it->entries.cbegin();
        for (; entry != it->entries.cend() && entry->top <= bottom; ++entry)
            visit(entry->index);
        complete = complete && entry == it->entries.cend();
    }
    return complete;
}
