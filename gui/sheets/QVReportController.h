#pragma once
// The report sheet: a title, three switches (sum row, signed amounts, landscape pages), two attachment switches
// bound to the library settings, the column editor and the preview of the laid-out pages; it prints the report
// or saves it as PDF. Every change is written to the library settings at once; the preview is laid out again
// once per burst of changes. Main thread.

#include "export/service/ReportRows.h"

#include "print/SFPrintDocumentDelegate.h"

#include "gui/widgets/QVWindow.h"
#include "gui/widgets/QVWindowController.h"

#include <QFont>
#include <QTimer>
#include <functional>
#include <memory>

class DocumentEntity;
class QScrollArea;
class QVColumnsConfigViewController;
class SFPrintDocument;

class QVReportController : public QVWindowController, public SFPrintDocumentDelegate {
    Q_OBJECT
    Q_PROPERTY(QString titleString READ titleString WRITE setTitleString NOTIFY optionsChanged)
    Q_PROPERTY(bool showSum READ showSum WRITE setShowSum NOTIFY optionsChanged)
    Q_PROPERTY(bool showSign READ showSign WRITE setShowSign NOTIFY optionsChanged)
    Q_PROPERTY(bool showLandscape READ showLandscape WRITE setShowLandscape NOTIFY optionsChanged)
public:
    explicit QVReportController(QObject *parent = nullptr);
    ~QVReportController() override;

    // Detaches from the old library and, for a library, reads the report settings without laying out.
    void attach(QVOrdaloLibrary *library);
    // The documents of the report (their export names made unique without folders); lays out.
    void setDocuments(const QList<DocumentEntity *> &documents);
    QList<DocumentEntity *> documents() const { return m_documents; }

    QString titleString() const { return m_titleString; }
    void setTitleString(const QString &title);
    bool showSum() const { return m_showSum; }
    void setShowSum(bool on);
    bool showSign() const { return m_showSign; }
    void setShowSign(bool on);
    bool showLandscape() const { return m_showLandscape; }
    void setShowLandscape(bool on);
    QFont baseFont() const { return m_baseFont; }

    QVColumnsConfigViewController *colConfigController() const { return m_colConfigController.get(); }
    QScrollArea *scrollView() const { return m_scrollView; }
    // The current print document; laid out first when a layout is pending.
    std::shared_ptr<SFPrintDocument> printDocument();
    // Lays out now when a change is waiting; how many layouts this controller made.
    void layoutIfNeeded();
    int layoutCount() const { return m_layoutCount; }

    // Writes the title, switches and columns into the library settings and lays out (once per burst).
    void update();

    Q_INVOKABLE void doCancel(QObject *sender = nullptr);
    Q_INVOKABLE void doPrintReport(QObject *sender = nullptr);
    Q_INVOKABLE void doSaveDocument(QObject *sender = nullptr);
    // Asks for the file and saves to it; an existing file there goes to the Trash first.
    void saveDocumentAs();
    // The common road of printing (`path` empty) and saving.
    void doPDFToURL(const QString &path, bool print);

    // Shows the sheet for the documents on the parent window; the library and documents are cleared when it ends.
    void beginSheet(const QList<DocumentEntity *> &documents, QWidget *parent);

    // The file to save to ("Ordalo.pdf" offered); empty when cancelled. Tests replace it; null gives back the save
    // panel.
    using SavePathChooser = std::function<QString(QWidget *parent)>;
    static void setSavePathChooser(SavePathChooser chooser);

    // Laying out waits this long for more changes.
    static constexpr int kLayoutDelayMs = 150;

signals:
    void optionsChanged();
    void sheetEnded(int returnCode);
    // A print or save finished: whether it worked and, when not, why (already shown in an alert).
    void outputFinished(bool ok, const QString &error);

protected:
    void windowDidLoad() override;

private:
    void scheduleLayout();
    void render();
    void endSheetWithReturnCode(int code);
    void fillColumns();
    void showOptions();

    std::unique_ptr<QVColumnsConfigViewController> m_colConfigController;
    QScrollArea *m_scrollView = nullptr;
    std::shared_ptr<SFPrintDocument> m_printDocument;
    QList<DocumentEntity *> m_documents;
    QString m_titleString;
    bool m_showSum = false;
    bool m_showSign = false;
    bool m_showLandscape = false;
    QVariant m_storedColumns;
    QFont m_baseFont;
    QTimer m_layoutTimer;
    int m_layoutCount = 0;
};
