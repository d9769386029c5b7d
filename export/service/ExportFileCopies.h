#pragma once
// The files an export writes per document (the stored PDF or image, the formatted PDF, the original), written
// on a pool thread from plain values the main thread read from the documents: a copy that waits for a busy disk
// never holds the window. The jobs are done one at a time in the order they were handed over, so names taken by
// an earlier file are seen by a later one as before. Each file appears whole or not at all; a stop lets the
// file being written end and skips the rest, so that what the run made can then be removed. Thread-safe.

#include "export/service/ExportPdfFiles.h"

#include "model/StoredFile.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QWaitCondition>

#include <array>
#include <memory>
#include <optional>
#include <utility>

class ExportFileCopies : public std::enable_shared_from_this<ExportFileCopies> {
public:
    struct Job {
        enum class Kind {
            Copy,      // the stored file copied; a missing one is a failure
            Formatted, // the stored PDF laid out on the paper with its stamps
            Original,  // copied under the first unused name; a document without one has nothing to copy
        };
        Kind kind = Kind::Copy;
        QString folder;          // the folder in the export's root it goes into, made before its first file
        QString name;            // below the folder; names from the documents never leave it
        StoredFile::Place from;  // where the stored file is kept; empty when the document has none
        QString what;            // how a failure names it
        qsizetype document = -1; // the run's place of the document it is of
        std::array<QString, 4> stamps;
    };
    // What could not be written: the part named and why, in the order of the jobs.
    using Failures = QList<std::pair<QString, QString>>;

    // Hands the jobs over; a pool thread takes them up unless one is on it already. Nothing after a stop.
    void add(QList<Job> jobs);
    // How many jobs are through (done, failed or skipped).
    qsizetype done() const;
    // How many documents a file of which could not be written (by their jobs' `document`).
    qsizetype failedDocuments() const;
    // Waits until every job handed over is through (or the stop's file is); the failures.
    Failures finish();
    // The rest skipped; the file being written ends. Returns at once.
    void stop();
    // After a stop: waits for the file being written.
    void waitUntilIdle();

    // `root` is the export's folder; `paper` the formatted PDF's paper. Made by std::make_shared only.
    ExportFileCopies(QString root, QSizeF paper) : m_root(std::move(root)), m_paper(paper) {}

private:
    void work();
    // Writes one job's file; the failure when it could not be written.
    std::optional<std::pair<QString, QString>> write(const Job &job, const QString &folder);
    // The job's folder in the root, made the first time; null when it cannot be (said once, its files skipped).
    QString folder(const QString &name, Failures &failures);

    const QString m_root;
    const QSizeF m_paper;
    mutable QMutex m_mutex;
    QWaitCondition m_idle;
    QList<Job> m_jobs; // handed over, not yet taken
    qsizetype m_done = 0;
    bool m_working = false; // a pool thread is on the jobs
    bool m_stopped = false;
    Failures m_failures;
    QSet<qsizetype> m_failedDocuments;
    QHash<QString, QString> m_folders; // pool thread's: folder name → made path, null when it cannot be made
};
