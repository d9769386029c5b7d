/*
 * Takes a checked copy of a store, either on its own thread (the constructor, answering through
 * `answered` and `wait`) or at once (`takeNow`). The source is opened as a file from elsewhere,
 * read ahead and written with VACUUM INTO to a uniquely named file beside the target. That copy
 * gets its taken-at note and must pass sqlite's integrity check. It is then synced, renamed onto
 * the target, and its folder synced. On the threaded path each statement is attached to a
 * StoreInterrupt, so `interrupt` or `stop` can end a long VACUUM or check.
 */
#include "platform/store/StoreSnapshot.h"

#include "kit/QVLocalize.h"

#include "platform/store/StoreInterrupt.h"
#include "platform/store/StoreReadAhead_p.h"
#include "platform/store/StoreUntrusted_p.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

namespace {
// Written to the disk before the name says it is a copy, and the name itself after it.
bool storeSnapshotSync(const QString &path, bool folder)
{
    // A folder can only be opened read-only, so it is opened as a directory; the file itself is
    // opened for writing.
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

QString storeSnapshotError(sqlite3 *db, const QString &what)
{
    // With no connection, only "what: " remains, with an empty message.
    return QStringLiteral("%1: %2").arg(what, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString());
}
} // namespace

StoreSnapshot::StoreSnapshot(const QString &source, const QString &target,
                             std::function<void(Answer, const QString &)> answered)
    : m_interrupt(std::make_unique<StoreInterrupt>())
{
    // The thread uses `this`, so the object must outlive it; the destructor's stop joins the
    // thread first.
    m_thread = std::thread([this, source, target, answered = std::move(answered)] {
        QString why;
        m_answer = run(source, target, &why, this);
        m_why = why;
        if (answered)
            answered(m_answer, why);
        m_answered = true;
    });
}

StoreSnapshot::~StoreSnapshot()
{
    stop();
}

void StoreSnapshot::interrupt()
{
    m_interrupt->stop();
}

void StoreSnapshot::stop()
{
    m_interrupt->stop();
    wait();
}

// Blocks until the run ends; after the first join, later calls just return the stored answer.
StoreSnapshot::Answer StoreSnapshot::wait()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_answer;
}

// With no running object, no statement is attached to an interrupt and the read-ahead is never
// told to stop.
bool StoreSnapshot::takeNow(const QString &source, const QString &target, QString *why)
{
    return run(source, target, why, nullptr) == Answer::Taken;
}

StoreSnapshot::Answer StoreSnapshot::run(const QString &source, const QString &target, QString *why,
                                         StoreSnapshot *running)
{
    // For example, "a.sqlite" becomes "a.sqlite." followed by 32 hex digits, in the target's own
    // folder, so the final rename stays in one folder.
    const QString temporary = target + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128);
    sqlite3 *db = nullptr;
    bool stopped = false;
    // Each step on a connection the stop can interrupt; false (with `why`) when it failed or was stopped.
    auto step = [&](const char *sql, const QByteArray &bound, const QString &what, QString *answer) {
        // A refused attach means a stop was already asked for, so the statement never runs.
        if (running && !running->m_interrupt->attach(db)) {
            stopped = true;
            return false;
        }
        sqlite3_stmt *stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        if (rc == SQLITE_OK && !bound.isNull())
            sqlite3_bind_text(stmt, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt);
        if (answer && rc == SQLITE_ROW)
            *answer = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        // A statement that answers counts as done on its first row; only that row's first column
        // is read.
        const bool done = rc == SQLITE_DONE || (answer && rc == SQLITE_ROW);
        if (!done)
            *why = storeSnapshotError(db, what);
        sqlite3_finalize(stmt);
        // A refused detach is taken as a stop that came during the statement, so even a finished
        // step then reports false.
        if (running && !running->m_interrupt->attach(nullptr))
            stopped = true;
        return done && !stopped;
    };
    bool ok = false;
    if (StoreUntrusted::open(QFile::encodeName(source), &db, SQLITE_OPEN_READONLY) != SQLITE_OK) {
        *why = storeSnapshotError(db, QStringLiteral("open"));
    } else {
        // Waits up to five seconds on a locked file before a statement fails as busy.
        sqlite3_busy_timeout(db, 5000);
        storereadahead::readWhole(db, [running] { return running && running->m_interrupt->stopped(); });
        // The path is bound, not spliced into the SQL, so any characters in it are safe to pass.
        ok = step("VACUUM INTO ?", QFile::encodeName(temporary), QStringLiteral("snapshot"), nullptr);
    }
    sqlite3_close(db);
    db = nullptr;
    if (ok) {
        // Reset so that the second phase has to prove the copy good on its own.
        ok = false;
        if (StoreUntrusted::open(QFile::encodeName(temporary), &db, SQLITE_OPEN_READWRITE) != SQLITE_OK) {
            *why = storeSnapshotError(db, QStringLiteral("open snapshot"));
        } else {
            // The copy notes when it was taken: copies are told apart by it, never by the file's time, which a
            // package from elsewhere sets at will. A file without the store's metadata keeps no note.
            sqlite3_exec(
                db,
                QStringLiteral("INSERT OR REPLACE INTO \"Z_METADATA\" (\"key\", \"value\") VALUES ('%1', '%2')")
                    .arg(kTakenAtKey)
                    .arg(QDateTime::currentMSecsSinceEpoch())
                    .toUtf8()
                    .constData(),
                nullptr, nullptr, nullptr);
            QString answer;
            // If the check itself cannot run, `why` already holds sqlite's message and `ok` stays
            // false.
            if (step("PRAGMA integrity_check", QByteArray(), QStringLiteral("integrity check"), &answer)) {
                ok = answer == QLatin1String("ok");
                if (!ok)
                    *why = qv::localize(QStringLiteral("integrity check: %1")).arg(answer);
            }
        }
        sqlite3_close(db);
    }
    // Synced before the rename, so the target name never points at data that has not reached the
    // disk.
    if (ok && !storeSnapshotSync(temporary, false)) {
        *why = qv::localize(QStringLiteral("cannot write the snapshot %1 to the disk")).arg(temporary);
        ok = false;
    }
    if (ok && !QFile::rename(temporary, target)) {
        *why = qv::localize(QStringLiteral("cannot move the snapshot to %1")).arg(target);
        ok = false;
    }
    // Any failure removes the temporary file; a stop replaces whatever reason was recorded with
    // "stopped".
    if (!ok) {
        QFile::remove(temporary);
        if (stopped)
            *why = qv::localize(QStringLiteral("stopped"));
        return stopped ? Answer::Stopped : Answer::Failed;
    }
    // The rename is what makes it the copy: it reaches the disk before the copy is reported.
    storeSnapshotSync(QFileInfo(target).absolutePath(), true);
    return Answer::Taken;
}
