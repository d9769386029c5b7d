#pragma once
// The library's export service and its run: for a list of documents it writes, into a folder or a zip
// archive, every output the options ask for (the DATEV package, the spreadsheet, the CSV and JSON files, the
// PDFs and the originals). A run collects what could not be written and reports it once; names from the
// documents never reach a path outside the chosen folder. The window's run reads the documents in slices on the
// main thread; what needs no store object (the documents' files, closing the files, the joined PDF, the archive,
// putting the result in place) goes on a pool thread. It shows in the window's progress bar and can be stopped;
// the tool and the benches call the same run synchronously. Main thread only.

#include "export/service/ExportOptions.h"
#include "export/service/ExportSettings.h"

#include "model/LibraryServices.h"

#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class DocumentEntity;

struct ExportResult {
    bool aborted = false;   // nothing was written (the folder could not be made)
    bool zipFailed = false; // the archive could not be written (the outputs are gone; the last archive stays)
    QStringList failures;   // one line per missing or incomplete part, naming it
    qsizetype incompleteDocuments = 0; // documents a file of which is among the failures
    // The documents the CSV file or the spreadsheet leave out of their figures in the library's currency (another
    // currency with neither an exchange rate nor a converted amount, DocumentFigures::isInNoSum), named
    // "Title (GBP 45.00)"; none when no such figure is shown.
    QStringList notInSums;
    bool ok() const { return !aborted && !zipFailed && failures.isEmpty(); }
};

class QVExport : public LibraryOutputService {
    Q_OBJECT
public:
    using LibraryOutputService::LibraryOutputService;
    ~QVExport() override;

    // Registers the maker of the library's export service.
    static void registerService();

    // What the export sheet answers: the options and the chosen destination; nothing when cancelled.
    struct Destination {
        ExportOptions options;
        QString target;
    };
    using Prompt = std::function<std::optional<Destination>(const QList<DocumentEntity *> &documents, Scope scope)>;
    // Installed by the program's window side; without one there is no way to ask and nothing is exported.
    static void setPrompt(Prompt prompt);

    // Asks for options and destination, then starts the run; false when nothing was asked, the user cancelled or
    // a run is going.
    bool runForPositions(const QList<DocumentEntity *> &documents, Scope scope) override;

    // Starts the run with the library's settings and returns: it goes on in slices between the window's events,
    // posting its progress, and ends as exportForPositions does. False when a run is going.
    bool startExport(const QList<DocumentEntity *> &documents, const QString &target, const ExportOptions &options);
    bool isRunning() const;
    // How long one turn of the run may go before the window's events get theirs; each turn takes one step at least.
    void setSliceMilliseconds(int milliseconds) { m_sliceMilliseconds = milliseconds; }
    // Stops the run that is going: what it wrote is removed, nothing is put at its target and nothing is said.
    void stopAll() override;
    // The longest one step of each kind took on the main thread in the last window's run, in milliseconds (the
    // steps' kinds: "values read", "names", "CSV", "XLSX", "PDFs", "originals", "end" and the like; "turn" is one
    // turn's steps together), for benches.
    QMap<QString, double> longestSteps() const { return m_longestSteps; }

    // The run with the library's settings, done before it returns; failures are shown once in an alert as well.
    ExportResult exportForPositions(const QList<DocumentEntity *> &documents, const QString &target,
                                    const ExportOptions &options);
    // The run itself. `target` is the folder, or with `options.zip` the archive's path.
    static ExportResult run(const QList<DocumentEntity *> &documents, const QString &target,
                            const ExportOptions &options, const ExportSettings &settings);

    // `root` joined with the relative `name`, components that are empty, "." or ".." dropped; null when the
    // result would not lie below the root, names nothing, or passes through a symbolic link.
    static QString pathBelow(const QString &root, const QString &name);

    // "Not in the sums, no exchange rate: " and the first few names of ExportResult::notInSums; empty for none.
    static QString notInSumsText(const QStringList &names);

    // The desktop notification of a run that went through: how many documents, where, and a click that shows it.
    static void notifyFinished(const QString &target, qsizetype count);

    // The alert texts of the run.
    static inline const QString kFolderFailed = QStringLiteral(QT_TRID_NOOP("Folder creation did fail. Aborting."));
    static inline const QString kZipFailed =
        QStringLiteral(QT_TRID_NOOP("Sorry, something went wrong creating the ZIP file"));
    static inline const QString kIncomplete = QStringLiteral(QT_TRID_NOOP("The export is incomplete."));
    static inline const QString kRunning = QStringLiteral(QT_TRID_NOOP("An export is already running."));

private:
    class Running;

    ExportSettings librarySettings() const;
    static void report(const ExportResult &result, const QString &target, qsizetype count);
    // A run that went through: the alert saying how many documents went where, which offers to show them, and
    // which documents no figure in the library's currency counts.
    static void reportFinished(const QString &target, qsizetype count, const QStringList &notInSums);
    void continueExport();
    void finishExport(const ExportResult &result);
    struct EndOfRun;
    // Main thread, when the run's work of the end answered: the result put in place on a pool thread, unless the
    // run was stopped or its archive failed.
    static void endOffMain(const std::shared_ptr<EndOfRun> &end, bool ok, const QStringList &failures);
    void postProgress(bool finished = false) const;
    // The bar's progress while the end's work goes on on its pool thread: the documents' files it still writes.
    void followEnd();
    void noteStep(const char *label, qint64 nanoseconds);

    std::shared_ptr<Running> m_running;
    std::shared_ptr<std::atomic_bool> m_stopped; // set to stop the run's work of the end on its pool thread
    int m_sliceMilliseconds = 20;
    QTimer m_turn;     // the next turn of the run
    QTimer m_progress; // the bar's progress while the end's work goes on
    QMap<QString, double> m_longestSteps;
};
