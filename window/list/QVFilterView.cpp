#include "window/list/QVFilterView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

QVFilterView::QVFilterView(QWidget *parent) : QVView(parent)
{
    setMinimumHeight(30);
}

void QVFilterView::updateLayout()
{
    int x = 0;
    for (QObject *child : children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (!view || view->isHidden())
            continue;
        if (qobject_cast<QAbstractButton *>(view) || qobject_cast<QLabel *>(view) || qobject_cast<QLineEdit *>(view))
            view->resize(view->sizeHint());
        view->move(x, (height() - view->height()) / 2);
        x += int(std::lround(view->width() + 6.0));
    }
}

QSize QVFilterView::sizeHint() const
{
    return {300, 30};
}

void QVFilterView::resizeEvent(QResizeEvent *event)
{
    QVView::resizeEvent(event);
    updateLayout();
}
