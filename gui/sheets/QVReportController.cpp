/*
 * Runs the report sheet. attach reads the options (title, sum, sign, landscape, columns) from the
 * library settings, and update writes them back on every change. update also restarts a
 * single-shot timer whose timeout calls render, so a burst of edits produces one layout. render
 * builds a ReportLayout from the documents and the column editor, cancels the old print document
 * and puts the new one into the preview once the window is loaded. Printing and saving both go
 * through doPDFToURL, which takes the document from printDocument, so a pending layout runs first.
 * When the sheet ends, the library is detached and the documents are cleared.
 */
#include "gui/sheets/QVReportController.h"

#include "gui/sheets/QVColumnsConfigViewController.h"
#include "gui/sheets/ReportLayout.h"
#include "gui/sheets/ReportOutput.h"
#include "gui/sheets/SheetSwitches.h"

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/ExportSettings.h"

#include "print/SFPrintDocument.h"

#include "gui/widgets/PdfSavePanel.h"
#include "gui/widgets/QVWindow.h"

#include "model/DocumentFiles.h"
#include "model/LibraryPresenter.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloSettings.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/trash/QVTrash.h"

#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QScrollArea>

namespace {
// The default chooser: the PDF save panel with a localized title and suggested file name.
QString chooseSavePath(QWidget *parent)
{
    return PdfSavePanel::choose(parent, qv::localize(QStringLiteral("Save Report")),
                                qv::localize(QStringLiteral("Ordalo.pdf")));
}

QVReportController::SavePathChooser &savePathChooser()
{
    // A single static chooser is shared by every controller; setSavePathChooser assigns into it.
    static QVReportController::SavePathChooser s_chooser = chooseSavePath;
    return s_chooser;
}

void track(const char *event)
{
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QString::fromLatin1(event));
}

template <class Widget> Widget *child(QWidget *root, const char *name)
{
    // A null root (window not loaded) yields null, so callers can look up widgets by object name
    // before the window exists.
    return root ? root->findChild<Widget *>(QString::fromLatin1(name)) : nullptr;
}
} // namespace

QVReportController::QVReportController(QObject *parent) : QVWindowController(parent)
{
    m_baseFont = ReportLayout::defaultFont();
    // A single-shot timer makes each restart push the one pending layout further out rather than
    // queue another.
    m_layoutTimer.setSingleShot(true);
    m_layoutTimer.setInterval(kLayoutDelayMs);
    connect(&m_layoutTimer, &QTimer::timeout, this, &QVReportController::render);
    // The editor exists before the window, so that a report can be laid out without one.
    m_colConfigController = std::make_unique<QVColumnsConfigViewController>();
    m_colConfigController->configure();
    // Column edits reach the settings and the layout through update, like the other options.
    connect(m_colConfigController.get(), &QVColumnsConfigViewController::didChangeColConfig, this,
            [this] { update(); });
}

QVReportController::~QVReportController()
{
    // The controller is expected to be detached before it is destroyed; if it is still attached,
    // this only logs a warning.
    if (library())
        QVLogWarn(QStringLiteral("Assertion: !!(!self.library)"));
    m_colConfigController.reset();
}

void QVReportController::attach(QVOrdaloLibrary *library)
{
    // The library is set even when it is null, so attach(nullptr) just detaches and reads nothing.
    setLibrary(library);
    if (!library)
        return;
    QVOrdaloSettings *settings = library->settings();
    if (!settings)
        QVLogWarn(QStringLiteral("Assertion: !!(settings != ((void *)0))"));
    // Without settings, the default options are used.
    const ReportOptions options = settings ? ReportOptions::fromLibrarySettings(*settings) : ReportOptions();
    m_titleString = options.title;
    m_showSum = options.showSum;
    m_showSign = options.showSign;
    m_showLandscape = options.showLandscape;
    m_storedColumns = options.columns;
    fillColumns();
    // Before the window loads there are no widgets; windowDidLoad binds the switches and shows the
    // options itself.
    if (QVWindow *sheet = windowIfLoaded()) {
        SheetSwitches::bindLibrarySettings(sheet, settings);
        showOptions();
    }
}

void QVReportController::fillColumns()
{
    QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
    const ExportSettings values = settings ? ExportSettings::fromLibrarySettings(*settings) : ExportSettings();
    // Blocking signals keeps setColumns from firing didChangeColConfig into update, which would
    // write the columns straight back to the settings and schedule a layout.
    const QSignalBlocker blocker(m_colConfigController.get());
    m_colConfigController->setColumns(m_storedColumns,
                                      ExportColumnCatalogue::catalogue(values.taxRates, values.currency));
}

void QVReportController::setDocuments(const QList<DocumentEntity *> &documents)
{
    m_documents = documents;
    // The file-name column shows names unique among these documents.
    DocumentFiles::uniquePromisedFileNames(documents, true);
    scheduleLayout();
}

void QVReportController::setTitleString(const QString &title)
{
    // Each setter returns early on an unchanged value. When showOptions echoes a value into a
    // widget and the widget's signal calls back here, that call stops here instead of writing and
    // laying out again.
    if (title == m_titleString)
        return;
    m_titleString = title;
    update();
}

void QVReportController::setShowSum(bool on)
{
    if (on == m_showSum)
        return;
    m_showSum = on;
    update();
}

void QVReportController::setShowSign(bool on)
{
    if (on == m_showSign)
        return;
    m_showSign = on;
    update();
}

void QVReportController::setShowLandscape(bool on)
{
    if (on == m_showLandscape)
        return;
    m_showLandscape = on;
    update();
}

void QVReportController::update()
{
    // Once the window has loaded, this signal runs showOptions, bringing the widgets in line.
    emit optionsChanged();
    // Without a library or settings nothing is written, but the layout is still scheduled.
    if (QVOrdaloSettings *settings = library() ? library()->settings() : nullptr) {
        ReportOptions options;
        options.title = m_titleString;
        options.showSum = m_showSum;
        options.showSign = m_showSign;
        options.showLandscape = m_showLandscape;
        options.columns = m_colConfigController->columns();
        options.writeToLibrarySettings(*settings);
    }
    scheduleLayout();
}

void QVReportController::scheduleLayout()
{
    // start restarts a running timer: three edits 100 ms apart lay out once, 150 ms after the last
    // one.
    m_layoutTimer.start();
}

void QVReportController::layoutIfNeeded()
{
    // With no pending layout, the current document stays as it is.
    if (!m_layoutTimer.isActive())
        return;
    m_layoutTimer.stop();
    render();
}

std::shared_ptr<SFPrintDocument> QVReportController::printDocument()
{
    layoutIfNeeded();
    // Before the first layout there is no document, so one is made now.
    if (!m_printDocument)
        render();
    return m_printDocument;
}

void QVReportController::render()
{
    // Stopping the timer keeps a direct call from being followed by a redundant timed layout.
    m_layoutTimer.stop();
    QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
    const QList<QVDecimal> rates = settings ? settings->taxRatesForAnalyze() : QList<QVDecimal>();
    ReportLayout layout;
    layout.columns = m_colConfigController->columns();
    layout.rows = ReportRows::rows(m_documents, m_showSign, m_showSum, rates, layout.columns);
    layout.title = m_titleString;
    layout.landscape = m_showLandscape;
    layout.baseFont = m_baseFont;
    // Operations queued on the previous document keep it alive until they end.
    if (m_printDocument)
        m_printDocument->cancel();
    m_printDocument = layout.makeDocument(this);
    ++m_layoutCount;
    // Before the window loads there is no scroll view; windowDidLoad adds the document to it
    // later.
    if (m_scrollView)
        m_printDocument->addToScrollView(m_scrollView);
}

void QVReportController::windowDidLoad()
{
    QVWindow *sheet = windowIfLoaded();
    m_colConfigController->embed(child<QWidget>(sheet, "colConfigContainer"),
                                 child<QWidget>(sheet, "attachFormattedSwitch"));
    m_scrollView = child<QScrollArea>(sheet, "scrollView");
    // The settings-bound switches (the attachment switches among them) are tied to the settings
    // here, not to members of this controller.
    SheetSwitches::bindLibrarySettings(sheet, library() ? library()->settings() : nullptr);
    if (auto *field = child<QLineEdit>(sheet, "titleField"))
        connect(field, &QLineEdit::textEdited, this, &QVReportController::setTitleString);
    if (auto *box = child<QCheckBox>(sheet, "showSumSwitch"))
        connect(box, &QCheckBox::toggled, this, &QVReportController::setShowSum);
    if (auto *box = child<QCheckBox>(sheet, "showSignSwitch"))
        connect(box, &QCheckBox::toggled, this, &QVReportController::setShowSign);
    if (auto *box = child<QCheckBox>(sheet, "showLandscapeSwitch"))
        connect(box, &QCheckBox::toggled, this, &QVReportController::setShowLandscape);
    connect(this, &QVReportController::optionsChanged, this, &QVReportController::showOptions);
    showOptions();
    // A document laid out before the window loaded is shown now.
    if (m_printDocument && m_scrollView)
        m_printDocument->addToScrollView(m_scrollView);
}

void QVReportController::showOptions()
{
    QVWindow *sheet = windowIfLoaded();
    if (auto *field = child<QLineEdit>(sheet, "titleField"); field && field->text() != m_titleString)
        field->setText(m_titleString);
    const std::pair<const char *, bool> switches[] = {
        {"showSumSwitch", m_showSum}, {"showSignSwitch", m_showSign}, {"showLandscapeSwitch", m_showLandscape}};
    for (const auto &[name, on] : switches)
        if (auto *box = child<QCheckBox>(sheet, name); box && box->isChecked() != on)
            box->setChecked(on);
}

void QVReportController::beginSheet(const QList<DocumentEntity *> &documents, QWidget *parent)
{
    QVWindow *sheet = window();
    // Its layout asks for little room; the preview needs enough to show a page's columns.
    if (!sheet->testAttribute(Qt::WA_Resized))
        sheet->resize(sheet->sizeHint().expandedTo(QSize(1000, 700)));
    setDocuments(documents);
    auto ended = [this](int) {
        // Detaching here leaves the library null, which the destructor checks.
        attach(nullptr);
        setDocuments({});
    };
    // With a QVWindow parent, the sheet runs on it and that window calls ended. Otherwise the
    // sheet is shown alone, and ended runs once, on the next sheetEnded.
    if (auto *parentWindow = qobject_cast<QVWindow *>(parent)) {
        parentWindow->beginSheet(sheet, ended);
        return;
    }
    connect(this, &QVReportController::sheetEnded, this, ended, Qt::SingleShotConnection);
    sheet->show();
}

void QVReportController::endSheetWithReturnCode(int code)
{
    QVWindow *sheet = windowIfLoaded();
    // Return codes: 0 for cancel, 1 for print, 2 for save.
    if (sheet && sheet->sheetParent())
        sheet->sheetParent()->endSheet(sheet, code);
    else if (sheet)
        sheet->hide();
    // sheetEnded is emitted whichever way the sheet was closed.
    emit sheetEnded(code);
}

void QVReportController::doCancel(QObject *)
{
    endSheetWithReturnCode(0);
}

void QVReportController::doPrintReport(QObject *)
{
    track("action_report_print");
    doPDFToURL(QString(), true);
}

void QVReportController::doSaveDocument(QObject *)
{
    track("action_report_save");
    if (QVWindow *sheet = windowIfLoaded())
        sheet->forceEndEditing();
    saveDocumentAs();
    // The sheet ends with code 2 even when the save panel was cancelled, because saveDocumentAs
    // returns without saying whether it saved.
    endSheetWithReturnCode(2);
}

void QVReportController::saveDocumentAs()
{
    const QString path = PdfSavePanel::withSuffix(savePathChooser()(windowIfLoaded()));
    // An empty path means the panel was cancelled, and nothing is written.
    if (path.isEmpty())
        return;
    // Whatever is at the path, file or folder, is moved to the Trash first; if that fails it is
    // only logged, and the save is still attempted.
    if (qv::qvIsFile(path) || qv::qvIsDir(path)) {
        QVError error;
        if (QVTrash::trashItem(path, &error).isEmpty())
            QVLogWarn(QStringLiteral("Report: %1 stays in place: %2").arg(path, error.localizedDescription()));
    }
    doPDFToURL(path, false);
}

void QVReportController::doPDFToURL(const QString &path, bool print)
{
    if (QVWindow *sheet = windowIfLoaded())
        sheet->forceEndEditing();
    QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
    // Options are read back from the settings rather than from members, because the attachment
    // switches exist only there.
    const ReportOptions options = settings ? ReportOptions::fromLibrarySettings(*settings) : ReportOptions();
    std::optional<ReportAttachment> attachment;
    if (options.attach) {
        // Captured now, on the main thread: the joining never reads store objects.
        const ExportSettings values = settings ? ExportSettings::fromLibrarySettings(*settings) : ExportSettings();
        attachment = ReportAttachment::capture(m_documents, options.attachFormatted, values);
    }
    // finished may run after the controller is gone; the QPointer turns null then, and the signal
    // is skipped.
    QPointer<QVReportController> self(this);
    // The saved report is told on the window the sheet belongs to, which stays when the sheet ends.
    QWidget *sheet = windowIfLoaded();
    // The window is held by a QPointer, so a window closed before the output finishes becomes
    // null.
    const QPointer<QWidget> window = sheet && sheet->parentWidget() ? sheet->parentWidget()->window() : nullptr;
    auto finished = [self, print, path, window](const ReportOutput::Result &result) {
        if (print && result.ok)
            track("action_print");
        if (!print && result.ok)
            PdfSavePanel::tellSaved(qv::localize(QStringLiteral("The report was saved")), path, window.data());
        // A cancelled output neither logs nor alerts.
        if (!result.ok && !result.cancelled) {
            QVLogError(QStringLiteral("Report: %1").arg(result.error));
            LibraryPresenter::Alert alert;
            alert.style = LibraryPresenter::Style::Critical;
            alert.message = qv::localize(print ? QStringLiteral("The report could not be printed.")
                                               : QStringLiteral("The report could not be saved."));
            alert.informativeText = result.error;
            alert.buttons = {qv::localize(QStringLiteral("OK"))};
            LibraryPresenter::ask(alert);
        }
        if (self)
            emit self->outputFinished(result.ok, result.error);
    };
    // printDocument runs any pending layout, so the latest edits are in the output.
    const std::shared_ptr<SFPrintDocument> document = printDocument();
    if (print) {
        ReportOutput::print(document, attachment, finished);
        // A print with attachments leaves the sheet open until the joined file has printed.
        if (!attachment)
            endSheetWithReturnCode(1);
        return;
    }
    // Saving does not end the sheet here; doSaveDocument ends it with code 2.
    ReportOutput::save(document, path, attachment, finished);
}

void QVReportController::setSavePathChooser(SavePathChooser chooser)
{
    // A null chooser puts back the save panel.
    savePathChooser() = chooser ? std::move(chooser) : SavePathChooser(chooseSavePath);
}
