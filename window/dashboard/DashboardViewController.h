#pragma once
// The right-hand pane while the list holds documents but no single one is selected: the sums of the documents in
// view (the list's selection, else every listed document) by period, contact and category, drawn by the page of
// the resources. A refresh reads the documents' plain values and computes on the dashboard's own lane (the main
// thread only hands over the ids in view); a newer refresh cancels an older one, and the page gets the result only when
// it changed. The pane also prints the page, saves it as PDF and opens the export and report sheets for the same
// documents; for German users (or wherever the tax-return application is installed) its tax button hands their VAT
// figures over.

#include "window/dashboard/DashboardSnapshot.h"

#include "gui/widgets/QVViewController.h"

#include <QMarginsF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class DashboardPage;
class DocumentEntity;
class QAbstractButton;
class QVOperationQueue;
class QVWebView;

class DashboardViewController : public QVViewController {
    Q_OBJECT
public:
    explicit DashboardViewController(QObject *parent = nullptr);
    ~DashboardViewController() override;

    // The list's array controller (a QObject); anything else, or nothing, shows nothing.
    void setRepresentedObject(const QVariant &object) override;
    bool needsUpdate() const { return m_needsUpdate; }

    // The documents in view: the array controller's selection, else every document it lists.
    QList<DocumentEntity *> selectedObjects() const;
    QList<QVManagedObjectID> selectedIDs() const;

    // Read and compute on the lane, hand the result to the page once it has loaded.
    void updateValuesInWebView();
    void handleUpdateContent();
    void handleNeedUpdateContent();

    QVWebView *webView() const;
    DashboardPage *page() const;
    bool isPageLoaded() const { return m_pageLoaded; }
    // The last object handed to the page, as compact JSON text.
    QString prevJSONString() const { return m_prevJSONString; }
    // The page has finished loading and has drawn the newest sums (or has none to show): a picture may be taken.
    bool isSettled() const;

    // Writes the page as a vector PDF (its text extractable) to the path, whole or not at all; `done` gets the
    // error text, empty on success, on the main thread.
    void writePDF(const QString &path, std::function<void(const QString &error)> done);

    Q_INVOKABLE void doPrint(QObject *sender = nullptr);
    Q_INVOKABLE void doPrintDashboard(QObject *sender = nullptr);
    Q_INVOKABLE void doSavePDF(QObject *sender = nullptr);
    Q_INVOKABLE void doExport(QObject *sender = nullptr);
    Q_INVOKABLE void doReport(QObject *sender = nullptr);
    // The VAT figures of the documents in view to the tax-return application.
    Q_INVOKABLE void doTax(QObject *sender = nullptr);
    // Whether the tax button shows: decided once, when the view loads.
    bool showsTaxButton() const { return m_showsTaxButton; }

    // The page's margins in print, in points (left wider for filing).
    static QMarginsF printMargins();

signals:
    // The page got a new object (`json`), or the page finished loading.
    void pageUpdated(const QString &json);
    void pageLoaded(bool ok);

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wrapButtonBar();
    // The web view and its page, made once the pane has been drawn (see viewDidLoad).
    void makePage();
    void applyTheme();
    // The buttons act on this pane whatever has the focus: printing once the page has loaded and while no other
    // print runs, export and report while there are documents in view.
    void updateButtons();
    // On the lane: the page's object from the snapshot, handed to the main thread unless cancelled.
    static void calculateAndHand(const QPointer<DashboardViewController> &self, const DashboardSnapshot &snapshot,
                                 const DashboardTexts &texts, int generation, const std::function<bool()> &cancelled);
    void hand(int generation, const QString &json);
    // The export or the report sheet (a LibraryServices::Role) for the documents in view.
    void runOutputService(int role);

    QPointer<QWidget> m_webViewHolder;
    QPointer<QVWebView> m_webView;
    QPointer<QAbstractButton> m_printButton, m_pdfButton, m_exportButton, m_reportButton, m_taxButton;
    bool m_showsTaxButton = false;
    QPointer<DashboardPage> m_page;
    std::unique_ptr<QVOperationQueue> m_renderQueue;
    DashboardTexts m_texts;
    QString m_prevJSONString;
    QString m_shownJSONString; // the object the page has drawn (its script answered)
    int m_generation = 0;
    bool m_needsUpdate = false;
    bool m_pageLoaded = false;
    bool m_loadEnded = false;
    int m_handedGeneration = 0;
    bool m_printing = false;
    bool m_pageScheduled = false;
    // Set as the dashboard goes: the page answers the scripts and prints still pending then, with nothing.
    bool m_closing = false;
};
