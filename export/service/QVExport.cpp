#include "export/service/QVExport.h"

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/ExportCsvFile.h"
#include "export/service/ExportJsonFile.h"
#include "export/service/ExportPdfFiles.h"
#include "export/service/ExportXlsxFile.h"
#include "export/service/QVExportDATEV.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/LibraryPresenter.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/notify/QVNotificationCenter.h"
#include "platform/notify/QVNotificationNames.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/queue/QueueThreadPool.h"
#include "platform/store/QVManagedObjectContext.h"
#include "platform/trash/QVTrash.h"
#include "platform/usernotify/QVUserNotificationCenter.h"
#include "platform/zip/ZipArchive.h"

#include "kit/QVAssert.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/QVLog.h"
#include "kit/QVString.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>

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

// One run cut into steps, each a bounded piece of work (a batch of documents read, one output, one document's
// file), so that the window's run can let its events through between them. The folder is written beside the
// target under a hidden name and put in place only at the end: a stopped or failed run leaves the last export
// where it was and nothing half-written in its place.
class QVExport::Running {
public:
    Running(QList<DocumentEntity *> documents, QString target, ExportOptions options, ExportSettings settings)
        : m_documents(std::move(documents)), m_target(std::move(target)), m_options(std::move(options)),
          m_settings(std::move(settings))
    {
        plan();
    }

    bool done() const { return m_aborted || m_next >= m_steps.size(); }
    void step() { m_steps[m_next++](); }
    qsizetype stepCount() const { return m_steps.size(); }
    qsizetype stepsDone() const { return m_next; }
    bool aborted() const { return m_aborted; }
    bool zips() const { return m_options.zip; }
    const QString &root() const { return m_root; }
    const QString &target() const { return m_target; }
    qsizetype documentCount() const { return m_documents.size(); }

    // Main thread, after the last step: the old export goes to the trash and a folder is put in its place.
    void placeResult()
    {
        if (qv::qvIsFile(m_target) || qv::qvIsDir(m_target)) {
            QVError error;
            if (QVTrash::trashItem(m_target, &error).isEmpty())
                QVLogWarn(QStringLiteral("Export: %1 stays in place: %2").arg(m_target, error.localizedDescription()));
        }
        if (!m_options.zip && !qv::qvMove(m_root, m_target))
            fail(m_target, qv::localize(QStringLiteral("The export stays in %1")).arg(m_root));
    }

    // Any thread: the archive of the temporary folder, which goes away; false when it could not be written.
    static bool zip(const QString &root, const QString &target)
    {
        QVError error;
        const bool ok = ZipArchive::writeFolderContents(root, target, &error);
        if (!ok)
            QVLogError(QStringLiteral("Export: %1").arg(error.localizedDescription()));
        discard(root, true);
        return ok;
    }

    // Any thread: removes what a run wrote below `root` (and the private folder around it for an archive).
    static void discard(const QString &root, bool zips)
    {
        if (root.isEmpty())
            return;
        qv::qvRemove(root);
        if (zips)
            QDir().rmdir(QFileInfo(root).path());
    }

    ExportResult result() const
    {
        ExportResult result;
        result.aborted = m_aborted;
        result.failures = failures;
        return result;
    }

    QStringList failures;
    bool zipping = false; // the archive is being written on a pool thread

private:
    void add(std::function<void()> step) { m_steps.append(std::move(step)); }

    void plan()
    {
        // Fills the table of unique names that promisedFileName answers from, when something of this run is
        // named after its document: files per document, originals, the DATEV package, the JSON objects or a file
        // name column.
        const ExportOptions &o = m_options;
        const bool named =
            o.datev || o.original || o.json || (o.pdf && o.pdfMode != 1) ||
            ((o.csv || o.xls) && ExportColumnCatalogue::showsColumn(m_settings.columns, QStringLiteral("filename")));
        add([] {
            QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("action_export"));
        });
        // The whole library's documents come as faults: what reads the objects gets their stored values a batch
        // at a time, not one read per document. The CSV and the one-sheet spreadsheet read their rows from the
        // store.
        if (named || o.datev || o.json || o.pdf || o.original || (o.xls && o.xlsGrouped)) {
            constexpr qsizetype kBatch = 1000;
            for (qsizetype from = 0; from < m_documents.size(); from += kBatch)
                add([this, from] { readStoredValues(m_documents.mid(from, kBatch)); });
        }
        if (named)
            add([this] { DocumentFiles::uniquePromisedFileNames(m_documents, false); });
        add([this] { makeRoot(); });
        if (o.datev)
            add([this] {
                if (placed(QStringLiteral("DATEV.zip")))
                    writeDatev();
            });
        if (o.xls)
            add([this] {
                if (placed(QStringLiteral("Ordalo.xlsx")))
                    check(ExportXlsxFile(m_settings)
                              .write(m_documents, file(QStringLiteral("Ordalo.xlsx")), m_options.xlsGrouped, &m_error),
                          QStringLiteral("Ordalo.xlsx"));
            });
        if (o.csv)
            add([this] {
                if (placed(QStringLiteral("Ordalo.csv")))
                    check(ExportCsvFile(m_settings).write(m_documents, file(QStringLiteral("Ordalo.csv")), &m_error),
                          QStringLiteral("Ordalo.csv"));
            });
        if (o.json)
            add([this] {
                if (placed(QStringLiteral("Ordalo.json")))
                    check(ExportJsonFile::write(m_documents, file(QStringLiteral("Ordalo.json")), &m_error),
                          QStringLiteral("Ordalo.json"));
            });
        if (o.pdf && o.pdfMode == 1)
            add([this] {
                if (placed(QStringLiteral("Ordalo.pdf")))
                    writeJoinedPDF();
            });
        if (o.pdf && o.pdfMode != 1) {
            add([this] { m_pdfFolder = folder(QStringLiteral("Ordalo")); });
            for (DocumentEntity *document : std::as_const(m_documents))
                add([this, document] {
                    if (!m_pdfFolder.isEmpty())
                        writePDF(document);
                });
        }
        if (o.original) {
            add([this] { m_originalsFolder = folder(QStringLiteral("Originals")); });
            for (DocumentEntity *document : std::as_const(m_documents))
                add([this, document] {
                    if (!m_originalsFolder.isEmpty())
                        writeOriginal(document);
                });
        }
    }

    void makeRoot()
    {
        if (m_options.zip) {
            const QString temporary = qv::qvNewEmptyTempFolder();
            m_root = temporary.isNull() ? QString() : QDir(temporary).filePath(qv::uuidShort());
        } else {
            const QFileInfo target(m_target);
            if (!qv::qvMakeDirs(target.path()).isNull())
                m_root = QDir(target.path())
                             .filePath(QLatin1Char('.') + target.fileName() + QLatin1Char('.') + qv::uuidShort());
        }
        if (m_root.isEmpty() || qv::qvMakeDirs(m_root).isNull()) {
            m_aborted = true;
            m_root.clear();
        }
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

    // The folder of that name made in the root; null, with the output named as missing, when it cannot be.
    QString folder(const QString &name)
    {
        if (!placed(name))
            return {};
        const QString path = file(name);
        if (!qv::qvMakeDirs(path).isNull())
            return path;
        fail(name, qv::localize(QStringLiteral("The folder cannot be made")));
        return {};
    }

    void check(bool ok, const QString &what)
    {
        if (!ok)
            fail(what, m_error.localizedDescription());
        m_error = {};
    }
    void fail(const QString &what, const QString &reason)
    {
        failures.append(reason.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, reason));
        QVLogWarn(QStringLiteral("Export: %1").arg(failures.last()));
    }

    void writeDatev()
    {
        QStringList missing;
        if (!QVExportDATEV::write(m_documents, file(QStringLiteral("DATEV.zip")), &missing, &m_error))
            fail(QStringLiteral("DATEV.zip"), m_error.localizedDescription());
        m_error = {};
        for (const QString &line : std::as_const(missing))
            fail(QStringLiteral("DATEV.zip"), line);
    }

    void writeJoinedPDF()
    {
        ExportPdfFiles pdf(m_settings);
        QStringList leftOut;
        const bool ok = m_options.pdfFormatted
                            ? pdf.writeFormatted(m_documents, file(QStringLiteral("Ordalo.pdf")), &leftOut, &m_error)
                            : pdf.writeJoined(m_documents, file(QStringLiteral("Ordalo.pdf")), &leftOut, &m_error);
        // With no document at all there is nothing to join, and that is no failure.
        if (!m_documents.isEmpty())
            check(ok, QStringLiteral("Ordalo.pdf"));
        m_error = {};
        for (const QString &name : std::as_const(leftOut))
            fail(QStringLiteral("Ordalo.pdf"), qv::localize(QStringLiteral("%1 has no PDF pages")).arg(name));
    }

    void writePDF(DocumentEntity *document)
    {
        const QString name = DocumentFiles::promisedFileName(*document);
        QString path = QVExport::pathBelow(m_pdfFolder, name);
        if (path.isEmpty() || qv::qvMakeDirs(QFileInfo(path).path()).isNull()) {
            fail(name, qv::localize(QStringLiteral("The folder cannot be made")));
            return;
        }
        const bool isPDF = !DocumentFiles::pdfFilePath(*document).isEmpty();
        if (!isPDF) {
            // An image document keeps its own extension; it has no PDF pages to lay out.
            path = withExtension(path, storedExtension(document->documentFile(), QStringLiteral("bin")));
        }
        if (isPDF && m_options.pdfFormatted) {
            QStringList leftOut;
            check(ExportPdfFiles(m_settings).writeFormatted({document}, path, &leftOut, &m_error), name);
            return;
        }
        copyStored(document->documentFile(), path, name);
    }

    void writeOriginal(DocumentEntity *document)
    {
        if (DocumentFiles::originalFileURL(*document).isEmpty())
            return;
        const QString name = DocumentFiles::promisedFileNameTorso(*document) + QLatin1Char('.') +
                             storedExtension(document->originalFile(), QStringLiteral("bin"));
        // Unlike a flat copy, a torso with folders gets its folders, so the original is not lost.
        QString path = QVExport::pathBelow(m_originalsFolder, name);
        if (path.isEmpty() || qv::qvMakeDirs(QFileInfo(path).path()).isNull()) {
            fail(QStringLiteral("Originals/") + name, qv::localize(QStringLiteral("The folder cannot be made")));
            return;
        }
        copyStored(document->originalFile(), qv::qvUnusedFileName(path), QStringLiteral("Originals/") + name);
    }

    void copyStored(const FileEntity *file, const QString &path, const QString &name)
    {
        const FileStorageEntity *storage = file ? file->storage() : nullptr;
        if (!storage || storage->path().isEmpty()) {
            fail(name, qv::localize(QStringLiteral("The stored file is missing")));
            return;
        }
        if (!storage->copyFileToPath(path))
            fail(name, qv::localize(QStringLiteral("The stored file cannot be copied")));
    }

    static void readStoredValues(const QList<DocumentEntity *> &documents)
    {
        QVManagedObjectContext *context = documents.isEmpty() ? nullptr : documents.first()->managedObjectContext();
        if (!context)
            return;
        QList<QVManagedObjectID> ids;
        ids.reserve(documents.size());
        for (const DocumentEntity *document : documents)
            if (document->managedObjectContext() == context)
                ids.append(document->objectID());
        context->prefetch(ids);
    }

    const QList<DocumentEntity *> m_documents;
    const QString m_target;
    const ExportOptions m_options;
    const ExportSettings m_settings;
    QList<std::function<void()>> m_steps;
    qsizetype m_next = 0;
    bool m_aborted = false;
    QString m_root;
    QString m_pdfFolder;
    QString m_originalsFolder;
    QVError m_error;
};

namespace {

void alert(const QString &message, const QString &informative = {})
{
    LibraryPresenter::Alert alert;
    alert.style = LibraryPresenter::Style::Critical;
    alert.message = qv::localize(message);
    alert.informativeText = informative;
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

bool QVExport::runForPositions(const QList<DocumentEntity *> &documents)
{
    if (!::prompt()) {
        QVLogWarn(QStringLiteral("Export: no export sheet is installed"));
        return false;
    }
    if (isRunning()) {
        alert(kRunning);
        return false;
    }
    const std::optional<Destination> destination = ::prompt()(documents);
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
        alert(kZipFailed, result.failures.join(QLatin1Char('\n')));
    else if (!result.failures.isEmpty())
        alert(kIncomplete, result.failures.join(QLatin1Char('\n')));
    else
        notifyFinished(target, count);
}

bool QVExport::startExport(const QList<DocumentEntity *> &documents, const QString &target,
                           const ExportOptions &options)
{
    QVAssertMainThread();
    if (isRunning())
        return false;
    m_running = std::make_shared<Running>(documents, target, options, librarySettings());
    postProgress();
    // A timer, not a posted call: the event loop serves its input between two turns, where posted calls could
    // follow each other without a pause.
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &QVExport::continueExport, Qt::UniqueConnection);
    m_turn.start();
    return true;
}

bool QVExport::isRunning() const
{
    return m_running != nullptr;
}

void QVExport::postProgress(bool finished) const
{
    // The window's progress bar shows while the value is below the maximum; the archive is the last step.
    const Running &run = *m_running;
    const qsizetype max = run.stepCount() + (run.zips() ? 1 : 0);
    QVNotificationCenter::defaultCenter().post(
        NOTIFICATION_shouldUpdateProgressUI,
        QVariantMap{{QStringLiteral("max"), double(max)},
                    {QStringLiteral("value"), double(finished ? max : run.stepsDone())}});
}

void QVExport::continueExport()
{
    if (!m_running || m_running->zipping)
        return;
    Running &run = *m_running;
    // Steps until the slice's time is up, then the window's events get their turn.
    QElapsedTimer slice;
    slice.start();
    while (!run.done()) {
        run.step();
        if (slice.elapsed() >= m_sliceMilliseconds)
            break;
    }
    if (!run.done()) {
        postProgress();
        m_turn.start();
        return;
    }
    if (run.aborted()) {
        finishExport(run.result());
        return;
    }
    run.placeResult();
    if (!run.zips()) {
        finishExport(run.result());
        return;
    }
    // The archive is file work only: it is written on a pool thread, the window stays with the user.
    postProgress();
    m_running->zipping = true;
    const QPointer<QVExport> self(this);
    const std::weak_ptr<Running> running = m_running;
    QueueThreadPool::start(QStringLiteral("export"), [self, running, root = run.root(), target = run.target()] {
        const bool ok = Running::zip(root, target);
        QVMainQueue::async([self, running, ok, target] {
            const std::shared_ptr<Running> current = running.lock();
            if (!self || !current || self->m_running != current) {
                // Stopped meanwhile: the archive is not wanted.
                if (ok)
                    qv::qvRemove(target);
                return;
            }
            ExportResult result = current->result();
            result.zipFailed = !ok;
            self->finishExport(result);
        });
    });
}

void QVExport::finishExport(const ExportResult &result)
{
    postProgress(true);
    const QString target = m_running->target();
    const qsizetype count = m_running->documentCount();
    m_running.reset();
    report(result, target, count);
}

void QVExport::stopAll()
{
    if (!m_running)
        return;
    QVLogInfo(QStringLiteral("Export: stopped"));
    m_turn.stop();
    if (!isRunningArchive()) {
        // What was written goes away off the main thread; a run that is zipping takes its folder along.
        const Running &run = *m_running;
        QueueThreadPool::start(QStringLiteral("export"),
                               [root = run.root(), zips = run.zips()] { Running::discard(root, zips); });
    }
    postProgress(true);
    m_running.reset();
}

bool QVExport::isRunningArchive() const
{
    return m_running && m_running->zipping;
}

void QVExport::notifyFinished(const QString &target, qsizetype count)
{
    // The run ends without a window of its own: the desktop says it is done, and a click shows where it went.
    QVUserNotification notification;
    notification.title = count == 1 ? qv::localize(QStringLiteral("1 document exported"))
                                    : qv::localize(QStringLiteral("%@ documents exported"))
                                          .replace(QStringLiteral("%@"), QString::number(count));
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
    Running run(documents, target, options, settings);
    while (!run.done())
        run.step();
    if (run.aborted())
        return run.result();
    run.placeResult();
    ExportResult result = run.result();
    if (options.zip)
        result.zipFailed = !Running::zip(run.root(), target);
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
