#pragma once
// Finds, among the boxes of found elements, those that stand on a rectangle's line or in its column: the only
// ones a distance on the page can be measured to. Boxes are bucketed by line and by column, so one question
// looks at its neighbours instead of every box of the document.

#include <QHash>
#include <QList>
#include <QRectF>

class QVFindingIndex {
public:
    // `pages[i]` is the page of `boxes[i]`; both lists have one entry per finding.
    QVFindingIndex(const QList<QRectF> &boxes, const QList<int> &pages);

    // Indices, ascending, of the findings on `page` whose vertical or horizontal extent meets `rect`'s. A
    // superset of those with a distance to `rect`; the caller measures each.
    QList<int> near(int page, const QRectF &rect) const;

private:
    struct Axis {
        double bucketSize = 1;
        QHash<qint64, QList<int>> buckets; // (page, bucket) → findings
        QHash<int, QList<int>> wide;       // page → findings spanning too many buckets to list in each
    };
    static void add(Axis &axis, int page, double from, double to, int index);
    void collect(const Axis &axis, int page, double from, double to, QList<int> &into) const;

    Axis m_lines;
    Axis m_columns;
    QHash<int, QList<int>> m_pages; // page → every finding, for a rectangle of no usable extent
};
