/*
 * Carries out the document list's commands on plain lists of documents. Most editing commands wrap
 * their changes in asNamedUndoStep, which opens one undo group in each distinct managed object
 * context of the documents, runs the change once, flushes pending changes, then names and closes
 * each group; saveContextsOf then saves each distinct context once. newEntry saves its own context
 * without grouping, and deletePermanently hands documents to their library per library with no
 * undo step. isOpenable, urlOf and urlToHandOut decide what may be handed to an outside program,
 * and nextUnconfirmedRow picks where the selection goes after confirming.
 */
#include "window/list/DocumentListCommands.h"

#include "import/QVImport.h"

#include "model/CategoryEntity.h"
#include "model/DocumentAssignment.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/DocumentObject.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVStorage.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/store/QVBaseUndoManager.h"

#include "kit/Date.h"
#include "kit/NativePath.h"
#include "kit/QVDecimal.h"
#include "kit/QVLocalize.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace DocumentListCommands {

namespace {
// A null document gives null, and so does a library that is not a QVOrdaloLibrary, so callers skip
// the library's work for it.
QVOrdaloLibrary *libraryOf(const DocumentEntity *document)
{
    return document ? dynamic_cast<QVOrdaloLibrary *>(document->library()) : nullptr;
}

// The contexts are collected into a set first, so a context shared by many documents is saved
// once; null documents and documents without a context are skipped, and an empty list saves
// nothing.
void saveContextsOf(const QList<DocumentEntity *> &documents)
{
    QSet<QVManagedObjectContext *> contexts;
    for (const DocumentEntity *document : documents)
        if (document && document->managedObjectContext())
            contexts.insert(document->managedObjectContext());
    for (QVManagedObjectContext *context : std::as_const(contexts))
        qv::saveAndHandleError(*context);
}

// Runs the change as one undo step of each context it touches, named for the Edit menu ("Undo Move to Trash").
void asNamedUndoStep(const QList<DocumentEntity *> &documents, const QString &name, const std::function<void()> &change)
{
    // The same distinct-context set as in saveContextsOf; a context without an undo manager still
    // gets processPendingChanges but no group or name.
    QSet<QVManagedObjectContext *> contexts;
    for (const DocumentEntity *document : documents)
        if (document && document->managedObjectContext())
            contexts.insert(document->managedObjectContext());
    for (QVManagedObjectContext *context : std::as_const(contexts))
        if (QVBaseUndoManager *undo = context->undoManager())
            undo->beginUndoGrouping();
    // The change runs once, not once per context, with every group open, so whatever it touches in
    // any of the contexts falls inside that context's group.
    change();
    for (QVManagedObjectContext *context : std::as_const(contexts)) {
        // The changes are registered before the group closes, so that the name goes with them.
        context->processPendingChanges();
        if (QVBaseUndoManager *undo = context->undoManager()) {
            undo->setActionName(name);
            undo->endUndoGrouping();
        }
    }
}

// Nothing happens unless the library's import service is a QVImport.
void stopAnalysis(DocumentEntity *document)
{
    QVOrdaloLibrary *library = libraryOf(document);
    if (auto *import = library ? dynamic_cast<QVImport *>(library->importService()) : nullptr)
        import->stopAnalyzeOperationForPosition(document);
}

// The stored attribute is read by key and converted with QVariant::toBool, so an unset value reads
// as false.
bool flagOf(const DocumentEntity &document, const char *key)
{
    return document.value(QString::fromLatin1(key)).toBool();
}
} // namespace

// Only posts the name; whatever records the event listens for the notification.
void trackEvent(const QString &name)
{
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, name);
}

QStringList confirmationEvents(const DocumentEntity &document)
{
    // These two come first in every answer, the currency lower-cased: a EUR document gives
    // "currency_eur". Without a map under "info" they are the whole answer.
    QStringList events{QStringLiteral("confirm"), QStringLiteral("currency_%1").arg(document.currencyCode().toLower())};
    const QVariant infoValue = DocumentInfo::infoObjectForKey(document, QStringLiteral("info"));
    if (infoValue.typeId() != QMetaType::QVariantMap)
        return events;
    const QVariantMap info = infoValue.toMap();
    // Example: a document with the "ocr" flag whose recognised gross is 12.50 and stored gross is
    // 12.00 answers "confirm", "currency_eur", "fail_ocr_gross", "fail_ocr".
    const QString kind = flagOf(document, "ocr") ? QStringLiteral("ocr") : QStringLiteral("pdf");
    QStringList fails;
    const QDateTime date = info.value(QStringLiteral("date")).toDateTime();
    // Only the day starts are compared, so another time on the same day is no failure; an invalid
    // recognised date is not checked at all.
    if (date.isValid() && qv::dayStart(date) != qv::dayStart(document.date()))
        fails.append(QStringLiteral("date"));
    const auto tax = BaseEntity::decimalOf(info.value(QStringLiteral("tax")));
    // A recognised tax of zero, or none, never counts as a failure; a nonzero one counts when the
    // document has no tax or another value.
    if (tax && !tax->isZero() && (!document.tax() || *tax != *document.tax()))
        fails.append(QStringLiteral("tax"));
    const auto gross = BaseEntity::decimalOf(info.value(QStringLiteral("gross")));
    // Unlike the tax, a recognised gross of zero is still compared.
    if (gross && (!document.gross() || *gross != *document.gross()))
        fails.append(QStringLiteral("gross"));
    const QString currency = info.value(QStringLiteral("currency")).toString();
    // An empty recognised currency is not checked.
    if (!currency.isEmpty() && currency != document.currencyCode())
        fails.append(QStringLiteral("currency"));
    for (const QString &field : std::as_const(fails))
        events.append(QStringLiteral("fail_%1_%2").arg(kind, field));
    if (!fails.isEmpty())
        events.append(flagOf(document, "ocr") ? QStringLiteral("fail_ocr") : QStringLiteral("fail_pdf"));
    return events;
}

void confirm(const QList<DocumentEntity *> &documents, bool paid, const QDateTime &today)
{
    // Read once, before the loop, so every document of the call follows the same setting.
    const bool references = QVUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("showReference"));
    asNamedUndoStep(
        documents, qv::localize(paid ? QStringLiteral("Confirm and Paid") : QStringLiteral("Confirm")), [&] {
            for (DocumentEntity *document : documents) {
                // An existing payment date is kept; the start of `today` is used only when the
                // document has no date.
                if (paid && !document->paymentDate().isValid())
                    document->setPaymentDate(document->date().isValid() ? document->date() : qv::dayStart(today));
                document->setValue(QStringLiteral("confirmed"), true);
                // A reference is given only with a library, the setting on and an empty name, so
                // an existing name is never replaced.
                if (QVOrdaloLibrary *library = libraryOf(document);
                    library && references && document->name().isEmpty()) {
                    // One number per document: the counter moves on after each.
                    const QString reference = library->nextReferenceNumber();
                    // An empty answer leaves both the name and the counter as they were.
                    if (!reference.isEmpty()) {
                        document->setName(reference);
                        library->updateNextReferenceNumber();
                    }
                }
                // The events are computed after this document's changes, so they compare the
                // values as confirmed.
                for (const QString &event : confirmationEvents(*document))
                    trackEvent(event);
            }
        });
    // Saving follows the closed undo groups, outside the named step.
    saveContextsOf(documents);
}

void unconfirm(const QList<DocumentEntity *> &documents)
{
    asNamedUndoStep(documents, qv::localize(QStringLiteral("Unconfirm")), [&] {
        for (DocumentEntity *document : documents)
            document->setValue(QStringLiteral("confirmed"), false);
    });
    saveContextsOf(documents);
}

void toggleStar(const QList<DocumentEntity *> &documents)
{
    // Named as the row menu offers it: Unstar when every one has its star.
    const bool unstars =
        !documents.isEmpty() &&
        std::all_of(documents.cbegin(), documents.cend(), [](const DocumentEntity *d) { return flagOf(*d, "inbox"); });
    // `unstars` only names the step: each document still flips on its own, so a selection of one
    // starred and one unstarred document is named "Star" and swaps both.
    asNamedUndoStep(documents, qv::localize(unstars ? QStringLiteral("Unstar") : QStringLiteral("Star")), [&] {
        for (DocumentEntity *document : documents) {
            const bool starred = !flagOf(*document, "inbox");
            document->setValue(QStringLiteral("inbox"), starred);
            if (starred)
                trackEvent(QStringLiteral("data_star"));
        }
    });
    saveContextsOf(documents);
}

void setCredit(const QList<DocumentEntity *> &documents, bool credit)
{
    asNamedUndoStep(documents, qv::localize(credit ? QStringLiteral("Credit") : QStringLiteral("Debit")), [&] {
        // Documents already in the wanted state are not set, so they register no change in the
        // undo step.
        for (DocumentEntity *document : documents)
            if (document->credit() != credit)
                document->setCredit(credit);
    });
    saveContextsOf(documents);
}

void markPaid(const QList<DocumentEntity *> &documents)
{
    asNamedUndoStep(documents, qv::localize(QStringLiteral("Paid on Document Date")), [&] {
        // Documents that already have a payment date, or have no document date, are left as they
        // are.
        for (DocumentEntity *document : documents)
            if (!document->paymentDate().isValid() && document->date().isValid())
                document->setPaymentDate(document->date());
    });
    saveContextsOf(documents);
}

void markPaidOn(const QList<DocumentEntity *> &documents, const QDateTime &today)
{
    asNamedUndoStep(documents, qv::localize(QStringLiteral("Paid Today")), [&] {
        for (DocumentEntity *document : documents)
            if (!document->paymentDate().isValid())
                document->setPaymentDate(qv::dayStart(today));
    });
    saveContextsOf(documents);
}

void moveToTrash(const QList<DocumentEntity *> &documents)
{
    // Taken once, so every document of one call gets the same update date.
    const QDateTime now = QDateTime::currentDateTime();
    asNamedUndoStep(documents, qv::localize(QStringLiteral("Move to Trash")), [&] {
        for (DocumentEntity *document : documents) {
            // The analysis is stopped before the document is archived.
            stopAnalysis(document);
            document->setArchived(true);
            document->setDateUpdated(now);
        }
    });
    saveContextsOf(documents);
}

void restore(const QList<DocumentEntity *> &documents)
{
    asNamedUndoStep(documents, qv::localize(QStringLiteral("Put Back")), [&] {
        // Only the archived flag is cleared; the update date is not touched here.
        for (DocumentEntity *document : documents)
            document->setArchived(false);
    });
    saveContextsOf(documents);
}

void deletePermanently(const QList<DocumentEntity *> &documents)
{
    // Grouped so each library receives a single call with all its documents; a document without a
    // QVOrdaloLibrary has its analysis stopped but is not deleted. Nothing here opens an undo
    // group or saves, and the libraries are called in the hash's unspecified order.
    QHash<QVOrdaloLibrary *, QList<DocumentEntity *>> byLibrary;
    for (DocumentEntity *document : documents) {
        stopAnalysis(document);
        if (QVOrdaloLibrary *library = libraryOf(document))
            byLibrary[library].append(document);
    }
    for (auto it = byLibrary.cbegin(); it != byLibrary.cend(); ++it)
        it.key()->deleteDocumentsForGood(it.value());
}

QList<DocumentEntity *> duplicate(const QList<DocumentEntity *> &documents)
{
    // Every object first, so that copies never copy copies.
    QList<QPair<QVManagedObjectContext *, QVariantMap>> objects;
    // The storage folder of the first document with a base path is used for every copy.
    QString storeFolder;
    for (DocumentEntity *document : documents) {
        QVariantMap object = DocumentObject::toJSONObject(*document);
        // Without "id" the copy is not given the original's identifier.
        object.remove(QStringLiteral("id"));
        objects.append({document->managedObjectContext(), object});
        if (storeFolder.isEmpty() && !document->basePath().isEmpty())
            storeFolder = QVStorage(document->basePath()).storageFolder();
    }
    QList<DocumentEntity *> copies;
    asNamedUndoStep(documents, qv::localize(QStringLiteral("Duplicate")), [&] {
        // A document without a context is skipped, so there may be fewer copies than documents;
        // the others keep the input order.
        for (const auto &[context, object] : std::as_const(objects)) {
            if (!context)
                continue;
            auto *copy = qv::makeWithMOC<DocumentEntity>(*context);
            DocumentObject::fromJSONObject(*copy, object, storeFolder);
            copies.append(copy);
        }
    });
    // Only the copies' contexts are saved; the originals are not changed.
    saveContextsOf(copies);
    return copies;
}

DocumentEntity *newEntry(QVManagedObjectContext &context, const ListNode &node)
{
    auto *document = qv::makeWithMOC<DocumentEntity>(context);
    // The import group date is the moment of creation.
    document->setValue(QStringLiteral("importGroupDate"), QDateTime::currentDateTime());
    document->setBusy(false);
    // A node without a valid object gives a plain document.
    if (node.objectID.isValid()) {
        QVManagedObject *entity = context.existingObject(node.objectID);
        // Each assignment needs both the entity's type and the node's kind to agree, so a category
        // entity behind a Tag node assigns nothing.
        if (auto *category = dynamic_cast<CategoryEntity *>(entity); category && node.kind == ListNode::Kind::Category)
            DocumentAssignment::setSmartCategory(*document, category, false);
        else if (auto *sender = dynamic_cast<SenderEntity *>(entity); sender && node.kind == ListNode::Kind::Sender)
            DocumentAssignment::setSmartSender(*document, sender, false, true);
        else if (auto *tag = dynamic_cast<TagEntity *>(entity); tag && node.kind == ListNode::Kind::Tag)
            document->addTag(tag);
    }
    // Saved at once, outside any named undo step.
    qv::saveAndHandleError(context);
    return document;
}

qsizetype nextUnconfirmedRow(const QList<bool> &confirmed, qsizetype lastSelectedRow)
{
    // Example: confirmed [true, false, true, false] with last row 2 scans rows 2 and 3 and answers
    // 3; [false, true, true] with last row 1 finds none from row 1 and falls back to row 0. A last
    // row out of range, such as -1, goes straight to the scan from the top, and an empty list
    // answers -1.
    if (lastSelectedRow >= 0 && lastSelectedRow < confirmed.size()) {
        for (qsizetype row = lastSelectedRow; row < confirmed.size(); ++row)
            if (!confirmed.at(row))
                return row;
    }
    for (qsizetype row = 0; row < confirmed.size(); ++row)
        if (!confirmed.at(row))
            return row;
    return -1;
}

bool isOpenable(const QUrl &url, QString *why)
{
    // Writes the reason only when `why` is given, and always answers false.
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!url.isValid() || url.isEmpty())
        return refuse(QStringLiteral("no address"));
    // Lower-cased, so "HTTPS" passes as "https".
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return true;
    if (scheme == QLatin1String("mailto")) {
        // A mail program takes what a query sets (attach=, body=, more recipients) and may send a file of the user's
        // away: only one address alone is handed over.
        static const QRegularExpression address(
            QStringLiteral(R"re(^[^\x00-\x20\x7f?&=,;:<>"()\[\]\\/%@]+@[^\x00-\x20\x7f?&=,;:<>"()\[\]\\/%@]+$)re"));
        if (url.hasQuery() || url.hasFragment() || !address.match(url.path(QUrl::FullyDecoded)).hasMatch())
            return refuse(QStringLiteral("a mail address with more than the address"));
        return true;
    }
    // Every other scheme is refused, its name in the reason.
    if (scheme != QLatin1String("file"))
        return refuse(QStringLiteral("scheme %1 is not opened").arg(scheme));
    if (const QByteArray native = qv::nativePathOf(url); !qv::isTextPath(native)) {
        // A name that is not UTF-8 (an imported file's): judged by its bytes, which Qt's text of it does not name.
        const std::unique_ptr<char, decltype(&::free)> real(::realpath(native.constData(), nullptr), &::free);
        // realpath resolves links, so stat and access judge the final target; a path that does not
        // resolve is refused as not a regular file.
        struct stat info {};
        if (!real || ::stat(real.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return refuse(QStringLiteral("not a regular file"));
        // A file this process may execute is refused even when it is regular.
        if (::access(real.get(), X_OK) == 0)
            return refuse(QStringLiteral("executable file"));
        // The resolved path is lower-cased first, so the suffix test ignores case as in the branch
        // below.
        if (QByteArray(real.get()).toLower().endsWith(".desktop"))
            return refuse(QStringLiteral("desktop entry"));
        return true;
    }
    // What the link points at decides: a link to a program is a program.
    const QFileInfo info(QFileInfo(url.toLocalFile()).canonicalFilePath());
    // canonicalFilePath is empty for a missing file, so a dangling link or missing path fails
    // here.
    if (!info.exists() || !info.isFile())
        return refuse(QStringLiteral("not a regular file"));
    if (info.isExecutable())
        return refuse(QStringLiteral("executable file"));
    if (info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        return refuse(QStringLiteral("desktop entry"));
    return true;
}

QUrl urlOf(const DocumentEntity &document, FileKind kind)
{
    switch (kind) {
    case FileKind::Stored:
        return DocumentFiles::fileURL(document);
    case FileKind::Original: {
        const QUrl original = DocumentFiles::originalFileURL(document);
        // A document without an original answers its stored file instead.
        return original.isValid() && !original.isEmpty() ? original : DocumentFiles::fileURL(document);
    }
    case FileKind::OriginalSource:
        return DocumentFiles::originalSourceFileURL(document);
    case FileKind::SourceURL: {
        const QString text = document.value(QStringLiteral("urlString")).toString().trimmed();
        // Surrounding spaces are trimmed; the strict parse makes a malformed text an invalid
        // address, and an empty text an empty one.
        return text.isEmpty() ? QUrl() : QUrl(text, QUrl::StrictMode);
    }
    case FileKind::Ignored: {
        // The path recorded under "duplicate" in the document's info.
        const QString path = DocumentInfo::infoObjectForKey(document, QStringLiteral("duplicate")).toString();
        return qv::fileUrlOfRecordedPath(path);
    }
    }
    // Reached only by a value outside the enum.
    return {};
}

QUrl urlToHandOut(const DocumentEntity &document, FileKind kind, QString *why)
{
    // Other kinds are passed on from urlOf without any copy.
    if (kind != FileKind::Stored && kind != FileKind::Original)
        return urlOf(document, kind);
    // For Original the original's place is tried, falling back to the stored file's place when it
    // is empty or its stored path is; Stored starts from an empty place and so always takes the
    // stored file's.
    StoredFile::Place place = kind == FileKind::Original ? DocumentFiles::originalPlace(document) : StoredFile::Place();
    if (place.isEmpty() || QVStorage::storedFilePath(place.basePath, place.key).isEmpty())
        place = DocumentFiles::filePlace(document);
    const StoredFile file = StoredFile::open(place);
    const QString copy = file.privateCopy();
    // Without a copy no address is answered; `why` tells a failed copy of an opened file from the
    // open's own error.
    if (copy.isEmpty()) {
        if (why)
            *why = file.isOpen() ? qv::localize(QStringLiteral("The stored file cannot be copied")) : file.error();
        return {};
    }
    return QUrl::fromLocalFile(copy);
}

} // namespace DocumentListCommands
