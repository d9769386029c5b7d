#include "window/list/QVDocumentTableViewController.h"

#include "window/list/DocumentListQuery.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <algorithm>

namespace {
// The store key each column sorts by; empty: the column does not sort.
QString sortKeyOfColumn(int column)
{
    switch (column) {
    case DocumentListModel::Date:
        return QStringLiteral("date");
    case DocumentListModel::Contact:
        return QStringLiteral("sender.title");
    case DocumentListModel::Title:
        return QStringLiteral("title");
    case DocumentListModel::Category:
        return QStringLiteral("category.title");
    case DocumentListModel::Reference:
        return QStringLiteral("name");
    case DocumentListModel::Gross:
        return QStringLiteral("gross");
    case DocumentListModel::Currency:
        return QStringLiteral("currencyCode");
    case DocumentListModel::Amount:
        // The column shows the amount in the library's currency, the gross itself for documents in that currency.
        return DocumentListQuery::kConvertedAmount;
    case DocumentListModel::PaymentDate:
        return QStringLiteral("paymentDate");
    default:
        return {};
    }
}
} // namespace

void QVDocumentTableViewController::configureTable()
{
    QTableView *table = m_tableView;
    table->setColumnHidden(DocumentListModel::Document, true);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->setAlternatingRowColors(true);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionsMovable(true);
    header->setStretchLastSection(false);
    // A narrow column shows the start of its title and an ellipsis, never a middle cut from both sides.
    header->setTextElideMode(Qt::ElideRight);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The amounts first after the title, so the converted columns show in a narrow centre; the rest after.
    header->setDefaultSectionSize(92);
    // Right-aligned amount titles are cut at their start, not elided, where the column is narrower than they are.
    for (int column = 1; column < header->count(); ++column)
        header->resizeSection(column, std::max(header->defaultSectionSize(), header->sectionSizeHint(column)));
    header->moveSection(header->visualIndex(DocumentListModel::Category), DocumentListModel::ColumnCount - 1);
    header->moveSection(header->visualIndex(DocumentListModel::Reference), DocumentListModel::ColumnCount - 1);
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    header->setSortIndicator(DocumentListModel::Date, Qt::DescendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        const QString key = sortKeyOfColumn(column);
        if (key.isEmpty())
            return;
        // The table's own order: the list's stored sort settings stay as they are.
        m_tableSortKey = key;
        m_tableSortAscending = order == Qt::AscendingOrder;
        applyPredicate();
    });
    // Columns are shown and hidden from the header's menu.
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
            [this, header](const QPoint &position) { makeHeaderMenu()->exec(header->mapToGlobal(position)); });
    m_tableSortKey = QStringLiteral("date");
    m_tableSortAscending = false;
}

std::unique_ptr<QMenu> QVDocumentTableViewController::makeHeaderMenu()
{
    auto menu = std::make_unique<QMenu>();
    const QHeaderView *header = m_tableView->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column == DocumentListModel::Document)
            continue;
        QAction *item = menu->addAction(m_model->headerData(column, Qt::Horizontal).toString());
        item->setCheckable(true);
        item->setChecked(!m_tableView->isColumnHidden(column));
        connect(item, &QAction::toggled, this, [this, column](bool on) { m_tableView->setColumnHidden(column, !on); });
    }
    return menu;
}

QVSortDescriptor QVDocumentTableViewController::sortDescriptor() const
{
    return DocumentListQuery::sortDescriptor(m_tableSortKey, m_tableSortAscending);
}
