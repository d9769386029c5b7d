#pragma once
// One row of a page: a cell per column that had a value, built from the framework's copy of the row.

#include "print/SFPrintColumn.h"
#include "print/SFPrintView.h"

#include <QColor>
#include <QHash>
#include <QVariantMap>

class SFPrintPageView;
class SFPrintRowViewPrivate;

class PAGEWELL_EXPORT SFPrintRowView : public SFPrintView {
public:
    explicit SFPrintRowView(const QRectF &frame = QRectF(), const QVariantMap &values = QVariantMap());
    ~SFPrintRowView() override;

    // Position in the page's working list: the header row is 0; a rejected row uses up its number.
    qsizetype index() const;
    void setIndex(qsizetype index);
    // Invalid means no fill.
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);
    SFPrintPageView *pageView() const;
    void setPageView(SFPrintPageView *pageView);
    QVariantMap values() const;
    // Column identifier to the cell or image view made for it.
    QHash<QString, SFPrintView *> cells() const;
    QList<SFPrintColumn> columns() const;
    void setColumns(const QList<SFPrintColumn> &columns);

    // Adds a cell view as a child and enters it under the column identifier.
    SFPrintView *addCell(const QString &identifier, std::unique_ptr<SFPrintView> cell);

    // The last column with that identifier: its x and width over the row's height; empty when none has it.
    QRectF rectForColumnIdentifier(const QString &identifier) const;

protected:
    void draw(QPainter *painter) const override;

private:
    SFPrintRowViewPrivate *d_func();
    const SFPrintRowViewPrivate *d_func() const;
};
