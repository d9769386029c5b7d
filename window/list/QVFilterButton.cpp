/*
 * Builds each filter button's pop-up menu, keeps the chosen predicate, and draws the title elided
 * to fit its width. Items are added after clearMenu: the reset item carries the button's name in a
 * property, and the others carry their predicate as data. Triggering an item runs doSetValue,
 * which stores the choice, retitles the button with the triangle, asks the parent to lay out again
 * through its updateLayout slot, emits valueChanged and posts the search-changed notification.
 * sizeHint and minimumSizeHint give the whole and least widths the bar shares out, and paintEvent
 * and the tooltip follow the width the button gets.
 */
#include "window/list/QVFilterButton.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include "kit/QVLocalize.h"

#include <QMenu>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace {
// Marks the reset item and holds the name the button shows once its choice is cleared; the
// property's presence alone tells doSetValue to clear.
const char *const kResetProperty = "qvResetName";
// Room beside the title for the button's frame and margins.
constexpr int kPadding = 20;
// doSetValue appends the same string, so name and shownTitle can strip it exactly, leading space
// included.
const QString kTriangle = QStringLiteral(" \u25BE");
} // namespace

QVFilterButton::QVFilterButton(QWidget *parent) : QPushButton(parent)
{
    setCheckable(true);
    // The title carries the triangle; the style's own menu arrow would be a second one.
    setStyleSheet(QStringLiteral("QPushButton::menu-indicator { image: none; width: 0px; }"));
    clearMenu();
}

void QVFilterButton::clearMenu()
{
    // The new menu is installed before the old one is deleted, so the button never holds a deleted
    // menu; the old menu's items go with it.
    auto *menu = new QMenu(this);
    setMenu(menu);
    delete m_menu;
    m_menu = menu;
}

void QVFilterButton::addItemWithTitle(const QString &title, const std::optional<QVPredicate> &value)
{
    if (title.isEmpty())
        return;
    QAction *item = m_menu->addAction(value ? title : qv::localize(QStringLiteral("All")));
    if (value)
        item->setData(QVariant::fromValue(*value));
    else
        item->setProperty(kResetProperty, title);
    item->setCheckable(false);
    connect(item, &QAction::triggered, this, [this, item] { doSetValue(item); });
}

void QVFilterButton::addItemWithSeparator()
{
    m_menu->addSeparator();
}

QList<QAction *> QVFilterButton::items() const
{
    QList<QAction *> items;
    for (QAction *action : m_menu->actions())
        if (!action->isSeparator())
            items.append(action);
    return items;
}

void QVFilterButton::doSetValue(QAction *item)
{
    if (!item)
        return;
    QString shown;
    // The reset item stores no data, so it is told apart by this property rather than by its data.
    if (const QVariant reset = item->property(kResetProperty); reset.isValid()) {
        m_value.reset();
        shown = reset.toString();
    } else {
        m_value = item->data().value<QVPredicate>();
        shown = item->text();
    }
    for (QAction *action : m_menu->actions())
        action->setChecked(false);
    setChecked(m_value.has_value());
    setText(QStringLiteral("%1 \u25BE").arg(shown));
    if (parentWidget())
        QMetaObject::invokeMethod(parentWidget(), "updateLayout", Qt::DirectConnection);
    emit valueChanged();
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didChangeSearchString,
                                               QVariant::fromValue(static_cast<QObject *>(this)));
}

QSize QVFilterButton::sizeHint() const
{
    const QSize base = QPushButton::sizeHint();
    return {fontMetrics().horizontalAdvance(text()) + kPadding, base.height()};
}

QSize QVFilterButton::minimumSizeHint() const
{
    const QSize whole = sizeHint();
    // With leastLetters 2 and the name "Kategorie", this measures "Ka…" plus the triangle and the
    // padding. The result is capped at the whole width, so short titles are never widened.
    const int least =
        fontMetrics().horizontalAdvance(name().left(m_leastLetters) + QStringLiteral("\u2026") + kTriangle) + kPadding +
        1;
    return {std::min(whole.width(), least), whole.height()};
}

QString QVFilterButton::name() const
{
    const QString title = text();
    return title.endsWith(kTriangle) ? title.chopped(kTriangle.size()) : title;
}

QString QVFilterButton::shownTitle() const
{
    const QString title = text();
    // At or above the hint, the whole title fits. Below it, only the name is elided and the
    // triangle is kept, with the room clamped at zero for very narrow buttons.
    if (width() >= sizeHint().width())
        return title;
    const bool triangle = title.endsWith(kTriangle);
    const QString name = triangle ? title.chopped(kTriangle.size()) : title;
    const QString tail = triangle ? kTriangle : QString();
    const int room = width() - kPadding - fontMetrics().horizontalAdvance(tail);
    return fontMetrics().elidedText(name, Qt::ElideRight, std::max(room, 0)) + tail;
}

void QVFilterButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = shownTitle();
    painter.drawControl(QStyle::CE_PushButton, option);
}

void QVFilterButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // The tooltip shows the whole title only while the title is elided.
    setToolTip(shownTitle() == text() ? QString() : text());
}
