#pragma once
// How a document reaches its files (the stored PDF, the file as received, the outside file it came from),
// the names under which it is exported or handed out as a file, made unique per batch, and the reset that
// clears what an analysis fills in.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "model/StoredFile.h"

class DocumentEntity;

class DocumentFiles {
public:
    // The stored document file's path; null when there is none or it is missing on disk. Only for a look and for
    // showing where it is: reads go through the places below and StoredFile, outside programs get a private copy.
    static QString filePath(const DocumentEntity &document);
    static QUrl fileURL(const DocumentEntity &document);
    static QUrl originalFileURL(const DocumentEntity &document);
    // The outside file the document file was imported from (any one of its references); its bytes through
    // qv::nativePathOf for a name that is not UTF-8.
    static QUrl originalSourceFileURL(const DocumentEntity &document);
    // filePath() when the stored file is a PDF; null otherwise.
    static QString pdfFilePath(const DocumentEntity &document);
    // Where the stored document file is kept (empty without one), the same only when it is a PDF, and where the file
    // as received is kept: for StoredFile::open, on any thread.
    static StoredFile::Place filePlace(const DocumentEntity &document);
    static StoredFile::Place pdfPlace(const DocumentEntity &document);
    static StoredFile::Place originalPlace(const DocumentEntity &document);
    // The stored document file (or file as received) opened for reading.
    static StoredFile openFile(const DocumentEntity &document) { return StoredFile::open(filePlace(document)); }

    // The export name without extension from the library's "exportPattern" template.
    static QString promisedFileNameTorso(const DocumentEntity &document);
    // The name the last uniquePromisedFileNames call gave the document, else the torso with ".pdf".
    // Main thread only.
    static QString promisedFileName(const DocumentEntity &document);
    // One name per document, in order, unique within the list ("Amazon.pdf", "Amazon 2.pdf"…); with
    // `withoutFolder` only the last path component of each. Replaces the table promisedFileName reads.
    // Main thread only.
    static QStringList uniquePromisedFileNames(const QList<DocumentEntity *> &documents, bool withoutFolder);
    // The same names made a few documents at a time, so that a long list lets the window's events through: add
    // each document in order, then finish, which replaces the table. Main thread only.
    class UniqueNames {
    public:
        explicit UniqueNames(bool withoutFolder) : m_withoutFolder(withoutFolder) {}
        void add(DocumentEntity *document);
        QStringList finish();

    private:
        bool m_withoutFolder;
        QStringList m_names;
        QHash<QString, QString> m_byUid;
        // Names compare case-folded, so an export to a case-insensitive volume never overwrites one file with
        // another; each torso remembers its next number, so many equal names stay linear.
        QSet<QString> m_taken;
        QHash<QString, int> m_nextNumber;
    };

    // Clears the values of an analysis before the document is analysed again: amounts, tax lines, OCR mark,
    // date, currency (back to the library currency), banks, info and text.
    static void resetForRescan(DocumentEntity &document);

    static inline const QString kPDFType = QStringLiteral("com.adobe.pdf");
};
