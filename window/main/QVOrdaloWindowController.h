#pragma once
// The library window's controller, made by the library document through the window hooks: loads the window
// layout named after the library class ("QVOrdaloLibrary": toolbar contents and the main view's host), puts the
// main view controller into it, ties the search field to the library's search text (its arrow keys move the
// document list's selection while the focus stays in the field), adds the sidebar's menu and takes the VAT
// hand-off of the documents in view.

#include "gui/widgets/QVWindow.h"
#include "gui/widgets/QVWindowController.h"

#include "model/LibraryWindowHooks.h"

#include <QLineEdit>
#include <QPointer>
#include <memory>

class QVLibraryWindow;
class QVMainViewController;

class QVOrdaloWindowController : public QVWindowController, public LibraryWindowController {
    Q_OBJECT
public:
    explicit QVOrdaloWindowController(QObject *parent = nullptr);
    ~QVOrdaloWindowController() override;

    QString layoutName() const override { return QStringLiteral("QVOrdaloLibrary"); }
    // The user default of the window's size and place.
    static inline const QString kGeometryKey = QStringLiteral("LibraryWindowGeometry");
    QVLibraryWindow *libraryWindow();
    QVMainViewController *mainViewController() const { return m_mainViewController.get(); }
    QLineEdit *searchField() const { return m_searchField.data(); }

    QString searchString() const;
    void setSearchString(const QString &text);
    Q_INVOKABLE void doShowSearch(QObject *sender = nullptr);
    // Edit > Find: the search field.
    Q_INVOKABLE void performFindPanelAction(QObject *sender = nullptr);
    // The VAT hand-off of the documents in view (the list's selection, else all it shows); the dashboard's tax
    // button sends it along the window's action chain.
    Q_INVOKABLE void doTax(QObject *sender);

    // LibraryWindowController.
    void setRepresentedObject(QObject *object) override;
    void forceEndEditing() override;
    void showWindow() override;
    void close() override;

protected:
    void loadWindow() override;
    void windowDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addSidebarMenu();
    // The window's content at least as large as its panes side by side, as they ask now.
    void holdSmallestContentSize();
    // View > Sort By: the document list's order, checked as it is.
    void addSortMenu();
    void addTaxMenuItem();

    std::unique_ptr<QVMainViewController> m_mainViewController;
    QPointer<QLineEdit> m_searchField;
    QPointer<QWidget> m_contentsHost;
    bool m_updatingField = false;
};
