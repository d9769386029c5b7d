/*
 * Decides where a PDF brought back into the store goes: a new document, back to a kept document
 * that lost its file, or aside. byDigest looks for another document's stored file with the same
 * MD5. byText then matches the file's texts against info files and kept documents, and records
 * claims through BroughtBackFiles so that files brought back for the same text or digest do not
 * all take the same place. Once a new document is chosen and claimed, an info file left by a lost
 * document of that text is removed.
 */
#include "import/BroughtBackPlacement.h"

#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"

#include "kit/Log.h"

#include <QFile>
#include <QSet>

namespace BroughtBackPlacement {

namespace {
using Place = BroughtBackFiles::Place;

FileStorageEntity *storedPDF(const DocumentEntity &document)
{
    FileEntity *file = document.documentFile();
    return file ? file->storage() : nullptr;
}

// Whether the document's stored PDF is there: named by its records and on disk.
bool hasItsFile(const DocumentEntity &document)
{
    const FileStorageEntity *storage = storedPDF(document);
    return storage && !storage->path().isEmpty();
}

// The kept documents (not the one brought back, none still at work) of one of the texts: by their info file, and
// among those without their file also by their text.
QList<DocumentEntity *> documentsOfText(QVManagedObjectContext &context, const DocumentEntity &broughtBack,
                                        const QStringList &texts, BroughtBackFiles &files)
{
    // A set, as several texts can lead to the same uid.
    QSet<QString> uids;
    for (const QString &text : texts)
        for (const QString &uid : files.uidsWithText(text))
            uids.insert(uid);
    QList<DocumentEntity *> found;
    const auto add = [&](DocumentEntity *document) {
        // A document can be reached both by uid and by text, hence the contains check. The
        // brought-back document and busy ones are left out.
        if (document && document != &broughtBack && !document->isBusy() && !found.contains(document))
            found.append(document);
    };
    if (!uids.isEmpty()) {
        QVariantList list;
        for (const QString &uid : std::as_const(uids))
            list.append(uid);
        if (const auto held = qv::fetchWithMOC<DocumentEntity>(
                context, QVPredicate::parse(QStringLiteral("uid IN %@"), {QVariant(list)})))
            for (DocumentEntity *document : *held)
                add(document);
    }
    // Kept without a file record, or with one whose storage record was lost: few, their own texts read.
    QList<DocumentEntity *> withoutFile;
    if (const auto bare =
            qv::fetchWithMOC<DocumentEntity>(context, QVPredicate::parse(QStringLiteral("documentFile == nil"))))
        withoutFile = *bare;
    if (const auto lost = qv::fetchWithMOC<FileEntity>(context, QVPredicate::parse(QStringLiteral("storage == nil"))))
        for (FileEntity *file : *lost)
            if (file->document())
                withoutFile.append(file->document());
    for (DocumentEntity *document : std::as_const(withoutFile)) {
        const QString content = document->value(QStringLiteral("content")).toString();
        const QString recognised = DocumentInfo::infoObjectForKey(*document, QStringLiteral("info"))
                                       .toMap()
                                       .value(QStringLiteral("text"))
                                       .toString();
        for (const QString &text : texts)
            if (text == content || text == recognised)
                add(document);
    }
    return found;
}
} // namespace

Decision byDigest(QVManagedObjectContext &context, const DocumentEntity &broughtBack, const QString &md5)
{
    if (md5.isEmpty())
        return {};
    const FileStorageEntity *own = storedPDF(broughtBack);
    const auto same =
        qv::fetchWithMOC<FileStorageEntity>(context, QVPredicate::parse(QStringLiteral("md5 == %@"), {md5}));
    for (FileStorageEntity *storage : same.value_or(QList<FileStorageEntity *>())) {
        const FileEntity *file = storage->file();
        // A file without a document counts for its original. The brought-back document's own
        // storage and storages without a path never match.
        const DocumentEntity *owner = file ? (file->document() ? file->document() : file->original()) : nullptr;
        if (storage != own && owner && owner != &broughtBack && !storage->path().isEmpty())
            return {Place::Aside, nullptr, QStringLiteral("the bytes of %1's file").arg(owner->uid())};
    }
    return {};
}

Decision byText(QVManagedObjectContext &context, const DocumentEntity &broughtBack, const QStringList &texts,
                const QString &md5, BroughtBackFiles &files)
{
    // A byte copy wins over any text match; byText goes on only when byDigest returned the default
    // decision.
    if (const Decision copy = byDigest(context, broughtBack, md5); copy.place != Place::NewDocument)
        return copy;
    QStringList keys;
    for (const QString &text : texts)
        if (!text.isEmpty() && !keys.contains(text))
            keys.append(text);
    QStringList claims;
    if (!md5.isEmpty())
        claims.append(QStringLiteral("md5:") + md5);
    // Without any text, only the md5 claim decides: a new document when the claim succeeds,
    // otherwise aside.
    if (keys.isEmpty())
        return files.claim(claims)
                   ? Decision{}
                   : Decision{Place::Aside, nullptr, QStringLiteral("the bytes of a file brought back before")};
    const QList<DocumentEntity *> kept = documentsOfText(context, broughtBack, keys, files);
    QList<DocumentEntity *> withoutFile;
    bool withFile = false;
    for (DocumentEntity *document : kept) {
        if (hasItsFile(*document))
            withFile = true;
        else
            withoutFile.append(document);
    }
    for (const QString &text : std::as_const(keys))
        claims.append(QStringLiteral("text:") + text);
    // Checked before withFile, so texts matching document A (file present) and document B (no
    // file) still give B back its file.
    if (withoutFile.size() == 1) {
        // Its own file again, unless another file brought back of its text took it first.
        claims.append(QStringLiteral("owner:") + withoutFile.first()->uid());
        if (files.claim(claims))
            return {Place::ItsDocument, withoutFile.first(),
                    QStringLiteral("its document %1").arg(withoutFile.first()->uid())};
        return {Place::Aside, nullptr, QStringLiteral("the text of a file brought back before")};
    }
    // Any other match that still has its file sends this one aside.
    if (withFile)
        return {Place::Aside, nullptr, QStringLiteral("the text of a document that has its file")};
    if (!withoutFile.isEmpty())
        return {}; // the text of several documents without their file: which one it was is not known
    if (!files.claim(claims))
        return {Place::Aside, nullptr, QStringLiteral("the text of a file brought back before")};
    // A document the store lost is back: the info file it left is no longer a sign of the loss.
    QSet<QString> lost;
    // Uids of info files with these texts whose document is gone from the store. Only the first
    // one that is also claimed as lost has its info file removed.
    for (const QString &text : std::as_const(keys))
        for (const QString &uid : files.uidsWithText(text))
            lost.insert(uid);
    for (const QString &uid : std::as_const(lost)) {
        if (qv::count(context, DocumentEntity::entityName(), QVPredicate::parse(QStringLiteral("uid == %@"), {uid})) ==
                0 &&
            files.claim({QStringLiteral("lost:") + uid})) {
            QVLogInfo(QStringLiteral("Info file of a lost document removed, its file is back: %1").arg(uid));
            QFile::remove(DocumentInfo::infoFilePath(files.packagePath(), uid));
            break;
        }
    }
    return {};
}

} // namespace BroughtBackPlacement
