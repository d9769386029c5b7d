#pragma once
// A cell (item delegate) that draws its text centred vertically in the row, whatever the row height.

#include <QStyledItemDelegate>

class VerticallyCenteredTextFieldCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = (option->displayAlignment & ~Qt::AlignVertical_Mask) | Qt::AlignVCenter;
    }
};
