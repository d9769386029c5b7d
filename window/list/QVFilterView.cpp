#include "window/list/QVFilterView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

QVFilterView::QVFilterView(QWidget *parent) : QVView(parent)
{
    setMinimumHeight(30);
}

namespace {
constexpr double kSpacing = 6.0;

bool sizedToContents(const QWidget *view)
{
    return qobject_cast<const QAbstractButton *>(view) || qobject_cast<const QLabel *>(view) ||
           qobject_cast<const QLineEdit *>(view);
}
} // namespace

void QVFilterView::updateLayout()
{
    int x = 0;
    for (QObject *child : children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (!view || view->isHidden())
            continue;
        if (sizedToContents(view))
            view->resize(view->sizeHint());
        view->move(x, (height() - view->height()) / 2);
        x += int(std::lround(view->width() + kSpacing));
    }
}

int QVFilterView::buttonsWidth() const
{
    int x = 0;
    for (QObject *child : children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (!view || view->isHidden())
            continue;
        x += int(std::lround((sizedToContents(view) ? view->sizeHint().width() : view->width()) + kSpacing));
    }
    return x > 0 ? x - int(kSpacing) : 0;
}

void QVFilterView::holdRoomForButtons()
{
    if (QWidget *host = parentWidget())
        host->setMinimumWidth(buttonsWidth());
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
