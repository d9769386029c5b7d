// pdf-edit rotate-left|rotate-right|remove PAGE | append FILE  IN.pdf OUT.pdf: one page edit of a PDF file with
// qpdf (pages count from 0), written to OUT.pdf; prints {"pages", "rotations"}.
// pdf-edit OPERATION ARG --library LIB.ordalo --document UID: the same edit of a document's stored PDF as the
// preview makes it (a new stored file, then the record), the library saved; prints the new record
// {"uid", "path", "md5", "size", "pages"}, or the reason and status 1 when it failed (the old record kept).
#include "ToolCommand.h"

#include "window/pdfview/PdfPageEdit.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/ManagedObjectKit.h"
#include "model/QVOrdaloLibrary.h"

#include "kit/AtomicSaveFile.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/predicate/QVPredicate.h"
#include "platform/store/QVManagedObjectContext.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kPdfEditUsage =
    QStringLiteral("pdf-edit rotate-left|rotate-right|remove PAGE | append FILE  (IN.pdf OUT.pdf | --library "
                   "LIB.ordalo --document UID)");

// Opens the bytes and reads each page's rotation in order. Bytes that do not open as a PDF still
// give a result: pages 0 and an empty rotations list.
QJsonObject describe(const QByteArray &pdf)
{
    const auto document = PdfDocument::openData(pdf);
    QJsonArray rotations;
    for (int page = 0; document && page < document->pageCount(); ++page)
        rotations.append(document->pageInfo(page).rotation);
    return {{QStringLiteral("pages"), document ? document->pageCount() : 0}, {QStringLiteral("rotations"), rotations}};
}

// The edit is done in memory by PdfPageEdit::editedPdf. The summary printed comes from the edited
// bytes themselves, not from reading OUT back from disk.
int editFile(PdfPageEdit::Kind kind, int page, const QString &append, const QString &in, const QString &out)
{
    QFile file(in);
    if (!file.open(QIODevice::ReadOnly)) {
        tool::err(QStringLiteral("cannot read %1: %2").arg(in, file.errorString()));
        return 1;
    }
    QString error;
    const std::optional<QByteArray> written = PdfPageEdit::editedPdf(file.readAll(), {kind, page, append}, &error);
    if (!written) {
        tool::err(error);
        return 1;
    }
    AtomicSaveFile target(out);
    // A short write counts as a failure, like a failed open or commit. AtomicSaveFile only puts
    // OUT in place on commit, so a failure here leaves no half-written output.
    if (!target.open(QIODevice::WriteOnly) || target.write(*written) != written->size() || !target.commit()) {
        tool::err(QStringLiteral("cannot write %1: %2").arg(out, target.errorString()));
        return 1;
    }
    tool::out(QString::fromUtf8(QJsonDocument(describe(*written)).toJson(QJsonDocument::Compact)));
    return 0;
}

// PdfPageEdit::start returns null with a reason when the edit cannot begin. Otherwise the edit
// finishes later, through its finished signal.
int editLibrary(PdfPageEdit::Kind kind, int page, const QString &append, const QString &package, const QString &uid)
{
    return tool::withLibrary(package, [&](QVOrdaloLibrary &library) {
        const auto found =
            qv::fetchWithMOC<DocumentEntity>(*library.moc(), QVPredicate::parse(QStringLiteral("uid == %@"), {uid}));
        if (!found || found->isEmpty()) {
            tool::err(QStringLiteral("No document %1").arg(uid));
            return 1;
        }
        DocumentEntity *document = found->constFirst();
        QString error;
        PdfPageEdit *edit = PdfPageEdit::start(*document, {kind, page, append}, &error);
        if (!edit) {
            tool::err(error);
            return 1;
        }
        // A local event loop blocks until finished reports success or a reason. The library is
        // only saved after that.
        QEventLoop loop;
        bool ok = false;
        QObject::connect(edit, &PdfPageEdit::finished, &loop, [&](bool success, const QString &reason) {
            ok = success;
            error = reason;
            loop.quit();
        });
        loop.exec();
        if (!ok) {
            tool::err(error);
            return 1;
        }
        QVError saveError;
        // The save comes after a successful edit. A failed save returns 1 with the context's error
        // text.
        if (!library.moc()->save(&saveError)) {
            tool::err(saveError.localizedDescription());
            return 1;
        }
        // The record is read after the save, so it shows the new stored file. If that file cannot
        // be read, the bytes are empty and describe reports 0 pages.
        const FileStorageEntity *storage = document->documentFile()->storage();
        const QString path = DocumentFiles::pdfFilePath(*document);
        const QByteArray bytes = StoredFile::open(DocumentFiles::pdfPlace(*document)).readAll().value_or(QByteArray());
        QJsonObject result = describe(bytes);
        result.insert(QStringLiteral("uid"), storage->uid());
        result.insert(QStringLiteral("path"), path);
        result.insert(QStringLiteral("md5"), storage->md5());
        result.insert(QStringLiteral("size"), storage->size().toLongLong());
        tool::out(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
        return 0;
    });
}

// The library options may stand anywhere and are removed as pairs. The positionals left over are
// the operation and its argument, plus IN and OUT in file mode. For example, "rotate-left 0
// --library L --document U" leaves ["rotate-left", "0"].
int runPdfEdit(const QStringList &arguments)
{
    QStringList args = arguments;
    QString package, uid;
    // The loop only looks at an option that has a value after it. A trailing "--library" stays
    // among the positionals, and the count check below then rejects it.
    for (qsizetype i = 0; i + 1 < args.size();) {
        if (args.at(i) == QLatin1String("--library")) {
            package = args.at(i + 1);
            args.remove(i, 2);
        } else if (args.at(i) == QLatin1String("--document")) {
            uid = args.at(i + 1);
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    // Either option switches to library mode, but both must then be given.
    const bool onLibrary = !package.isEmpty() || !uid.isEmpty();
    if (args.size() != (onLibrary ? 2 : 4) || (onLibrary && (package.isEmpty() || uid.isEmpty())))
        return tool::usageError(kPdfEditUsage);
    static const QHash<QString, PdfPageEdit::Kind> kinds{
        {QStringLiteral("rotate-left"), PdfPageEdit::Kind::RotateLeft},
        {QStringLiteral("rotate-right"), PdfPageEdit::Kind::RotateRight},
        {QStringLiteral("remove"), PdfPageEdit::Kind::RemovePage},
        {QStringLiteral("append"), PdfPageEdit::Kind::Append}};
    if (!kinds.contains(args.at(0)))
        return tool::usageError(kPdfEditUsage);
    const PdfPageEdit::Kind kind = kinds.value(args.at(0));
    int page = 0;
    QString append;
    if (kind == PdfPageEdit::Kind::Append) {
        append = args.at(1);
    } else {
        bool ok = false;
        // A page must be a whole number of 0 or more. A text such as "x" or "-1" is a usage error.
        page = args.at(1).toInt(&ok);
        if (!ok || page < 0)
            return tool::usageError(kPdfEditUsage);
    }
    return onLibrary ? editLibrary(kind, page, append, package, uid)
                     : editFile(kind, page, append, args.at(2), args.at(3));
}
} // namespace

ORDALO_TOOL_COMMAND("pdf-edit",
                    "pdf-edit rotate-left|rotate-right|remove PAGE | append FILE  (IN.pdf OUT.pdf | --library "
                    "LIB.ordalo --document UID)",
                    ToolApp::Gui, runPdfEdit);
