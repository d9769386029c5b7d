#pragma once
// The row of the document list, painted from the row's document: the contact (or the title) and the gross with
// its currency in digits of equal width, right-aligned; the date, the category and the title below; and at
// the left the marks of the document for the node shown (star, unconfirmed or duplicate, unpaid with its
// urgency, days since the document date in "Not Paid").

#include "window/list/DocumentMarks.h"

#include <QDateTime>
#include <QStyledItemDelegate>
#include <functional>

class DocumentCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;
    static constexpr int kMarksWidth = 26;

    explicit DocumentCellDelegate(QObject *parent = nullptr);

    // The identifier of the node shown, read at each paint.
    void setNodeUID(std::function<QString()> nodeUID) { m_nodeUID = std::move(nodeUID); }
    // The clock of the due days (tests set one).
    void setNow(const QDateTime &now) { m_now = now; }
    QDateTime now() const { return m_now.isValid() ? m_now : QDateTime::currentDateTime(); }

    // The marks of the row as painted.
    DocumentMarks marksForIndex(const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Paints one named mark ("Star", "Unconfirmed", "Duplicate", "Unpaid", "Unpaid-Orange", "Unpaid-Red").
    // The plain unpaid mark takes `plain`, the row's quiet text colour (the selection's on a selected row), so
    // it stays visible on a dark list as on a light one.
    static void paintMark(QPainter *painter, const QString &name, const QRectF &rect, const QColor &plain = QColor());

private:
    std::function<QString()> m_nodeUID;
    QDateTime m_now;
};
