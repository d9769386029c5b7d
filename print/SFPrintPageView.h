#pragma once
// One page of a section: lays out its columns, takes rows until it is full and hands back the rest.
// Made and filled on the main thread by the rendering (see SFPrintDocumentView).

#include "print/SFPrintColumn.h"
#include "print/SFPrintMargins.h"
#include "print/SFPrintView.h"

#include <QVariantMap>

class SFPrintDocument;
class SFPrintDocumentSection;
class SFPrintRowView;
class SFPrintPageViewPrivate;

class PAGEWELL_EXPORT SFPrintPageView : public SFPrintView {
public:
    SFPrintPageView(SFPrintDocument *document, SFPrintDocumentSection *section, const QRectF &frame);
    ~SFPrintPageView() override;

    SFPrintDocument *document() const;
    SFPrintDocumentSection *section() const;
    // Number of the page within the whole document, from 0.
    qsizetype index() const;
    void setIndex(qsizetype index);
    QList<SFPrintColumn> columns() const;
    // The rows placed on the page, header row first.
    QList<SFPrintRowView *> rows() const;
    SFPrintMargins margins() const;

    // Fills the page from values[from] on and answers the index of the first row left (values.size() when
    // all were taken). Every page takes or drops at least one row.
    qsizetype addValues(const QList<QVariantMap> &values, qsizetype from);
    // The same over a whole list: answers the rows left.
    QList<QVariantMap> addValues(const QList<QVariantMap> &values);

    // Laid-out copies: fixed columns keep their width, flexible ones (width 0) share the rest of the inner
    // width; x runs from 0 at the row's left edge.
    QList<SFPrintColumn> setupColumns(const QList<SFPrintColumn> &columns) const;
    std::unique_ptr<SFPrintRowView> rowViewForValues(const QVariantMap &values, const QList<SFPrintColumn> &columns,
                                                     bool isHeader) const;

    QRectF innerRect() const;
    // Union of the placed rows' frames.
    QRectF rowsRect() const;
    double rowHeightForValues(const QVariantMap &values) const;
    double remainingHeight() const;
    QRectF rectForColumnIdentifier(const QString &identifier) const;

protected:
    void draw(QPainter *painter) const override;

private:
    SFPrintPageViewPrivate *d_func();
    const SFPrintPageViewPrivate *d_func() const;
};
