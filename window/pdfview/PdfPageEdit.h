#pragma once
// One page edit of a document's stored PDF: rotate a page left or right, remove a page (never the last one),
// or append a PDF's pages or an image as a page. qpdf does the edit off the main thread and the new PDF is
// written, complete and atomically, as a new file of the library's file store beside the old one; only then,
// back on the main thread, does the document's file get a new storage record (with the new file's size and
// MD5). A failed edit or write changes nothing: the old record and file stay, and `finished` gives the reason.
// The old file is kept while the edit can be undone, so undoing it finds the file again; one Undo takes back the whole
// edit. Once no edit can be undone any more (at the latest when the library closes) the file no record holds goes.
// Removing a page also drops the found elements of that page and moves those of later pages up one, kept in the
// document's record with the new file's, so no value is drawn on the wrong page, also after a kill.

#include "platform/store/QVManagedObjectID.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class DocumentEntity;
class QVManagedObjectContext;

class PdfPageEdit : public QObject {
    Q_OBJECT
public:
    enum class Kind { RotateLeft, RotateRight, RemovePage, Append };
    struct Request {
        Kind kind = Kind::RotateLeft;
        int page = 0;
        QString appendPath; // Append: a PDF or an image
    };

    // Starts the edit; null with `error` set when it cannot start (no stored PDF, the last page, a bad page).
    // The edit deletes itself once `finished` is sent.
    static PdfPageEdit *start(DocumentEntity &document, const Request &request, QString *error = nullptr);

    // The request applied to the PDF's bytes (qpdf; an appended file read from disk, a regular file only): the
    // edited PDF, or nothing with the reason. Any thread.
    static std::optional<QByteArray> editedPdf(const QByteArray &pdf, const Request &request, QString *error);

    // Answers the key (file name) of the new stored file; tests put something in its way.
    static void setKeyMaker(std::function<QString()> maker);

    // The found elements of a recognition result without those of `page`, later pages one less.
    static QVariantMap removingPage(const QVariantMap &recognition, int page);

    // The document's info set to `info` in its record, as a step of the context's undo, which puts the earlier one
    // back.
    static void setInfoUndoably(QVManagedObjectContext &context, const QVManagedObjectID &documentID,
                                const QVariantMap &info);
    static QString actionName(Kind kind);

signals:
    void finished(bool ok, const QString &error);

private:
    PdfPageEdit() = default;
    static void forgetCachedInfoUndoably(QVManagedObjectContext &context, const QVManagedObjectID &documentID);
    void apply(bool ok, const QString &error, qint64 size, const QString &md5);

    QString m_base;
    // Guarded: the library (and its context) may close while the edit runs.
    QPointer<QVManagedObjectContext> m_context;
    QVManagedObjectID m_documentID;
    Request m_request;
    QString m_key;
    QString m_path;
};
