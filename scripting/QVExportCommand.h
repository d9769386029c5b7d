#pragma once
// The scripting export: the documents (or senders, categories, tags, …) of a library's main context as JSON,
// extended JSON or an XML property list inside the API envelope, optionally also written to a file. Arguments
// come by key, the direct parameter under the empty key; entity names and the date attribute are checked against
// the library's model and reach the fetch only as key paths and bound values. Main thread (main context).

#include "kit/QVError.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QVManagedObjectContext;
class QVOrdaloLibrary;
struct QVFetchRequest;

class QVExportCommand {
public:
    enum class Format { Json, EJson, Plist };

    // The arguments as read, before the model is asked.
    struct Options {
        QString entity = QStringLiteral("DocumentEntity");
        bool paid = false;
        bool confirmed = false;
        bool mark = false;
        QString dateType = QStringLiteral("date");
        QDateTime from;
        QDateTime to;
        Format format = Format::Plist;
        QString file; // absolute path; empty: no file
    };

    // What a command answers: the exported text, or an error description.
    struct Result {
        bool ok = false;
        QString text;
    };

    // Takes the export's bytes as they are made; false when they could not be written, which ends the export.
    using Sink = std::function<bool(const QByteArray &bytes)>;

    explicit QVExportCommand(QVariantMap arguments) : m_arguments(std::move(arguments)) {}
    const QVariantMap &arguments() const { return m_arguments; }

    // Runs on the first open library; an error when none is open.
    Result performDefaultImplementation() const;
    // Logs the command and runs it on the library's main context; an error without a library.
    Result performOnLibrary(QVOrdaloLibrary *library) const;
    // The same with the export handed to `sink` as it is made instead of answered as one text (the answer's text is
    // then empty on success).
    Result performOnLibrary(QVOrdaloLibrary *library, const Sink &sink) const;
    Result performWithContext(QVManagedObjectContext &context, const Sink *sink = nullptr) const;
    // Off the main thread: logs the command and runs it in a private child of the library's main context, made and
    // dropped on the calling thread, so that a large export never holds the window up.
    Result performInChildOf(QVManagedObjectContext &mainContext) const;
    // The encoded export; nothing with `error` set on failure (nothing is written then).
    std::optional<QByteArray> exportData(QVManagedObjectContext &context, QVError *error) const;
    // The encoded export handed to `sink` piece by piece: objects read in batches with what their export reads, and
    // JSON written one item at a time, so that memory does not grow with the library (the other formats are
    // encoded whole). With "file" the file is written first, then handed on. False with `error` on failure (`sink`
    // may have had a part of it then; nothing is left at "file").
    bool writeExport(QVManagedObjectContext &context, const Sink &sink, QVError *error) const;
    // How many objects one batch reads.
    static constexpr qsizetype kBatchSize = 500;

    // Reads the argument table: the direct parameter (entity name), "paid", "confirmed", "mark", "dateType",
    // "from", "to" (a date, or a text "yyyy-MM-dd" for the day's start, or an ISO 8601 date and time),
    // "format" and "file" (an absolute path or a file URL). Nothing, with `error`, for an argument it cannot read.
    static std::optional<Options> readArguments(const QVariantMap &arguments, QVError *error);
    // The fetch of the options for the context's model; nothing with `error` for an entity the model does not
    // know, or a "dateType" that is no date attribute of documents.
    static std::optional<QVFetchRequest> fetchRequest(const Options &options, const QVManagedObjectContext &context,
                                                      QVError *error);
    // The envelope's "type": "categories", "providers", "tags" or "ordalo".
    static QString envelopeType(const QString &entity);

private:
    QVariantMap m_arguments;
};
