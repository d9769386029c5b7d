#pragma once
// The steps the import operation and the older per-file processing (QVProcessFile) both take: a PDF's recognition
// result, a mail message read for the import, and bytes written into the library's file store. Each is a function
// of its inputs alone, safe on the import's threads.

#include "model/QVStorage.h"

#include "recognition/RecognitionResult.h"

#include "kit/QVDecimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class FileStorageEntity;

class ImportSteps {
public:
    // The receipt parser's result for PDF bytes; nullopt with `failure` set to "Could not open document", "Text
    // extraction process failed" or "Text extraction found no content". `limits` gets why pages were read only in
    // part or not at all (PdfDocument::Limits), in the user's language.
    static std::optional<RecognitionResult> recognitionResult(const QByteArray &pdf, const QString &defaultCurrency,
                                                              const QList<QVDecimal> &taxRates, QString *failure,
                                                              QStringList *limits = nullptr);

    // A mail message read for the import: its link ("message://<id>"), its day, its subject, and its first PDF
    // attachment, or else its body as a page to render.
    struct MailContent {
        QString link;
        QDateTime date;
        QString subject;
        bool hasPDF = false;
        QString attachmentName;
        QByteArray pdf;
        QString html;
        QString limitReached; // why only part of the message was read (MailMessage::limitReached)
    };
    // Reads a mail message (`uti` a mail or an .emlx file). Null on success, else the message the user sees.
    static QString readMail(const QByteArray &bytes, const QString &uti, MailContent &content);

    // Writes the bytes atomically under the storage record's uid in the file store of `basePath`, and takes size
    // and digest from the written file. Null on success, else the message.
    static QString writeStored(FileStorageEntity &storage, const QString &basePath, const QByteArray &bytes);
    // The same write without the record, under a key of the file store of `basePath`, noted in flight until its
    // record is saved (QVStorage::writeFile): safe on any thread.
    using StoredFile = QVStorage::Written;
    static StoredFile writeStoredFile(const QString &basePath, const QString &key, const QByteArray &bytes);
};
