#pragma once
// Finds, among the boxes of found elements, those that stand on a rectangle's line or in its column near it:
// the only ones a distance on the page can be measured to. Boxes are bucketed by line, and by column sorted
// from top to bottom, so one question looks at its neighbours instead of every box of the document.

#include <QHash>
#include <QList>
#include <QRectF>

#include <functional>
#include <limits>

class FindingIndex {
public:
    // `pages[i]` is the page of `boxes[i]`; both lists have one entry per finding.
    FindingIndex(const QList<QRectF> &boxes, const QList<int> &pages);

    using Visitor = std::function<void(int index)>;
    // Every finding on `page` whose vertical extent may meet `rect`'s (a superset; some more than once).
    void forEachOnLine(int page, const QRectF &rect, const Visitor &visit) const;
    // Every finding on `page` whose horizontal extent may meet `rect`'s and that stands at most `reach` points
    // above or below it (a superset; some more than once). True when that was every finding of the column.
    bool forEachInColumn(int page, const QRectF &rect, double reach, const Visitor &visit) const;

    static constexpr double kAnyReach = std::numeric_limits<double>::infinity();

private:
    struct Entry {
        double top;
        int index;
    };
    struct Bucket {
        QList<Entry> entries; // by top
        double tallest = 0;
    };
    struct Axis {
        double bucketSize = 1;
        QHash<qint64, Bucket> buckets; // (page, bucket) → findings
        QHash<int, QList<int>> wide;   // page → findings spanning too many buckets, or too far out, to list
    };
    static void add(Axis &axis, int page, double from, double to, double top, double height, int index);
    // The buckets `from`…`to` spans; false when they are too many to walk (the caller then takes the page).
    static bool span(const Axis &axis, double from, double to, qint64 *first, qint64 *last);
    void forEachOnPage(int page, const Visitor &visit) const;

    Axis m_lines;
    Axis m_columns;
    QHash<int, QList<int>> m_pages; // page → every finding
};
