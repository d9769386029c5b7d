#pragma once
// Whose a stored file brought back as a document is, once its analysis has read it (BroughtBackFiles): the document
// the store kept without its file, when its text is that one's alone, takes it back; a file with the bytes of a file
// a kept document has, or the text of a kept document that has its file, or what another file brought back took
// already, is kept aside; any other stays a document, and the info file of a lost document of its text goes, as that
// document is back. Runs on the item's private context.

#include "model/BroughtBackFiles.h"

#include <QString>
#include <QStringList>

class DocumentEntity;
class QVManagedObjectContext;

namespace BroughtBackPlacement {

struct Decision {
    BroughtBackFiles::Place place = BroughtBackFiles::Place::NewDocument;
    DocumentEntity *owner = nullptr; // ItsDocument
    QString why;                     // for the log
};

// By the bytes' digest alone, before the text is read: Aside when a kept document's stored file has them.
Decision byDigest(QVManagedObjectContext &context, const DocumentEntity &broughtBack, const QString &md5);
// By the texts read from it (the text and the recognition's text; empty ones are left out) and the digest. A
// decision for NewDocument removes the info file of a lost document of the text.
Decision byText(QVManagedObjectContext &context, const DocumentEntity &broughtBack, const QStringList &texts,
                const QString &md5, BroughtBackFiles &files);

} // namespace BroughtBackPlacement
