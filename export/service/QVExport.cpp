#include "export/service/QVExport.h"

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/ExportCsvFile.h"
#include "export/service/ExportFileCopies.h"
#include "export/service/ExportJsonFile.h"
#include "export/service/ExportPdfFiles.h"
#include "export/service/ExportXlsxFile.h"
#include "export/service/QVExportDATEV.h"
#include "export/service/QVXLS.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/LibraryPresenter.h"
#include "model/QVOrdaloLibrary.h"
#include "model/ShowInFolder.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/queue/QueueThreadPool.h"
#include "platform/store/QVManagedObjectContext.h"
#include "platform/trash/QVTrash.h"
#include "platform/usernotify/QVUserNotificationCenter.h"
#include "platform/zip/ZipArchive.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <future>
#include <utility>

namespace {

QVExport::Prompt &prompt()
{
    static QVExport::Prompt s_prompt;
    return s_prompt;
}

// The stored file's extension, else `fallback`.
QString storedExtension(const FileEntity *file, const QString &fallback)
{
    const FileStorageEntity *storage = file ? file->storage() : nullptr;
    const QString extension = storage ? storage->extension() : QString();
    return extension.isEmpty() ? fallback : extension;
}

QString withExtension(const QString &name, const QString &extension)
{
    const QString torso = name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? name.chopped(4) : name;
    return torso + QLatin1Char('.') + extension;
}

} // namespace

// One run cut into steps, each a bounded piece of work (a batch of documents read or named, a few hundred rows
// of a file, the values of a hundred documents' files), so that the window's run can let its events through
// between them; what needs no store object (the documents' files, closing the spreadsheet, the joined PDF, the
// archive, putting it in place) goes on a pool thread: the documents' files as they are handed over, the rest at
// the end. The folder or archive is written beside the target under a hidden name and put in place only at the
// end: a stopped or failed run leaves the last export where it was and nothing half-written in its place.
class QVExport::Running {
public:
    // Work of the end, off the store: it names what went missing in `failures`.
    using Finishing = std::function<void(QStringList &failures)>;

    // `inTurns`: the window's run, whose steps give the turn back instead of waiting for a pool thread.
    Running(QList<DocumentEntity *> documents, QString target, ExportOptions options, ExportSettings settings,
            bool inTurns)
        : m_documents(std::move(documents)), m_target(std::move(target)), m_options(std::move(options)),
          m_settings(std::move(settings)), m_inTurns(inTurns)
    {
        plan();
    }

    bool done() const { return m_aborted || m_next >= m_steps.size(); }
    // One piece of the current step; the run moves on when the step says it is through.
    void step()
    {
        m_waiting = false;
        if (m_steps[m_next].work())
            ++m_next;
    }
    // Whether the last step waits for work on a pool thread: the window's run gives the turn back meanwhile.
    bool waiting() const { return m_waiting; }
    // Blocks until that work is done (the run in one call).
    void wait() const
    {
        if (m_waiting && m_rootMade.valid())
            m_rootMade.wait();
    }
    // What the next step does, for timing it.
    const char *stepLabel() const { return m_steps[m_next].label; }
    // The steps and the documents' files, which count as steps of their own.
    qsizetype stepCount() const { return m_steps.size() + m_copyCount; }
    qsizetype stepsDone() const { return m_next + (m_copies ? m_copies->done() : 0); }
    bool aborted() const { return m_aborted; }
    bool zips() const { return m_options.zip; }
    const QString &target() const { return m_target; }
    qsizetype documentCount() const { return m_documents.size(); }

    // After the last step, on any thread: the work of the end in order, the documents' files, then the archive of
    // the temporary folder (which goes away) beside the target. Skips what is left once `stopped` is set.
    std::function<bool(QStringList &failures)> finishing(std::shared_ptr<std::atomic_bool> stopped)
    {
        return [finishing = std::exchange(m_finishing, {}), copies = m_copies, stopped, root = m_root,
                archive = m_archive, zips = m_options.zip](QStringList &failures) {
            for (const Finishing &work : finishing)
                if (!*stopped)
                    work(failures);
            if (copies)
                for (const auto &[what, reason] : copies->finish())
                    failed(failures, what, reason);
            if (!zips)
                return true;
            bool ok = false;
            if (!*stopped) {
                QVError error;
                ok = ZipArchive::writeFolderContents(root, archive, &error);
                if (!ok)
                    QVLogError(QStringLiteral("Export: %1").arg(error.localizedDescription()));
            }
            discard(root, true);
            return ok;
        };
    }

    // At the end, on any thread: the old export goes to the trash and the new folder or archive takes its place.
    std::function<void(QStringList &failures)> placing() const
    {
        return [target = m_target, made = m_options.zip ? m_archive : m_root](QStringList &failures) {
            if (qv::qvIsFile(target) || qv::qvIsDir(target)) {
                QVError error;
                if (QVTrash::trashItem(target, &error).isEmpty())
                    QVLogWarn(
                        QStringLiteral("Export: %1 stays in place: %2").arg(target, error.localizedDescription()));
            }
            if (!qv::qvMove(made, target))
                failed(failures, target, qv::localize(QStringLiteral("The export stays in %1")).arg(made));
        };
    }

    // Any thread: removes what a run wrote (the folder, and for an archive the private folder around it and the
    // archive not yet in place).
    static void discard(const QString &root, bool zips, const QString &archive = {})
    {
        if (!archive.isEmpty())
            QFile::remove(archive);
        if (root.isEmpty())
            return;
        qv::qvRemove(root);
        if (zips)
            QDir().rmdir(QFileInfo(root).path());
    }
    // Main thread: what a stop does at once; the documents' files stop after the one being written.
    void stop()
    {
        if (m_copies)
            m_copies->stop();
    }
    // What to remove of a run that is stopped before its end, once no file of its is being written.
    std::function<void()> discarding() const
    {
        return [root = m_root, rootMade = m_rootMade, zips = m_options.zip, archive = m_archive, copies = m_copies] {
            if (copies)
                copies->waitUntilIdle();
            // Stopped while the folder was being made: it is removed once it is there.
            discard(root.isEmpty() && rootMade.valid() ? rootMade.get() : root, zips, archive);
        };
    }
    const QString &archive() const { return m_archive; }

    ExportResult result() const
    {
        ExportResult result;
        result.aborted = m_aborted;
        result.failures = failures;
        result.notInSums = m_notInSums.value_or(QStringList());
        result.incompleteDocuments = m_copies ? m_copies->failedDocuments() : 0;
        return result;
    }

    QStringList failures;
    bool finishingOffMain = false; // the end's work is going on on a pool thread

private:
    struct Step {
        const char *label; // the kind of work, for timing
        std::function<bool()> work;
    };
    // A step of one piece of work.
    void add(const char *label, std::function<void()> step)
    {
        m_steps.append({label, [step = std::move(step)] {
                            step();
                            return true;
                        }});
    }
    // A step of many pieces: it is called again until it answers true.
    void addPieces(const char *label, std::function<bool()> step) { m_steps.append({label, std::move(step)}); }

    // Rows of a file written in one piece of a step: a few milliseconds' worth.
    static constexpr qsizetype kRowsAPiece = 250;
    // Documents named or read by a template in one piece.
    static constexpr qsizetype kDocumentsAPiece = 100;

    void plan()
    {
        // Fills the table of unique names that promisedFileName answers from, when something of this run is
        // named after its document: files per document, originals, the DATEV package, the JSON objects or a file
        // name column.
        const ExportOptions &o = m_options;
        const bool named =
            o.datev || o.original || o.json || (o.pdf && o.pdfMode != 1) ||
            ((o.csv || o.xls) && ExportColumnCatalogue::showsColumn(m_settings.columns, QStringLiteral("filename")));
        add("event", [] {
            QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("action_export"));
        });
        // The whole library's documents come as faults: what reads the objects gets their stored values a batch
        // at a time, not one read per document. The CSV and the one-sheet spreadsheet read their rows from the
        // store.
        if (named || o.datev || o.json || o.pdf || o.original || (o.xls && o.xlsGrouped)) {
            // With what the documents' files and the spreadsheet's split by category read of each.
            if (o.pdf)
                m_readPaths.append(QStringLiteral("documentFile.storage"));
            if (o.original)
                m_readPaths.append(QStringLiteral("originalFile.storage"));
            if (o.xls && o.xlsGrouped)
                m_readPaths.append(QStringLiteral("category"));
            constexpr qsizetype kBatch = 1000;
            for (qsizetype from = 0; from < m_documents.size(); from += kBatch)
                add("values read", [this, from] { readStoredValues(m_documents.mid(from, kBatch), m_readPaths); });
        }
        if (named) {
            addPieces("names", [this, names = std::make_shared<DocumentFiles::UniqueNames>(false),
                                next = qsizetype(0)]() mutable {
                for (const qsizetype end = std::min(next + kDocumentsAPiece, m_documents.size()); next < end; ++next)
                    names->add(m_documents.at(next));
                if (next < m_documents.size())
                    return false;
                names->finish();
                return true;
            });
        }
        // The folders are made on a pool thread: a mkdir waits for the file system's journal, which a busy disk
        // holds for a hundred milliseconds and more.
        add("root", [this] { makeRoot(); });
        addPieces("root", [this] { return rootMade(); });
        // The documents' files first: a pool thread writes them while the rows are written here.
        if (o.pdf && o.pdfMode != 1)
            planCopies("PDFs", [this](const DocumentEntity &document) { return pdfJob(document); });
        if (o.original)
            planCopies("originals", [this](const DocumentEntity &document) { return originalJob(document); });
        planFiles();
        if (o.pdf && o.pdfMode == 1)
            planJoinedPDF();
    }

    // The values of a document's file read a hundred documents a step and handed over to the pool thread.
    void planCopies(const char *label, std::function<ExportFileCopies::Job(const DocumentEntity &document)> job)
    {
        m_copyCount += m_documents.size();
        addPieces(label, [this, job = std::move(job), next = qsizetype(0)]() mutable {
            // Read again in one go if the context let go of their values since (it does so after a large fetch).
            readStoredValues(m_documents.mid(next, kDocumentsAPiece), m_readPaths);
            QList<ExportFileCopies::Job> jobs;
            for (const qsizetype end = std::min(next + kDocumentsAPiece, m_documents.size()); next < end; ++next) {
                jobs.append(job(*m_documents.at(next)));
                jobs.last().document = next;
            }
            m_copies->add(std::move(jobs));
            return next >= m_documents.size();
        });
    }

    // An output written a piece a step: `open` makes its writer where its name can be used; `close` gets the
    // writer at the end of its rows.
    template <class Writer>
    void planInPieces(const QString &name, qsizetype piece, std::unique_ptr<Writer> &writer,
                      std::function<std::unique_ptr<Writer>(const QString &path)> open,
                      std::function<void(std::unique_ptr<Writer> writer)> close)
    {
        // Kinds of step for timing; opening the spreadsheet by category splits the documents.
        const bool datev = name == QLatin1String("DATEV.zip"), xlsx = name == QLatin1String("Ordalo.xlsx"),
                   csv = name == QLatin1String("Ordalo.csv");
        const char *label = datev ? "DATEV" : xlsx ? "XLSX" : csv ? "CSV" : "JSON";
        const char *opening = datev ? "DATEV open" : xlsx ? "XLSX open" : csv ? "CSV open" : "JSON open";
        add(opening, [this, name, &writer, open = std::move(open)] {
            if (placed(name))
                writer = open(file(name));
        });
        // A piece of rows never spans two of the store's batches: in turns, the run waits for a batch's read
        // with the window's events, not here.
        static_assert(ExportColumnCatalogue::kPrefetchBatch % kRowsAPiece == 0);
        addPieces(label, [this, &writer, piece] {
            if (writer && m_inTurns && !writer->ready()) {
                m_waiting = true;
                return false;
            }
            if (writer)
                writer->writeSome(piece);
            return !writer || writer->done();
        });
        add(label, [&writer, close = std::move(close)] {
            if (writer)
                close(std::move(writer));
        });
    }

    // Putting a file in place waits for the disk (hundreds of milliseconds on a busy one), and closing the
    // workbook writes all of it: work of the end, off the store.
    template <class Writer>
    void finishLater(std::unique_ptr<Writer> writer, const QString &name,
                     std::function<bool(Writer &writer, QVError *error)> finish)
    {
        m_finishing.append([writer = std::shared_ptr<Writer>(std::move(writer)), name,
                            finish = std::move(finish)](QStringList &failures) {
            QVError error;
            if (!finish(*writer, &error))
                failed(failures, name, error.localizedDescription());
        });
    }

    void planFiles()
    {
        if (m_options.datev)
            planInPieces<QVExportDATEV>(
                QStringLiteral("DATEV.zip"), kDocumentsAPiece, m_datev,
                [this](const QString &path) {
                    m_datevPath = path;
                    auto datev = std::make_unique<QVExportDATEV>();
                    datev->begin(m_documents);
                    return datev;
                },
                [this](std::unique_ptr<QVExportDATEV> datev) {
                    m_finishing.append([datev = std::shared_ptr<QVExportDATEV>(std::move(datev)),
                                        path = m_datevPath](QStringList &failures) {
                        const QString name = QStringLiteral("DATEV.zip");
                        QStringList missing;
                        QVError error;
                        if (!datev->finish(path, &missing, &error))
                            failed(failures, name, error.localizedDescription());
                        for (const QString &line : std::as_const(missing))
                            failed(failures, name, line);
                    });
                });
        if (m_options.xls)
            planInPieces<ExportXlsxFile>(
                QStringLiteral("Ordalo.xlsx"), kRowsAPiece, m_xlsx,
                [this](const QString &path) {
                    auto xlsx = std::make_unique<ExportXlsxFile>(m_settings);
                    xlsx->begin(m_documents, path, m_options.xlsGrouped);
                    return xlsx;
                },
                [this](std::unique_ptr<ExportXlsxFile> xlsx) {
                    noteNotInSums(xlsx->notInSums());
                    finishLater<QVXLS>(xlsx->takeWorkbook(), QStringLiteral("Ordalo.xlsx"),
                                       [](QVXLS &workbook, QVError *error) { return workbook.close(error); });
                });
        if (m_options.csv)
            planInPieces<ExportCsvFile>(
                QStringLiteral("Ordalo.csv"), kRowsAPiece, m_csv,
                [this](const QString &path) {
                    auto csv = std::make_unique<ExportCsvFile>(m_settings);
                    csv->begin(m_documents, path);
                    return csv;
                },
                [this](std::unique_ptr<ExportCsvFile> csv) {
                    noteNotInSums(csv->notInSums());
                    finishLater<ExportCsvFile>(std::move(csv), QStringLiteral("Ordalo.csv"),
                                               [](ExportCsvFile &file, QVError *error) { return file.finish(error); });
                });
        if (m_options.json)
            planInPieces<ExportJsonFile>(
                QStringLiteral("Ordalo.json"), kDocumentsAPiece, m_json,
                [this](const QString &path) {
                    auto json = std::make_unique<ExportJsonFile>();
                    json->begin(m_documents, path);
                    return json;
                },
                [this](std::unique_ptr<ExportJsonFile> json) {
                    finishLater<ExportJsonFile>(
                        std::move(json), QStringLiteral("Ordalo.json"),
                        [](ExportJsonFile &file, QVError *error) { return file.finish(error); });
                });
    }

    // The documents the spreadsheet or the CSV file leave out of the library currency's figures, as the first of
    // them to end found them (both go through the same documents).
    void noteNotInSums(const QList<ExportColumnCatalogue::NotInSums> &documents)
    {
        if (m_notInSums || !ExportColumnCatalogue::showsLibraryCurrencyFigures(m_settings.columns))
            return;
        QStringList names;
        names.reserve(documents.size());
        for (const ExportColumnCatalogue::NotInSums &document : documents)
            names.append(document.name);
        m_notInSums = names;
    }

    // The documents' PDFs and stamps are read here a few at a time; the PDF is put together at the end, off the
    // store.
    void planJoinedPDF()
    {
        addPieces("joined PDF", [this, next = qsizetype(0)]() mutable {
            const QList<DocumentEntity *> piece = m_documents.mid(next, kDocumentsAPiece);
            m_pdfSources += ExportPdfFiles(m_settings).sources(piece, m_options.pdfFormatted);
            next += piece.size();
            return next >= m_documents.size();
        });
        add("joined PDF", [this] {
            const QString name = QStringLiteral("Ordalo.pdf");
            if (!placed(name))
                return;
            m_finishing.append([sources = std::exchange(m_pdfSources, {}), path = file(name),
                                formatted = m_options.pdfFormatted, paper = m_settings.paperSize, name,
                                any = !m_documents.isEmpty()](QStringList &failures) {
                QStringList leftOut;
                ExportPdfFiles::Unread unread;
                QVError error;
                const bool ok = formatted ? ExportPdfFiles::composeSources(sources, paper, false, true, path, &leftOut,
                                                                           &error, &unread)
                                          : ExportPdfFiles::joinSources(sources, path, &leftOut, &error, &unread);
                // With no document at all there is nothing to join, and that is no failure.
                if (any && !ok)
                    failed(failures, name, error.localizedDescription());
                for (const auto &[document, reason] : std::as_const(unread))
                    failed(failures, name, QStringLiteral("%1: %2").arg(document, reason));
                for (const QString &document : std::as_const(leftOut))
                    failed(failures, name, qv::localize(QStringLiteral("%1 has no PDF pages")).arg(document));
            });
        });
    }

    // Starts making the folder the run writes into: beside the target for a folder, so that it is put in place by
    // a rename; for an archive, a private temporary one, the archive beside the target.
    void makeRoot()
    {
        const QFileInfo target(m_target);
        const QString beside =
            QDir(target.path()).filePath(QLatin1Char('.') + target.fileName() + QLatin1Char('.') + qv::uuidShort());
        if (m_options.zip)
            m_archive = beside;
        auto made = std::make_shared<std::promise<QString>>();
        m_rootMade = made->get_future().share();
        QueueThreadPool::start(QStringLiteral("export"), [made, parent = target.path(), beside, zips = m_options.zip] {
            QString root;
            if (!qv::qvMakeDirs(parent).isNull()) {
                const QString temporary = zips ? qv::qvNewEmptyTempFolder() : QString();
                root = !zips ? beside : temporary.isNull() ? QString() : QDir(temporary).filePath(qv::uuidShort());
                if (!root.isEmpty() && qv::qvMakeDirs(root).isNull())
                    root.clear();
            }
            made->set_value(root);
        });
    }

    // Whether the folder is made (else the turn goes to the window's events); without it the run is aborted.
    bool rootMade()
    {
        if (m_rootMade.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            m_waiting = true;
            return false;
        }
        m_root = m_rootMade.get();
        if (m_root.isEmpty()) {
            m_aborted = true;
            return true;
        }
        m_copies = std::make_shared<ExportFileCopies>(m_root, m_settings.paperSize);
        return true;
    }

    // A fixed name in the root; null (and the output fails) when a link stands there.
    QString file(const QString &name) const { return QVExport::pathBelow(m_root, name); }

    // False, with the output named as missing, when the name cannot be used in the root.
    bool placed(const QString &name)
    {
        if (!file(name).isEmpty())
            return true;
        fail(name, qv::localize(QStringLiteral("A link stands in its place")));
        return false;
    }

    void fail(const QString &what, const QString &reason) { failed(failures, what, reason); }
    static void failed(QStringList &failures, const QString &what, const QString &reason)
    {
        failures.append(reason.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, reason));
        QVLogWarn(QStringLiteral("Export: %1").arg(failures.last()));
    }

    // A document's PDF (or image) as the main thread reads it: its name, its type and where its file is kept.
    ExportFileCopies::Job pdfJob(const DocumentEntity &document) const
    {
        ExportFileCopies::Job job;
        job.folder = QStringLiteral("Ordalo");
        job.name = job.what = DocumentFiles::promisedFileName(document);
        const FileEntity *file = document.documentFile();
        const FileStorageEntity *storage = file ? file->storage() : nullptr;
        job.from = storage ? storage->place() : StoredFile::Place();
        if (!storage || storage->uti() != DocumentFiles::kPDFType) {
            // An image document keeps its own extension; it has no PDF pages to lay out.
            job.name = withExtension(job.name, storedExtension(file, QStringLiteral("bin")));
        } else if (m_options.pdfFormatted) {
            job.kind = ExportFileCopies::Job::Kind::Formatted;
            job.stamps = ExportPdfFiles(m_settings).stamps(document);
        }
        return job;
    }

    ExportFileCopies::Job originalJob(const DocumentEntity &document) const
    {
        ExportFileCopies::Job job;
        job.kind = ExportFileCopies::Job::Kind::Original;
        job.folder = QStringLiteral("Originals");
        // Unlike a flat copy, a torso with folders gets its folders, so the original is not lost.
        job.name = DocumentFiles::promisedFileNameTorso(document) + QLatin1Char('.') +
                   storedExtension(document.originalFile(), QStringLiteral("bin"));
        job.what = QStringLiteral("Originals/") + job.name;
        const FileStorageEntity *storage = document.originalFile() ? document.originalFile()->storage() : nullptr;
        job.from = storage ? storage->place() : StoredFile::Place();
        return job;
    }

    static void readStoredValues(const QList<DocumentEntity *> &documents, const QStringList &keyPaths)
    {
        QVManagedObjectContext *context = documents.isEmpty() ? nullptr : documents.first()->managedObjectContext();
        if (!context)
            return;
        QList<QVManagedObjectID> ids;
        ids.reserve(documents.size());
        for (const DocumentEntity *document : documents)
            if (document->managedObjectContext() == context)
                ids.append(document->objectID());
        context->prefetch(ids, keyPaths);
    }

    const QList<DocumentEntity *> m_documents;
    const QString m_target;
    const ExportOptions m_options;
    const ExportSettings m_settings;
    const bool m_inTurns;
    QList<Step> m_steps;
    qsizetype m_next = 0;
    bool m_aborted = false;
    QString m_root;
    QString m_archive;                      // the archive written beside the target, not yet in its place
    std::shared_future<QString> m_rootMade; // the root made on a pool thread; null when it could not be
    bool m_waiting = false;
    std::shared_ptr<ExportFileCopies> m_copies; // the documents' files, written on a pool thread
    QStringList m_readPaths;                    // what is read with the documents' values
    qsizetype m_copyCount = 0;
    std::unique_ptr<ExportXlsxFile> m_xlsx;
    std::unique_ptr<ExportCsvFile> m_csv;
    std::unique_ptr<ExportJsonFile> m_json;
    std::unique_ptr<QVExportDATEV> m_datev;
    QString m_datevPath;
    std::optional<QStringList> m_notInSums;
    QList<ExportPdfFiles::Source> m_pdfSources;
    QList<Finishing> m_finishing;
};

namespace {

void alert(const QString &message, const QStringList &entries = {})
{
    LibraryPresenter::Alert alert;
    alert.style = LibraryPresenter::Style::Critical;
    alert.message = qv::localize(message);
    LibraryPresenter::setEntries(alert, entries);
    alert.buttons = {qv::localize(QStringLiteral("OK"))};
    LibraryPresenter::ask(alert);
}

} // namespace

void QVExport::registerService()
{
    LibraryServices::registerMaker(LibraryServices::Role::Export, [] { return new QVExport; });
}

void QVExport::setPrompt(Prompt prompt)
{
    ::prompt() = std::move(prompt);
}

QVExport::~QVExport()
{
    stopAll();
}

bool QVExport::runForPositions(const QList<DocumentEntity *> &documents, Scope scope)
{
    if (!::prompt()) {
        QVLogWarn(QStringLiteral("Export: no export sheet is installed"));
        return false;
    }
    if (isRunning()) {
        alert(kRunning);
        return false;
    }
    const std::optional<Destination> destination = ::prompt()(documents, scope);
    if (!destination)
        return false;
    return startExport(documents, destination->target, destination->options);
}

ExportSettings QVExport::librarySettings() const
{
    auto *library = qobject_cast<QVOrdaloLibrary *>(this->library());
    return library && library->settings() ? ExportSettings::fromLibrarySettings(*library->settings())
                                          : ExportSettings();
}

ExportResult QVExport::exportForPositions(const QList<DocumentEntity *> &documents, const QString &target,
                                          const ExportOptions &options)
{
    const ExportResult result = run(documents, target, options, librarySettings());
    report(result, target, documents.size());
    return result;
}

void QVExport::report(const ExportResult &result, const QString &target, qsizetype count)
{
    // One alert per run: the first thing that went wrong, with every missing part listed under it.
    if (result.aborted)
        alert(kFolderFailed);
    else if (result.zipFailed)
        alert(kZipFailed, result.failures);
    else if (!result.failures.isEmpty())
        alert(kIncomplete, result.failures);
    else
        reportFinished(target, count, result.notInSums);
}

QString QVExport::notInSumsText(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    // The first few by name, as the dashboard names them; the rest as an ellipsis.
    constexpr qsizetype kNamed = 5;
    QStringList shown = names.mid(0, kNamed);
    if (names.size() > kNamed)
        shown.append(QStringLiteral("\u2026"));
    return qv::localize(QStringLiteral("Not in the sums, no exchange rate: %@"))
        .replace(QStringLiteral("%@"), shown.join(QStringLiteral(", ")));
}

void QVExport::reportFinished(const QString &target, qsizetype count, const QStringList &notInSums)
{
    // Said where the user is: how many documents went where, with the way to them. A window in the background
    // at the end gets the desktop's notification as well.
    const bool zip = QFileInfo(target).isFile();
    LibraryPresenter::Alert done;
    done.style = LibraryPresenter::Style::Informational;
    done.message =
        qv::localizeCount(QStringLiteral("%n document exported"), QStringLiteral("%n documents exported"), count);
    done.informativeText = (zip ? qv::localize(QStringLiteral("Into the archive “%1”."))
                                : qv::localize(QStringLiteral("Into the folder “%1”.")))
                               .arg(QDir::toNativeSeparators(target));
    if (const QString note = notInSumsText(notInSums); !note.isEmpty())
        done.informativeText += QStringLiteral("\n\n") + note;
    const QString show = qv::localize(QStringLiteral("Show in Folder"));
    done.buttons = {qv::localize(QStringLiteral("OK")), show};
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        notifyFinished(target, count);
    LibraryPresenter::askAsSheet(done, [target, show](const QString &answer) {
        if (answer == show)
            ShowInFolder::show(target);
    });
}

bool QVExport::startExport(const QList<DocumentEntity *> &documents, const QString &target,
                           const ExportOptions &options)
{
    QVAssertMainThread();
    if (isRunning())
        return false;
    m_running = std::make_shared<Running>(documents, target, options, librarySettings(), true);
    m_longestSteps.clear();
    postProgress();
    // A timer, not a posted call: the event loop serves its input between two turns, where posted calls could
    // follow each other without a pause.
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &QVExport::continueExport, Qt::UniqueConnection);
    m_progress.setInterval(100);
    connect(&m_progress, &QTimer::timeout, this, &QVExport::followEnd, Qt::UniqueConnection);
    m_turn.start();
    return true;
}

bool QVExport::isRunning() const
{
    return m_running != nullptr;
}

void QVExport::postProgress(bool finished) const
{
    // The window's progress bar shows while the value is below the maximum; the work of the end is the last step.
    const Running &run = *m_running;
    const qsizetype max = run.stepCount() + 1;
    QVNotificationCenter::defaultCenter().post(
        NOTIFICATION_shouldUpdateProgressUI,
        QVariantMap{{QStringLiteral("max"), double(max)},
                    {QStringLiteral("value"), double(finished ? max : run.stepsDone())}});
}

// What the run's end needs across its threads.
struct QVExport::EndOfRun {
    QPointer<QVExport> self;
    std::weak_ptr<Running> running;
    std::shared_ptr<std::atomic_bool> stopped;
    std::function<void()> discard;
    std::function<void(QStringList &failures)> placing;
    // What the user is told of a run stopped once it was past the point of no return.
    QString target;
    qsizetype count = 0;
    QStringList failures;

    // Main thread: the run, unless it was stopped meanwhile.
    Running *current() const
    {
        const std::shared_ptr<Running> run = running.lock();
        return self && run && self->m_running == run ? run.get() : nullptr;
    }
};

void QVExport::continueExport()
{
    if (!m_running || m_running->finishingOffMain)
        return;
    Running &run = *m_running;
    // Steps until the slice's time is up, then the window's events get their turn.
    QElapsedTimer slice;
    slice.start();
    const auto noteTurn = qScopeGuard([this, &slice] { noteStep("turn", slice.nsecsElapsed()); });
    while (!run.done()) {
        QElapsedTimer step;
        step.start();
        const char *label = run.stepLabel();
        run.step();
        noteStep(label, step.nsecsElapsed());
        if (run.waiting() || slice.elapsed() >= m_sliceMilliseconds)
            break;
    }
    if (!run.done()) {
        postProgress();
        // While a pool thread does what the next step needs, the turns come a few milliseconds apart.
        m_turn.start(run.waiting() ? 5 : 0);
        return;
    }
    if (run.aborted()) {
        finishExport(run.result());
        return;
    }
    // The work of the end is file work only: it goes on on a pool thread, the window stays with the user and the
    // bar follows the documents' files that are still being written.
    postProgress();
    m_progress.start();
    m_running->finishingOffMain = true;
    auto end = std::make_shared<EndOfRun>();
    end->self = this;
    end->running = m_running;
    end->stopped = m_stopped = std::make_shared<std::atomic_bool>(false);
    end->discard = run.discarding();
    end->placing = run.placing();
    end->target = run.target();
    end->count = run.documentCount();
    QueueThreadPool::start(QStringLiteral("export"), [end, finishing = run.finishing(end->stopped)] {
        QStringList failures;
        const bool ok = finishing(failures);
        if (*end->stopped)
            end->discard();
        else
            QVMainQueue::async([=] { endOffMain(end, ok, failures); });
    });
}

void QVExport::endOffMain(const std::shared_ptr<EndOfRun> &end, bool ok, const QStringList &failures)
{
    QElapsedTimer timer;
    timer.start();
    Running *current = end->current();
    if (!current || !ok) {
        // Stopped meanwhile, or no archive: what was made is not wanted, and the last export stays.
        QueueThreadPool::start(QStringLiteral("export"), end->discard);
        if (!current)
            return;
        current->failures += failures;
        ExportResult result = current->result();
        result.zipFailed = true;
        end->self->finishExport(result);
        end->self->noteStep("end", timer.nsecsElapsed());
        return;
    }
    current->failures += failures;
    end->failures = current->failures;
    // Trashing the last export and the rename wait for the disk too. A stop from now on that comes before the
    // rename leaves the last export; one that comes after it is too late, and the new export stays.
    QueueThreadPool::start(QStringLiteral("export"), [end] {
        if (*end->stopped) {
            end->discard();
            return;
        }
        QStringList failures;
        end->placing(failures);
        QVMainQueue::async([end, failures] {
            QElapsedTimer timer;
            timer.start();
            Running *current = end->current();
            if (!current) {
                // Too late: the new export is in place and the last one gone. The user is told as at any end, not
                // left believing nothing was written.
                QVLogInfo(QStringLiteral("Export: stopped once the export was in place"));
                if (end->self) {
                    ExportResult result;
                    result.failures = end->failures + failures;
                    end->self->report(result, end->target, end->count);
                }
                return;
            }
            current->failures += failures;
            end->self->finishExport(current->result());
            end->self->noteStep("end", timer.nsecsElapsed());
        });
    });
    end->self->noteStep("end", timer.nsecsElapsed());
}

void QVExport::finishExport(const ExportResult &result)
{
    m_progress.stop();
    postProgress(true);
    const QString target = m_running->target();
    const qsizetype count = m_running->documentCount();
    m_running.reset();
    m_stopped.reset();
    report(result, target, count);
}

void QVExport::stopAll()
{
    if (!m_running)
        return;
    QVLogInfo(QStringLiteral("Export: stopped"));
    m_turn.stop();
    m_progress.stop();
    postProgress(true);
    m_running->stop();
    const std::function<void()> discard = m_running->discarding();
    const bool finishing = m_stopped != nullptr;
    if (finishing)
        *m_stopped = true; // the work of the end skips what is left and its answer removes what was made
    m_running.reset();
    m_stopped.reset();
    // What was written goes away off the main thread, once the run's open files are let go of.
    if (!finishing)
        QueueThreadPool::start(QStringLiteral("export"), discard);
}

void QVExport::followEnd()
{
    if (m_running)
        postProgress();
}

void QVExport::noteStep(const char *label, qint64 nanoseconds)
{
    double &longest = m_longestSteps[QString::fromLatin1(label)];
    longest = std::max(longest, double(nanoseconds) / 1e6);
}

void QVExport::notifyFinished(const QString &target, qsizetype count)
{
    // The run ends without a window of its own: the desktop says it is done, and a click shows where it went.
    QVUserNotification notification;
    notification.title =
        qv::localizeCount(QStringLiteral("%n document exported"), QStringLiteral("%n documents exported"), count);
    notification.informativeText = target;
    notification.userInfo.insert(QStringLiteral("showFile"), target);
    notification.actionButtonTitle = qv::localize(QStringLiteral("Show in Folder"));
    notification.playsSound = false;
    if (QVUserNotificationCenter *center = QVUserNotificationCenter::defaultCenter())
        center->deliverNotification(notification);
}

ExportResult QVExport::run(const QList<DocumentEntity *> &documents, const QString &target,
                           const ExportOptions &options, const ExportSettings &settings)
{
    QVAssertMainThread();
    Running run(documents, target, options, settings, false);
    while (!run.done()) {
        run.step();
        run.wait();
    }
    if (run.aborted())
        return run.result();
    QStringList failures;
    const bool ok = run.finishing(std::make_shared<std::atomic_bool>(false))(failures);
    if (ok)
        run.placing()(failures);
    else
        Running::discard({}, false, run.archive());
    run.failures += failures;
    ExportResult result = run.result();
    result.zipFailed = !ok;
    return result;
}

QString QVExport::pathBelow(const QString &root, const QString &name)
{
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('/')))
        if (!part.isEmpty() && part != QLatin1String(".") && part != QLatin1String(".."))
            parts.append(part);
    if (parts.isEmpty())
        return {};
    const QString base = QDir::cleanPath(root);
    QString path = base;
    for (const QString &part : std::as_const(parts)) {
        path += QLatin1Char('/') + part;
        // A link left in a folder that could not be moved away would carry the write elsewhere.
        if (QFileInfo(path).isSymLink())
            return {};
    }
    path = QDir::cleanPath(path);
    return path.startsWith(base + QLatin1Char('/')) ? path : QString();
}
