#pragma once
// The right-hand pane of the library window while one document is selected: the document's PDF preview
// (QVPDFController) in its area "pdfView" of the pane's layout, over the drop area for a replacement file, and
// beside it in "infoView" the inspector when the program knows it by class name (the inspector lives above this
// folder's reach). Its own work is the pick-up of values from the page: while the pointer rests on a found amount
// or date, the inspector field the value would go to is lit (NOTIFICATION_shouldUpdateValueHighlights); a click
// assigns it (ValuePickUp). Alt, or a focused field editing the tax, puts amounts in tax mode; Shift or Ctrl
// there adds to the tax already set. Its represented object is the selected document's object id, as the list's
// array controller gives it. Main thread.

#include "window/pdfview/QVPDFController.h"

#include "gui/widgets/QVTextField.h"
#include "gui/widgets/QVView.h"
#include "gui/widgets/QVViewController.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QSplitter>
#include <QWidget>
#include <memory>
#include <utility>

class QMimeData;
class QVPDFDetailViewController;
struct PickUpModes;
struct QVNotification;

// The area under the preview that takes a file dropped on the page: only a drop whose first item is a readable
// local file is taken (anything else goes on to the window, which imports it as a new document). Filled with the
// preview's background colour.
class QVPDFDropTargetView : public QVView {
    Q_OBJECT
public:
    explicit QVPDFDropTargetView(QWidget *parent = nullptr);
    void setDelegate(QVPDFDetailViewController *delegate);

    // The path of the drop's first item when it is a readable local file; null otherwise.
    static QString replacementFile(const QMimeData *mime);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QVPDFDetailViewController> m_delegate;
};

class QVPDFDetailViewController : public QVViewController, public QVTextFieldDelegate {
    Q_OBJECT
public:
    // The user default of the page's and the inspector's widths.
    static inline const QString kSplitKey = QStringLiteral("DocumentDetailSplit");

    using QVViewController::QVViewController;
    ~QVPDFDetailViewController() override;

    // Makes the detail and its drop area known to the class registry by name.
    static void registerClasses();

    void setRepresentedObject(const QVariant &object) override;
    QVPDFController *pdfController() const { return m_pdfController.get(); }
    QVViewController *infoController() const { return m_infoController.get(); }
    QVPDFDropTargetView *dropImage() const;
    // The inspector's gross and date fields; null while the inspector shows none.
    QWidget *grossTextField() const;
    QWidget *dateTextField() const;

    // Alt held, or the focused inspector field edits the tax.
    bool isTaxMode() const;
    // Shift or Ctrl held.
    bool isAddMode() const;
    bool isPointerInsideOfPDFView() const { return m_pointerInside; }
    // How many overlays the pointer is inside (entries less exits).
    int isPointerInsideOfButton() const { return m_pointerInsideOfButton; }
    QVFoundElementPtr currentElement() const { return m_currentElement; }
    // The last part of the key path the focused inspector field edits; "-" when none.
    const QString &currentActiveKeyPath() const { return m_currentActiveKeyPath; }

    // The preview's reports.
    void didMouseEnter(const QVFoundElementPtr &element);
    void didMouseExit(const QVFoundElementPtr &element);
    void didClick(const QVFoundElementPtr &element);

    // The inspector's focus reports.
    void textFieldDidBecomeFirstResponder(QWidget *field) override;
    void textFieldWillResignFirstResponder(QWidget *field) override;
    // The modifier keys changed: the highlight and the overlay colours follow.
    void handleFlagsChanged();
    // Rebuilds the overlays (from any thread: moved to the main queue).
    void render();

    // A file for the shown document: the import stores it in place of the document's file and analyses it again.
    bool performDragOperation(const QMimeData *mime);

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    // The inspector's layout asking again (a button's longer title): its area and the pane hold its new width.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Gives the inspector's area the inspector's least width and the pane the detail's, so that nothing is cut off.
    void holdLeastWidths();
    // Shows the bar that says the page is hidden while it is narrower than a page can be read at.
    void updatePageHiddenBar();
    // Narrows the window's other panes and the inspector to their least widths, for the page.
    void doShowPage();
    PickUpModes modes() const;
    void applyHighlight(const QVFoundElementPtr &element);
    void addObservers();
    void removeObservers();

    // The pane the detail is shown in; it is given the detail's least width while the detail shows.
    QPointer<QWidget> m_host;
    // The window's splitter around the pane, whose other panes' widths tell whether Show Page can help.
    QPointer<QSplitter> m_outerSplitter;
    std::unique_ptr<QVPDFController> m_pdfController;
    std::unique_ptr<QVViewController> m_infoController;
    QString m_currentActiveKeyPath = QStringLiteral("-");
    QVFoundElementPtr m_currentElement;
    QColor m_defaultTextFieldBackgroundColor;
    bool m_pointerInside = false;
    int m_pointerInsideOfButton = 0;
    bool m_observing = false;
    // The focus policies of the page's widgets while the page is too narrow to be seen.
    QList<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> m_hiddenPageFocus;
};
