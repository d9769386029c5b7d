#include "window/pdfview/PdfPageEdit.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVStorage.h"

#include "recognition/QVFoundElement.h"

#include "platform/pdf/PdfPageEditor.h"
#include "platform/store/QVBaseUndoManager.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

namespace {

// What an appended file may weigh: more is no receipt page.
constexpr qint64 kMaxAppendBytes = 512LL * 1024 * 1024;

std::function<QString()> &keyMaker()
{
    static std::function<QString()> maker;
    return maker;
}

struct Outcome {
    bool ok = false;
    QString error;
    qint64 size = 0;
    QString md5;
};

// Reads a regular file only (never a FIFO or a device), up to the cap.
std::optional<QByteArray> readFile(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        *error = qv::localize(QStringLiteral("“%1” is no file.")).arg(info.fileName());
        return std::nullopt;
    }
    if (info.size() > kMaxAppendBytes) {
        *error = qv::localize(QStringLiteral("“%1” is too large.")).arg(info.fileName());
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = qv::localize(QStringLiteral("“%1” cannot be read: %2")).arg(info.fileName(), file.errorString());
        return std::nullopt;
    }
    return file.read(kMaxAppendBytes);
}

// The stored PDF read once through the package's folder: a regular file only (never a FIFO, a device or what a link
// at its name points to), up to the cap.
std::optional<QByteArray> readStored(const StoredFile::Place &place, QString *error)
{
    StoredFile file = StoredFile::open(place);
    std::optional<QByteArray> bytes = file.readAll(kMaxAppendBytes);
    if (!bytes)
        *error = file.error();
    return bytes;
}

Outcome runEdit(const StoredFile::Place &source, const PdfPageEdit::Request &request, const QString &base,
                const QString &key)
{
    Outcome outcome;
    const std::optional<QByteArray> bytes = readStored(source, &outcome.error);
    if (!bytes)
        return outcome;
    const std::optional<QByteArray> written = PdfPageEdit::editedPdf(*bytes, request, &outcome.error);
    if (!written)
        return outcome;
    // The new file is complete on disk before anything points at it, and in flight until its record is saved.
    const QVStorage::Written stored = QVStorage(base).writeFile(key, *written);
    if (!stored.error.isNull()) {
        outcome.error = qv::localize(QStringLiteral("The edited PDF document cannot be stored: %1")).arg(stored.error);
        return outcome;
    }
    outcome.ok = true;
    outcome.size = stored.size;
    outcome.md5 = stored.md5;
    return outcome;
}

} // namespace

std::optional<QByteArray> PdfPageEdit::editedPdf(const QByteArray &pdf, const Request &request, QString *error)
{
    QVError failure;
    std::unique_ptr<PdfPageEditor> editor = PdfPageEditor::open(pdf, &failure);
    bool edited = editor != nullptr;
    if (editor) {
        switch (request.kind) {
        case Kind::RotateLeft:
            edited = editor->rotatePage(request.page, -90, &failure);
            break;
        case Kind::RotateRight:
            edited = editor->rotatePage(request.page, 90, &failure);
            break;
        case Kind::RemovePage:
            edited = editor->removePage(request.page, &failure);
            break;
        case Kind::Append: {
            QString reason;
            const std::optional<QByteArray> added = readFile(request.appendPath, &reason);
            if (!added) {
                failure = QVError::make(QVError::Ordinary, reason);
                edited = false;
            } else if (QMimeDatabase()
                           .mimeTypeForFileNameAndData(request.appendPath, *added)
                           .inherits(QStringLiteral("application/pdf"))) {
                edited = editor->appendPdf(*added, &failure);
            } else {
                QImageReader reader(request.appendPath);
                reader.setAutoTransform(true);
                edited = editor->appendImage(reader.read(), &failure);
            }
            break;
        }
        }
    }
    std::optional<QByteArray> written = edited ? editor->write(&failure) : std::nullopt;
    if (!written && error)
        *error = failure.localizedDescription();
    return written;
}

void PdfPageEdit::setKeyMaker(std::function<QString()> maker)
{
    keyMaker() = std::move(maker);
}

QVariantMap PdfPageEdit::removingPage(const QVariantMap &recognition, int page)
{
    QVariantMap result = recognition;
    for (auto it = result.begin(); it != result.end(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantList)
            continue;
        QVariantList kept;
        bool elements = false;
        for (const QVariant &value : it.value().toList()) {
            const QVFoundElementPtr element = qv::foundElement(value);
            if (!element) {
                kept.append(value);
                continue;
            }
            elements = true;
            if (element->page == page)
                continue;
            if (element->page > page) {
                // Elements are shared with the cached info: change a copy.
                const QVFoundElementPtr moved =
                    QVFoundElement::initWithCoder(element->className(), element->encodeWithCoder());
                if (!moved)
                    continue;
                moved->page = element->page - 1;
                kept.append(qv::variantWithFoundElement(moved));
            } else {
                kept.append(value);
            }
        }
        if (elements)
            it.value() = kept;
    }
    return result;
}

PdfPageEdit *PdfPageEdit::start(DocumentEntity &document, const Request &request, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    const StoredFile::Place source = DocumentFiles::pdfPlace(document);
    if (DocumentFiles::pdfFilePath(document).isEmpty())
        return fail(qv::localize(QStringLiteral("The document has no stored PDF document.")));
    const QString base = document.basePath();
    if (base.isEmpty() || !document.managedObjectContext())
        return fail(qv::localize(QStringLiteral("The document is in no library.")));
    auto *edit = new PdfPageEdit;
    edit->m_base = base;
    edit->m_context = document.managedObjectContext();
    edit->m_documentID = document.objectID();
    edit->m_request = request;
    edit->m_key =
        keyMaker() ? keyMaker()() : QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf");
    edit->m_path = QVStorage(base).storagePathForKey(edit->m_key);
    if (edit->m_path.isEmpty()) {
        delete edit;
        return fail(qv::localize(QStringLiteral("The edited PDF document has no place in the library.")));
    }
    QPointer<PdfPageEdit> self(edit);
    QThreadPool::globalInstance()->start([self, source, request, base, key = edit->m_key] {
        const Outcome outcome = runEdit(source, request, base, key);
        QMetaObject::invokeMethod(
            self,
            [self, outcome] {
                if (self)
                    self->apply(outcome.ok, outcome.error, outcome.size, outcome.md5);
            },
            Qt::QueuedConnection);
    });
    return edit;
}

void PdfPageEdit::apply(bool ok, const QString &error, qint64 size, const QString &md5)
{
    deleteLater();
    auto *document =
        ok && m_context ? dynamic_cast<DocumentEntity *>(m_context->existingObject(m_documentID)) : nullptr;
    FileEntity *file = document ? document->documentFile() : nullptr;
    if (!ok || !file) {
        if (ok) // the document went while the edit ran: its new file has no record
            QFile::remove(m_path);
        QVStorage(m_base).settle(m_key);
        const QString reason = ok ? qv::localize(QStringLiteral("The document is gone.")) : error;
        QVLogError(QStringLiteral("PDF page edit failed: %1").arg(reason));
        emit finished(false, reason);
        return;
    }
    // The new record and the moved found values are one step for Undo.
    QVBaseUndoManager *undo = m_context->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    const QString replaced = file->storage() ? file->storage()->uid() : QString();
    FileStorageEntity *storage = FileStorageEntity::make(*m_context);
    storage->setUid(m_key);
    storage->setSize(size);
    storage->setMd5(md5);
    file->setStorage(storage);
    // The file let go of stays while the edit can be undone, the new one while it can be redone; then the one no
    // record holds goes, with its record (also after a kill, at the next open).
    auto *library = dynamic_cast<QVOrdaloLibrary *>(QVOrdaloLibrary::findLibraryOfContext(m_context));
    if (library) {
        library->noteEditedStoredFile(m_key, QVStorage::InFlight::Written);
        library->noteEditedStoredFile(replaced, QVStorage::InFlight::Replaced);
    } else if (!replaced.isEmpty()) {
        QVStorage(m_base).noteInFlight(replaced, QVStorage::InFlight::Replaced);
    }
    // Set again, so whoever follows the document's file sees it change.
    document->setToOne(QStringLiteral("documentFile"), file);
    if (m_request.kind == Kind::RemovePage) {
        const std::optional<QVariantMap> before = DocumentInfo::infoObject(*document);
        const QVariantMap recognition = before.value_or(QVariantMap()).value(QStringLiteral("info")).toMap();
        if (!recognition.isEmpty()) {
            QVariantMap after = *before;
            after.insert(QStringLiteral("info"), removingPage(recognition, m_request.page));
            setInfoUndoably(*m_context, m_documentID, after);
        }
    }
    m_context->processPendingChanges();
    if (undo) {
        undo->setActionName(actionName(m_request.kind));
        undo->endUndoGrouping();
    }
    emit finished(true, QString());
}

QString PdfPageEdit::actionName(Kind kind)
{
    switch (kind) {
    case Kind::RotateLeft:
        return qv::localize(QStringLiteral("Rotate page to the left"));
    case Kind::RotateRight:
        return qv::localize(QStringLiteral("Rotate page to the right"));
    case Kind::RemovePage:
        return qv::localize(QStringLiteral("Remove page"));
    case Kind::Append:
        return qv::localize(QStringLiteral("Append PDF document"));
    }
    return {};
}

void PdfPageEdit::setInfoUndoably(QVManagedObjectContext &context, const QVManagedObjectID &documentID,
                                  const QVariantMap &info)
{
    // Kept in the document's record, saved with the new stored file in one step: written to the info file first,
    // a kill before the save left the found values moved on the pages of the old file. The store's undo puts the
    // record's info back; the step forgets the cached one each way, so the found values follow their pages.
    auto *document = dynamic_cast<DocumentEntity *>(context.existingObject(documentID));
    if (!document)
        return;
    DocumentInfo::setInfoObjectInStore(*document, info);
    forgetCachedInfoUndoably(context, documentID);
}

void PdfPageEdit::forgetCachedInfoUndoably(QVManagedObjectContext &context, const QVManagedObjectID &documentID)
{
    QVBaseUndoManager *undo = context.undoManager();
    if (!undo)
        return;
    QPointer<QVManagedObjectContext> guarded(&context);
    // Registered again as it runs: on the redo stack while undoing, on the undo stack while redoing.
    undo->registerUndo(
        [guarded, documentID] {
            if (!guarded)
                return;
            if (auto *document = dynamic_cast<DocumentEntity *>(guarded->existingObject(documentID)))
                DocumentInfo::forgetCachedInfo(*document);
            forgetCachedInfoUndoably(*guarded, documentID);
        },
        &context);
}
