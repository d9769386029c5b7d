#pragma once
// How documents travel through copy and paste, drag and drop and the desktop's "send to" entries. A pasteboard
// is a QMimeData; the program's own formats are MIME formats named by their type strings (the format is the type
// string itself, as the document list's drags write it), each an XML property list. Files and web addresses travel as
// "text/uri-list".
//
// Writing (copy, or a drag out of the document list), main thread:
//   - "com.morvask.ordalo.pasteboard", ".2" and ".3": the documents in the program's three record formats
//     (".3" is the library's API envelope with the documents' objects, the one this program reads);
//   - "com.morvask.ordalo.pasteboard-internal": the documents' object URIs, for drops on the sidebar;
//   - "text/plain": one line per document (date, amount, and the original amount when its currency is not the
//     library's) and a total;
//   - for a drag, also each document's stored PDF under its export name, written at drag start into a new
//     private folder and offered as "text/uri-list" (this desktop has no promised files).
// Reading (paste, drop, "send to"), first match wins: documents of another library of this program (those of
// the same library are ignored), invoice records of the invoicing application (QVImportGrandTotal), bank
// transactions of the banking application (ImportMoneyMoney), files and web addresses. Everything read goes
// to the library's import service. Receiving files promised by another application is not possible on this
// desktop; a drop carries files as URIs.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtGlobal>

#include <functional>

class DocumentEntity;
class QMimeData;
class QVManagedObjectContext;
class QVOrdaloLibrary;

class QVPasteboardHelper {
public:
    // The program's types.
    static inline const QString kFormat1Type = QStringLiteral("com.morvask.ordalo.pasteboard");
    static inline const QString kFormat2Type = QStringLiteral("com.morvask.ordalo.pasteboard.2");
    static inline const QString kFormat3Type = QStringLiteral("com.morvask.ordalo.pasteboard.3");
    static inline const QString kInternalType = QStringLiteral("com.morvask.ordalo.pasteboard-internal");
    static inline const QString kURIListFormat = QStringLiteral("text/uri-list");
    static inline const QString kPlainTextFormat = QStringLiteral("text/plain");
    // What the desktop's file managers add to a cut ("1"): the documents left for the Trash when they were cut.
    static inline const QString kCutFormat = QStringLiteral("application/x-kde-cutselection");

    // The MIME format a type string travels as: the type string itself.
    static QString mimeFormatForType(const QString &type);

    // The formats the library window accepts for drops and paste: the program's documents and internal list,
    // the banking application's transactions, the invoicing application's records, and URI lists.
    static const QStringList &supportedTypes();
    // The formats that carry files: URI lists (what the PDF view accepts for a replacement file).
    static const QStringList &supportedFileTypes();
    static bool containsSupportedType(const QMimeData *mime);
    static bool containsSupportedFileType(const QMimeData *mime);

    // Copy: writes the documents (of the main context) in the program's formats and as text. Main thread. A
    // format that cannot be written is logged ("Pasteboard#1 Exception: …") and the others are still written.
    static void fillPasteboard(QMimeData &mime, const QList<DocumentEntity *> &documents);
    // Drag: fillPasteboard, then each document's stored PDF copied under its unique export name into `folder`
    // (a new private temporary folder when empty) and offered as files. The folder, or null when no file could
    // be offered. Main thread.
    static QString fillDragPasteboard(QMimeData &mime, const QList<DocumentEntity *> &documents,
                                      const QString &folder = {});

    // Marks what Cut wrote as a cut.
    static void markAsCut(QMimeData &mime);
    // Whether the pasteboard holds documents of this very library.
    static bool holdsDocumentsOf(const QMimeData &mime, QVOrdaloLibrary *library);

    // Paste, drop and "send to": imports what the pasteboard offers into the library. True when something was
    // handled. Documents of the same library import nothing: cut ones that are in the Trash come back from it
    // (and are selected), copied ones are said to be there already. Main thread.
    static bool handlePasteboard(const QMimeData &mime, QVOrdaloLibrary *library);
    // The files and web addresses only: the callback gets path strings and web URLs (QUrl). True when the
    // pasteboard held files (the callback is called, even with an empty list when only "/" or "file:///" was
    // there) or at least one http or https address; false, and no call, otherwise. Main thread.
    using ImportFiles = std::function<void(const QVariantList &items)>;
    static bool handlePasteboard(const QMimeData &mime, QVOrdaloLibrary *library, const ImportFiles &handleImportFiles);

    // A "text/uri-list" read: local files as paths ("/" and empty paths left out), http and https addresses.
    // `hasFiles` is set when any file entry was there, kept or not. Comments, other schemes and files of other
    // hosts are left out (logged).
    struct URIList {
        QStringList paths;
        QList<QUrl> webURLs;
        bool hasFiles = false;
    };
    static URIList readURIList(const QByteArray &data);

    // A drop of the internal format (a drag inside the library window): the documents it names that belong to
    // the context's store; addresses of another library or of objects that are gone are left out (logged).
    static QList<DocumentEntity *> internalDocuments(const QMimeData &mime, QVManagedObjectContext &context);

    // The records, one per document, of the three formats (exposed for the developer tool and tests).
    static QVariant format1(const QList<DocumentEntity *> &documents);
    static QVariant format2(const QList<DocumentEntity *> &documents);
    static QVariant format3(const QList<DocumentEntity *> &documents);
    static QString plainText(const QList<DocumentEntity *> &documents);

private:
    // Documents of the library itself pasted into it (`count` of them): see handlePasteboard.
    static void pasteOwnDocuments(const QMimeData &mime, QVOrdaloLibrary &library, qsizetype count);
};
