/*
 * Hosts a ColumnsConfigModel in a row-selecting table view and relays the model's edits as
 * didChangeColConfig. The m_initialized flag makes the first setContent after each
 * setRepresentedObject silent. setRepresentedObject clears the flag, and setContent then sets it
 * and returns without emitting. Later setContent calls and user edits are reported. loadView
 * builds the table, and embed places it into a sheet's container and Tab order.
 */
#include "gui/sheets/QVColumnsConfigViewController.h"

#include "gui/sheets/ColumnsConfigModel.h"

#include "export/service/ExportColumnCatalogue.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

QVColumnsConfigViewController::QVColumnsConfigViewController(QObject *parent)
    : QVViewController(parent), m_model(new ColumnsConfigModel(this))
{
    connect(m_model, &ColumnsConfigModel::contentEdited, this, [this](const QVariantList &content) {
        // A user edit counts as past the installation, so a later setContent is reported.
        m_initialized = true;
        emit didChangeColConfig(content);
    });
}

QVColumnsConfigViewController::~QVColumnsConfigViewController() = default;

void QVColumnsConfigViewController::setColumns(const QVariant &stored, const QVariantList &catalogue)
{
    setRepresentedObject(ExportColumnCatalogue::merged(stored, catalogue));
}

void QVColumnsConfigViewController::setRepresentedObject(const QVariant &object)
{
    QVViewController::setRepresentedObject(object);
    // Cleared before setContent, so the set being installed here is not reported.
    m_initialized = false;
    setContent(object.toList());
}

QVariantList QVColumnsConfigViewController::columns() const
{
    return m_model->content();
}

void QVColumnsConfigViewController::setContent(const QVariantList &content)
{
    m_model->resetContent(content);
    // Only the first call with the flag clear is silent; every later call emits.
    if (!m_initialized) {
        m_initialized = true;
        return;
    }
    emit didChangeColConfig(content);
}

void QVColumnsConfigViewController::loadView()
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new QTableView(view);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setModel(m_model);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setDragEnabled(true);
    m_tableView->setAcceptDrops(true);
    m_tableView->setDropIndicatorShown(true);
    m_tableView->setDragDropMode(QAbstractItemView::DragDrop);
    // Copy matches the model's drag and drop actions, so the view does not remove the source row
    // after the model has already moved it.
    m_tableView->setDefaultDropAction(Qt::CopyAction);
    // Without overwrite mode, drops land between rows, the only place canDropMimeData accepts.
    m_tableView->setDragDropOverwriteMode(false);
    m_tableView->verticalHeader()->hide();
    m_tableView->verticalHeader()->setDefaultSectionSize(22);
    m_tableView->horizontalHeader()->setSectionResizeMode(ColumnsConfigModel::Shown, QHeaderView::ResizeToContents);
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Tab leaves the table for the sheet's next control; the arrow keys move between its cells.
    m_tableView->setTabKeyNavigation(false);
    layout->addWidget(m_tableView);
    setView(view);
}

void QVColumnsConfigViewController::embed(QWidget *container, QWidget *previous)
{
    if (!container)
        return;
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view());
    // The Tab order is set only when a previous widget is given and loadView has already made the
    // table.
    if (previous && m_tableView)
        QWidget::setTabOrder(previous, m_tableView);
}

void QVColumnsConfigViewController::viewDidAppear()
{
    if (m_tableView)
        m_tableView->horizontalHeader()->setStretchLastSection(true);
}
