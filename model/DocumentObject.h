#pragma once
// The document object: the dictionary form in which one document leaves the library and comes back (the
// JSON export and import, the program's pasteboard formats, the scripting export, the duplicate command),
// its plist and JSON forms, the reader that fills a new document from one, and the API envelope.

#include "model/BaseEntity.h"

#include <QString>
#include <QVariantMap>

class DocumentEntity;
class QVManagedObjectContext;

class DocumentObject {
public:
    // The 22 keys of the object; every value but "id" goes through `convert`, nested ones included.
    static QVariantMap toObjectWithTransformer(const DocumentEntity &document,
                                               const BaseEntity::ValueConverter &convert);
    // Decimals and URLs as texts, missing values left out.
    static QVariantMap toPlistObject(const DocumentEntity &document);
    // Missing values left out, dates and decimals kept (the JSON writer turns them into texts), URLs as texts.
    static QVariantMap toJSONObject(const DocumentEntity &document);

    // Fills `document`, freshly inserted, from an object in plist or JSON form. Senders, categories and tags
    // are found or created by title. Asset files are read only from regular files below `assetFolder` (the
    // folder of the JSON file, or the library's own file store for a duplicate) or inside another library's
    // "Documents" folder; with an empty folder no asset is read. Their md5 and size are those of the bytes stored. "id"
    // is left to the caller (adoptableUid).
    static void fromJSONObject(DocumentEntity &document, const QVariantMap &object,
                               const QString &assetFolder = QString());

    // A new document in `context` read from the object, with the object's "id" as uid when adoptableUid allows
    // it; null, and nothing inserted, when a document of that uid is there already, or when the object's gross or tax
    // cannot be read (`refused` then says why, see unreadableAmount).
    static DocumentEntity *insertFromJSONObject(QVManagedObjectContext &context, const QVariantMap &object,
                                                const QString &assetFolder, QString *refused = nullptr);

    // Why the object's amounts cannot be taken, for the user: the document's gross (its own or converted) or tax, or a
    // tax line's rate or amount given but no number ("NaN", "inf", 1e308, beyond the decimal's range). The store would
    // keep no value in its place, and the document would drop out of the sums without a word. Empty when every
    // amount is a number or missing.
    static QString unreadableAmount(const QVariantMap &object);

    // The object's "id" when it is a short uid (32 lower-case hexadecimal digits); null otherwise, so that the
    // caller keeps the new document's own uid.
    static QString adoptableUid(const QVariant &id);
    static bool isShortUid(const QString &text);

    // {"creator", "creatorVersion", "apiVersion": "1.0", "type": "ordalo", "id": the store's URL string}.
    static QVariantMap apiEnvelope(const QVManagedObjectContext &context);

    // The object without the values that name the library it came from (the assets' "url" and "path"), for
    // comparing objects of two libraries.
    static QVariantMap withoutStoreFields(const QVariantMap &object);
};
