/*
 * Builds the start window from its designer form, fills the recent list from the delegate and
 * routes each of the three buttons to one delegate action.
 */
#include "app/QVFirstLaunchWindow.h"

#include "app/QVAppDelegate.h"
#include "ui_QVFirstLaunchWindow.h"

#include "kit/QVLocalize.h"

#include <QListWidget>
#include <QPushButton>

QVFirstLaunchWindow::QVFirstLaunchWindow(QVAppDelegate *delegate) : m_delegate(delegate)
{
    Ui::QVFirstLaunchWindow ui;
    ui.setupUi(this);
    setWindowTitle(qv::localize(QStringLiteral(ORDALO_PRODUCT_NAME)));
    // Each entry is a map; its "title" is the row text and its "path" becomes the row's tooltip.
    for (const QVariant &entry : delegate->recentDocuments()) {
        const QVariantMap map = entry.toMap();
        auto *item = new QListWidgetItem(map.value(QStringLiteral("title")).toString(), ui.recentList);
        item->setToolTip(map.value(QStringLiteral("path")).toString());
    }
    ui.openRecentButton->setEnabled(ui.recentList->count() > 0);
    connect(ui.createButton, &QPushButton::clicked, this, [this] { m_delegate->doCreateNewDocument(); });
    connect(ui.openButton, &QPushButton::clicked, this, [this] { m_delegate->doOpenDocument(); });
    // Opens the delegate's default document, whichever row of the list is selected.
    connect(ui.openRecentButton, &QPushButton::clicked, this, [this] { m_delegate->doOpenDefaultDocument(); });
}
