#pragma once
// A table row's context menu driven as a user does: a right click on the row, and an item chosen with the keys.

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace testsupport {

// The menu's item named `action` chosen on the row; false when the menu had no such item enabled.
inline bool chooseFromRowMenu(QTableView *table, int row, const QString &action)
{
    const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
    bool chosen = false;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        for (QAction *item : menu->actions())
            if (item->objectName() == action && item->isEnabled())
                menu->setActiveAction(item);
        chosen = menu->activeAction() != nullptr;
        if (chosen)
            QTest::keyClick(menu, Qt::Key_Return);
        else
            menu->close();
    });
    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &event);
    QTest::qWait(0);
    return chosen;
}

} // namespace testsupport
