#pragma once
// The document info: a document's dictionary of recognition details ("info" the recognition result,
// "duplicate" a duplicate note, "forceOCR"), kept as a keyed archive in <package>/Infos/<uid>.plist and
// cached in memory per library and uid. Also the values read from it: the default IBAN and the classifier
// token string stored in the document's metaData. Runs on the queue of the document's context.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class DocumentEntity;
class PackageFolder;

class DocumentInfo {
public:
    // The info, or nothing: from the cache, else from the record's keyValueData (an older library's, or one
    // setInfoObjectInStore kept there), else from the info file.
    static std::optional<QVariantMap> infoObject(const DocumentEntity &document);
    // Runs the write of an info file, which waits for the disk's sync: as it is, or by a caller that waits
    // otherwise (an import item has it run on another thread and waits for it before its record is saved). The
    // write holds what it writes and may be kept and run later, on any thread.
    using DiskWait = std::function<void(const std::function<void()> &write)>;
    // Writes the info (drops keyValueData, caches, writes the file atomically, through `diskWait` when given);
    // nothing deletes the cached entry and the file. Either way the document's metaData becomes its classifier
    // token string.
    static void setInfoObject(DocumentEntity &document, const std::optional<QVariantMap> &info,
                              const DiskWait &diskWait = {});
    // Keeps the info in the document's record (keyValueData, read before the file) instead of its file, so that it
    // is saved with the other changes of the same save: for an edit whose info must change with a record in one
    // step, which no kill may split (a page removed moves the found values with the pages). The next
    // setInfoObject moves it back to the file. The metaData becomes the classifier token string.
    static void setInfoObjectInStore(DocumentEntity &document, const QVariantMap &info);
    // Forgets the cached info of the document, which is read again from its record or file (after an undo put the
    // record's keyValueData back).
    static void forgetCachedInfo(const DocumentEntity &document);
    // One value, the null object read as nil.
    static QVariant infoObjectForKey(const DocumentEntity &document, const QString &key);
    // Sets or (for nil) removes one key and writes the whole info.
    static void setInfoObjectForKey(DocumentEntity &document, const QVariant &value, const QString &key,
                                    const DiskWait &diskWait = {});

    // The first IBAN of the recognition result, else the IBAN of one of the document's banks; null when none.
    static QString ibanDefault(const DocumentEntity &document);
    // The classifier token string of the document's recognition result, OCR flag and text.
    static QString tokenString(const DocumentEntity &document);

    // <package>/Infos/<uid>.plist; null when the document has no uid or package, or its uid is no plain name.
    static QString infoFilePath(const DocumentEntity &document);

    // An info file is noted in flight (in the package's in-flight folder, QVStorage) before it is written while
    // something may still drop its document without removing it, until then: a kill before leaves the note, and the
    // library's next open removes the info file when no document has its uid. The info file of a saved document no
    // import holds is written without a note: it is its document's whatever a kill cuts (a write replaces it whole),
    // and a note left until the next open made a repair take the document for a killed import's debris, counted lost
    // nowhere. The uids noted in the package.
    static QStringList uidsInFlight(const QString &packagePath);
    static void noteInFlight(const QString &packagePath, const QString &uid);
    // Drops the note of the uid's info file: its document's record is saved (or the file is gone).
    static void settle(const QString &packagePath, const QString &uid);
    // Removes the info file of the uid in the package (a link at its name itself, never what it points at).
    static void removeInfoFile(const QString &packagePath, const QString &uid);
    // Removes what writes cut off by a kill left in the package's "Infos" ("<uid>.plist.XXXXXX", the temporary name
    // a write renames once complete). Only while no write can run: as the library opens.
    static void removeUnfinishedWrites(const QString &packagePath);
    // The info file of the uid in the package; null for a uid that is no plain name.
    static QString infoFilePath(const QString &packagePath, const QString &uid);
    // The info read from the uid's file in the package's "Infos" folder, open (a regular file only, never a link),
    // or nothing (no file, not an info); the cache is not asked.
    static std::optional<QVariantMap> infoObjectOfFile(const PackageFolder &infos, const QString &uid);
    // The text the recognition read ("text" of the "info"); null when none.
    static QString recognisedText(const std::optional<QVariantMap> &info);

    // The largest info file read: its text is the page text, a few megabytes at most; a larger file reads as no info
    // and is logged. Settable for tests, which show the refusal with a small file.
    static constexpr qint64 kMaxInfoBytes = 8 * 1024 * 1024;
    static qint64 maxInfoBytes();
    static void setMaxInfoBytes(qint64 bytes);

    // Drops the cached infos of one library (its store URL string), as when the library closes; all when null.
    static void clearCache(const QString &libraryStoreURL = QString());

    static inline const QString kInfosFolder = QStringLiteral("Infos");
};
