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
#include <QFileInfo>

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

// One run's state: where it writes and what went missing.
class Run {
public:
    Run(const QList<DocumentEntity *> &documents, const ExportOptions &options, const ExportSettings &settings)
        : m_documents(documents), m_options(options), m_settings(settings)
    {
    }

    void write(const QString &root)
    {
        m_root = root;
        if (m_options.datev && placed(QStringLiteral("DATEV.zip")))
            writeDatev();
        if (m_options.xls && placed(QStringLiteral("Ordalo.xlsx")))
            check(ExportXlsxFile(m_settings)
                      .write(m_documents, file(QStringLiteral("Ordalo.xlsx")), m_options.xlsGrouped, &m_error),
                  QStringLiteral("Ordalo.xlsx"));
        if (m_options.csv && placed(QStringLiteral("Ordalo.csv")))
            check(ExportCsvFile(m_settings).write(m_documents, file(QStringLiteral("Ordalo.csv")), &m_error),
                  QStringLiteral("Ordalo.csv"));
        if (m_options.json && placed(QStringLiteral("Ordalo.json")))
            check(ExportJsonFile::write(m_documents, file(QStringLiteral("Ordalo.json")), &m_error),
                  QStringLiteral("Ordalo.json"));
        if (m_options.pdf && placed(m_options.pdfMode == 1 ? QStringLiteral("Ordalo.pdf") : QStringLiteral("Ordalo")))
            writePDF();
        if (m_options.original && placed(QStringLiteral("Originals")))
            writeOriginals();
    }

    QStringList failures;

private:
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

    void writePDF()
    {
        ExportPdfFiles pdf(m_settings);
        if (m_options.pdfMode == 1) {
            QStringList leftOut;
            const bool ok =
                m_options.pdfFormatted
                    ? pdf.writeFormatted(m_documents, file(QStringLiteral("Ordalo.pdf")), &leftOut, &m_error)
                    : pdf.writeJoined(m_documents, file(QStringLiteral("Ordalo.pdf")), &leftOut, &m_error);
            // With no document at all there is nothing to join, and that is no failure.
            if (!m_documents.isEmpty())
                check(ok, QStringLiteral("Ordalo.pdf"));
            for (const QString &name : std::as_const(leftOut))
                fail(QStringLiteral("Ordalo.pdf"), qv::localize(QStringLiteral("%1 has no PDF pages")).arg(name));
            return;
        }
        const QString folder = file(QStringLiteral("Ordalo"));
        if (qv::qvMakeDirs(folder).isNull()) {
            fail(QStringLiteral("Ordalo"), qv::localize(QStringLiteral("The folder cannot be made")));
            return;
        }
        for (DocumentEntity *document : m_documents) {
            const QString name = DocumentFiles::promisedFileName(*document);
            QString path = QVExport::pathBelow(folder, name);
            if (path.isEmpty() || qv::qvMakeDirs(QFileInfo(path).path()).isNull()) {
                fail(name, qv::localize(QStringLiteral("The folder cannot be made")));
                continue;
            }
            const bool isPDF = !DocumentFiles::pdfFilePath(*document).isEmpty();
            if (!isPDF) {
                // An image document keeps its own extension; it has no PDF pages to lay out.
                path = withExtension(path, storedExtension(document->documentFile(), QStringLiteral("bin")));
            }
            if (isPDF && m_options.pdfFormatted) {
                QStringList leftOut;
                check(ExportPdfFiles(m_settings).writeFormatted({document}, path, &leftOut, &m_error), name);
                continue;
            }
            copyStored(document->documentFile(), path, name);
        }
    }

    void writeOriginals()
    {
        const QString folder = file(QStringLiteral("Originals"));
        if (qv::qvMakeDirs(folder).isNull()) {
            fail(QStringLiteral("Originals"), qv::localize(QStringLiteral("The folder cannot be made")));
            return;
        }
        for (DocumentEntity *document : m_documents) {
            if (DocumentFiles::originalFileURL(*document).isEmpty())
                continue;
            const QString name = DocumentFiles::promisedFileNameTorso(*document) + QLatin1Char('.') +
                                 storedExtension(document->originalFile(), QStringLiteral("bin"));
            // Unlike a flat copy, a torso with folders gets its folders, so the original is not lost.
            QString path = QVExport::pathBelow(folder, name);
            if (path.isEmpty() || qv::qvMakeDirs(QFileInfo(path).path()).isNull()) {
                fail(QStringLiteral("Originals/") + name, qv::localize(QStringLiteral("The folder cannot be made")));
                continue;
            }
            copyStored(document->originalFile(), qv::qvUnusedFileName(path), QStringLiteral("Originals/") + name);
        }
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

    const QList<DocumentEntity *> &m_documents;
    const ExportOptions &m_options;
    const ExportSettings &m_settings;
    QString m_root;
    QVError m_error;
};

void readStoredValues(const QList<DocumentEntity *> &documents)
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

bool QVExport::runForPositions(const QList<DocumentEntity *> &documents)
{
    if (!::prompt()) {
        QVLogWarn(QStringLiteral("Export: no export sheet is installed"));
        return false;
    }
    const std::optional<Destination> destination = ::prompt()(documents);
    if (!destination)
        return false;
    exportForPositions(documents, destination->target, destination->options);
    return true;
}

ExportResult QVExport::exportForPositions(const QList<DocumentEntity *> &documents, const QString &target,
                                          const ExportOptions &options)
{
    auto *library = qobject_cast<QVOrdaloLibrary *>(this->library());
    const ExportSettings settings =
        library && library->settings() ? ExportSettings::fromLibrarySettings(*library->settings()) : ExportSettings();
    ExportResult result = run(documents, target, options, settings);
    // One alert per run: the first thing that went wrong, with every missing part listed under it.
    if (result.aborted)
        alert(kFolderFailed);
    else if (result.zipFailed)
        alert(kZipFailed, result.failures.join(QLatin1Char('\n')));
    else if (!result.failures.isEmpty())
        alert(kIncomplete, result.failures.join(QLatin1Char('\n')));
    else
        notifyFinished(target, documents.size());
    return result;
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
    ExportResult result;
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("action_export"));
    // Fills the table of unique names that promisedFileName answers from, when something of this run is named
    // after its document: files per document, originals, the DATEV package, the JSON objects or a file name
    // column.
    const bool named = options.datev || options.original || options.json || (options.pdf && options.pdfMode != 1) ||
                       ((options.csv || options.xls) &&
                        ExportColumnCatalogue::showsColumn(settings.columns, QStringLiteral("filename")));
    // The whole library's documents come as faults: what reads the objects gets their stored values in one read
    // for all, not one per document. The CSV and the one-sheet spreadsheet read their rows from the store.
    if (named || options.datev || options.json || options.pdf || options.original ||
        (options.xls && options.xlsGrouped))
        readStoredValues(documents);
    if (named)
        DocumentFiles::uniquePromisedFileNames(documents, false);

    if (qv::qvIsFile(target) || qv::qvIsDir(target)) {
        QVError error;
        if (QVTrash::trashItem(target, &error).isEmpty())
            QVLogWarn(QStringLiteral("Export: %1 stays in place: %2").arg(target, error.localizedDescription()));
    }
    QString root = target;
    if (options.zip) {
        const QString temporary = qv::qvNewEmptyTempFolder();
        root = temporary.isNull() ? QString() : QDir(temporary).filePath(qv::uuidShort());
    }
    if (root.isEmpty() || qv::qvMakeDirs(root).isNull()) {
        result.aborted = true;
        return result;
    }

    Run run(documents, options, settings);
    run.write(root);
    result.failures = run.failures;

    if (options.zip) {
        QVError error;
        if (!ZipArchive::writeFolderContents(root, target, &error)) {
            QVLogError(QStringLiteral("Export: %1").arg(error.localizedDescription()));
            result.zipFailed = true;
        }
        qv::qvRemove(root);
        QDir().rmdir(QFileInfo(root).path());
    }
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
