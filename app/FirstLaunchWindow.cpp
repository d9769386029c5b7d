/*
 * Builds the first-launch form from its generated Ui class and relays the create and open buttons
 * straight to signals. showRecent fills the list and stores each entry's url in the item's
 * Qt::UserRole, so that openSelected can read it back into recentLibraryRequested. The Open Recent
 * button is enabled only while a row is current.
 */
#include "app/FirstLaunchWindow.h"

#include "ui_FirstLaunchWindow.h"

#include "kit/QVLocalize.h"

#include <QListWidget>
#include <QPushButton>
#include <QUrl>

FirstLaunchWindow::FirstLaunchWindow() : m_ui(std::make_unique<Ui::FirstLaunchWindow>())
{
    m_ui->setupUi(this);
    setWindowTitle(qv::localize(QStringLiteral(ORDALO_PRODUCT_NAME)));
    connect(m_ui->createButton, &QPushButton::clicked, this, &FirstLaunchWindow::newLibraryRequested);
    connect(m_ui->openButton, &QPushButton::clicked, this, &FirstLaunchWindow::openLibraryRequested);
    connect(m_ui->openRecentButton, &QPushButton::clicked, this, &FirstLaunchWindow::openSelected);
    connect(m_ui->recentList, &QListWidget::itemActivated, this, &FirstLaunchWindow::openSelected);
    // The row is -1 after the list is cleared, which disables the button.
    connect(m_ui->recentList, &QListWidget::currentRowChanged, this,
            [this](int row) { m_ui->openRecentButton->setEnabled(row >= 0); });
}

FirstLaunchWindow::~FirstLaunchWindow() = default;

void FirstLaunchWindow::showRecent(const QVariantList &entries, const QString &failure)
{
    m_ui->recentList->clear();
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        // Parenting the item to the list adds it and hands ownership to the list.
        auto *item = new QListWidgetItem(map.value(QStringLiteral("title")).toString(), m_ui->recentList);
        item->setToolTip(map.value(QStringLiteral("path")).toString());
        item->setData(Qt::UserRole, map.value(QStringLiteral("url")));
    }
    // Selecting the first row lets Open or Return work at once.
    m_ui->recentList->setCurrentRow(entries.isEmpty() ? -1 : 0);
    m_ui->openRecentButton->setEnabled(!entries.isEmpty());
    m_ui->recentList->setVisible(!entries.isEmpty());
    m_ui->recentLabel->setVisible(!entries.isEmpty());
    m_ui->failureLabel->setVisible(!failure.isEmpty());
    // The %@ marker is replaced literally; with an empty failure the label is hidden anyway.
    m_ui->failureLabel->setText(
        qv::localize(QStringLiteral("The library could not be opened: %@")).replace(QStringLiteral("%@"), failure));
}

void FirstLaunchWindow::openSelected()
{
    const QListWidgetItem *item = m_ui->recentList->currentItem();
    // Nothing is emitted when no row is current.
    if (!item)
        return;
    emit recentLibraryRequested(item->data(Qt::UserRole).toUrl());
}
