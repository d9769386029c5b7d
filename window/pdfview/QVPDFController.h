#pragma once
// The document preview: shows the stored PDF of one document in a QVPDFView and lays an overlay item over every
// amount and date that recognition found, coloured by what it is to the document (its gross, a tax amount, its
// date) and active when it is. It only draws and reports: the pointer entering, leaving and clicking an overlay
// reaches whoever holds it (the detail pane) as signals with the found element. It follows the document: a new
// stored file (an import that replaced it, a page edit) is loaded again, a new gross, tax or date redraws the
// overlays. Its represented object is a document's object id. Main thread only.

#include "window/pdfview/QVPDFView.h"

#include "recognition/QVFoundElement.h"

#include "platform/store/QVManagedObjectID.h"

#include "gui/widgets/QVViewController.h"

#include "kit/QVDecimal.h"

#include <functional>
#include <optional>

class QMenu;

class DocumentEntity;

class QVPDFController : public QVViewController {
    Q_OBJECT
public:
    using QVViewController::QVViewController;
    ~QVPDFController() override;

    // The represented object: a QVManagedObjectID of a document, or nil.
    void setRepresentedObject(const QVariant &object) override;
    DocumentEntity *document() const;
    QVManagedObjectID documentID() const { return m_documentID; }

    QVPDFView *pdfView();
    // The path of the PDF shown; null when none.
    const QString &pdfFilePath() const { return m_pdfFilePath; }

    // Asked while building the overlays: true while amounts are picked as tax (the detail's tax mode).
    void setTaxModeProvider(std::function<bool()> provider) { m_taxMode = std::move(provider); }
    bool isTaxMode() const { return m_taxMode && m_taxMode(); }

    // Loads the document's stored PDF when its location changed since it was shown.
    void reloadIfMoved();
    // Builds the overlays of the current document again.
    void render();
    // The element under the pointer; null when it rests on none.
    QVFoundElementPtr currentElement() const { return m_currentElement; }

    // The context menu of the page (value items over an overlay, the selection items, the page commands, the
    // view's modes); the caller owns it.
    QMenu *menuForPage(int page);

    // Value commands: the found value under the pointer or the selected text given to the document.
    void doSetAmount();
    void doSetTax(const std::optional<QVDecimal> &rate);
    void doSetDate();
    void doCreateProvider();
    void doCreateReference();
    void doCreateTitle();
    void doCreateIBAN();
    void doCreateNote();
    void doCreatePayment();
    // Page commands on the page of the last context menu; each writes a new stored file (see PdfPageEdit).
    void doPDFPageRotateLeft();
    void doPDFPageRotateRight();
    void doPDFPageRemove();
    // Asks for a PDF or an image to append.
    void doPDFAppend();
    void appendFile(const QString &path);
    // Asks first; then the document keeps no file and no recognition result.
    void doPDFRemove();

signals:
    // A page edit ended; `error` says why it failed.
    void editFinished(bool ok, const QString &error);
    void didMouseEnter(const QVFoundElementPtr &element);
    void didMouseExit(const QVFoundElementPtr &element);
    void didClick(const QVFoundElementPtr &element);
    void pointerInsideChanged(bool inside);

protected:
    void loadView() override;

private:
    void startEdit(int kind, int page, const QString &appendPath = {});
    void showContextMenu(const QPoint &globalPos, int page);
    void setPdfFilePath(const QString &path);
    void addObservers();
    void removeObservers();

    QVManagedObjectID m_documentID;
    QVManagedObjectID m_shownDocumentID;
    QString m_pdfFilePath;
    bool m_observing = false;
    std::function<bool()> m_taxMode;
    QList<QVFoundElementPtr> m_elements;
    QVFoundElementPtr m_currentElement;
    // The element of the overlay the context menu was opened on.
    QVFoundElementPtr m_menuElement;
    bool m_editing = false;
    // The page shown before the document's new file was loaded; -1 for a document shown anew.
    int m_keepPage = -1;
};
