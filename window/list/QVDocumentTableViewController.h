#pragma once
// The table mode of the document list: one column per value, the amounts right-aligned in digits of equal
// width, the converted columns titled with the library's currency ("Net in EUR"); sorted by its own column
// headers, never by the list's sort settings. Everything else is the list's.

#include "window/list/QVDocumentListViewController.h"

#include <memory>

class QMenu;

class QVDocumentTableViewController : public QVDocumentListViewController {
    Q_OBJECT
public:
    using QVDocumentListViewController::QVDocumentListViewController;
    bool isLeftSide() const override { return false; }
    // The header's menu: one item a column in the order the header shows them (moved columns where they are now),
    // checked while the column shows; choosing one shows or hides it.
    std::unique_ptr<QMenu> makeHeaderMenu();

protected:
    void configureTable() override;
    QVSortDescriptor sortDescriptor() const override;

private:
    QString m_tableSortKey = QStringLiteral("date");
    bool m_tableSortAscending = false;
};
