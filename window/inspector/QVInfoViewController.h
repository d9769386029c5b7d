#pragma once
// The inspector: the column of editing panes beside the PDF. Its represented object is a document's object ID
// (what the document list hands the detail pane), a list of them (a multiple selection) or nil; it shows them
// through one InspectedDocuments, which every pane gets. The panes are named by the user defaults that choose
// the shown fields, rebuilt when they change and when the shown document was imported or analysed again, and
// the field with the focus keeps it across documents when it carries a positive "tag". The confirm and reject
// buttons under the stack send the document list's commands. Main thread.

#include "gui/widgets/QVViewController.h"

#include "platform/store/QVManagedObjectContext.h"
#include "platform/store/QVManagedObjectID.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class InspectedDocuments;
class QAbstractButton;
class QVViewControllersListedView;
struct QVNotification;

class QVInfoViewController : public QVViewController {
    Q_OBJECT
public:
    QVInfoViewController();
    ~QVInfoViewController() override;

    // Makes the inspector and every pane class known to the class registry by name.
    static void registerClasses();
    // The panes for the current user defaults, in stack order; none without documents.
    static QStringList paneNamesForDefaults(bool hasDocuments);

    // A QVManagedObjectID, a QList<QVManagedObjectID> or nil; the same documents again change nothing.
    void setRepresentedObject(const QVariant &object) override;
    // The context the IDs are read in; the open library's main context unless set (tools and tests).
    void setManagedObjectContext(QVManagedObjectContext *context) { m_context = context; }

    QList<QVManagedObjectID> documentIDs() const;
    QVViewControllersListedView *listViewController() const;
    QAbstractButton *confirmButton() const;
    QAbstractButton *rejectButton() const;

    // Rebuilds the stack from the user defaults.
    void handleUpdateView();
    // Rebuilds when the notification's "docID" is a shown document.
    void handleUpdateBusy(const QVNotification &notification);
    // With "showPayment" on: "Confirm and Paid" while Alt is held, else "Confirm and Next".
    void handleFlagsChanged();

    // The tag of the field with the focus inside the inspector; -1 when the focus is elsewhere.
    int focusedTag() const;

protected:
    void viewDidLoad() override;

private:
    void addObservers();
    void removeObservers();
    void restoreFocus(int tag);
    // Gives Confirm and Move to Trash the width of their longest texts with the style's margin on both sides.
    void holdButtonWidths();

    QPointer<QVManagedObjectContext> m_context;
    std::unique_ptr<InspectedDocuments> m_documents;
    bool m_observing = false;
    bool m_confirmHadFocus = false;
};
