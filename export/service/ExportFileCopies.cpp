/*
 * Runs the copy jobs on one pool thread at a time. add appends jobs under the mutex and starts a
 * task only while none is working. work takes jobs from the front, releases the mutex while it
 * makes the folder and writes the file, and clears m_working and wakes finish once the queue is
 * empty or stopped. The task holds a shared_ptr, so the object lives until work returns. Folder
 * results are cached per name, so a folder that failed is reported once and its later jobs are
 * skipped without a failure.
 */
#include "export/service/ExportFileCopies.h"

#include "export/service/QVExport.h"

#include "platform/queue/QueueThreadPool.h"

#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QFileInfo>

void ExportFileCopies::add(QList<Job> jobs)
{
    if (jobs.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    if (m_stopped)
        return;
    m_jobs += std::move(jobs);
    // A running work loop sees jobs appended under this lock before it clears m_working, so no
    // second task starts.
    if (m_working)
        return;
    m_working = true;
    locker.unlock();
    QueueThreadPool::start(QStringLiteral("export"), [self = shared_from_this()] { self->work(); });
}

qsizetype ExportFileCopies::done() const
{
    QMutexLocker locker(&m_mutex);
    return m_done;
}

ExportFileCopies::Failures ExportFileCopies::finish()
{
    QMutexLocker locker(&m_mutex);
    // Loops because a wait can wake spuriously; it returns at once when no task was ever started.
    while (m_working)
        m_idle.wait(&m_mutex);
    return m_failures;
}

qsizetype ExportFileCopies::failedDocuments() const
{
    QMutexLocker locker(&m_mutex);
    return m_failedDocuments.size();
}

void ExportFileCopies::stop()
{
    QMutexLocker locker(&m_mutex);
    m_stopped = true;
    // Dropped jobs count as through: with 10 handed over, 3 done, one being written and 6 queued,
    // stop makes done 9, and the running file brings it to 10.
    m_done += m_jobs.size();
    m_jobs.clear();
}

void ExportFileCopies::waitUntilIdle()
{
    // The same wait as finish, with the failures dropped.
    finish();
}

void ExportFileCopies::work()
{
    QMutexLocker locker(&m_mutex);
    while (!m_stopped && !m_jobs.isEmpty()) {
        const Job job = m_jobs.takeFirst();
        // The disk work runs unlocked so that add, done and stop do not wait for it; m_folders is
        // used only by the single working task.
        locker.unlock();
        Failures failures;
        const QString folder = this->folder(job.folder, failures);
        if (!folder.isEmpty())
            if (auto failure = write(job, folder))
                failures.append(*failure);
        locker.relock();
        // A job with document -1 can fail without counting in failedDocuments.
        if (!failures.isEmpty() && job.document >= 0)
            m_failedDocuments.insert(job.document);
        m_failures += failures;
        ++m_done;
    }
    m_working = false;
    m_idle.wakeAll();
}

QString ExportFileCopies::folder(const QString &name, Failures &failures)
{
    const auto known = m_folders.constFind(name);
    if (known != m_folders.cend())
        return *known;
    QString path = QVExport::pathBelow(m_root, name);
    if (path.isEmpty())
        failures.append({name, qv::localize(QStringLiteral("A link stands in its place"))});
    else if (qv::qvMakeDirs(path).isNull())
        failures.append({name, qv::localize(QStringLiteral("The folder cannot be made"))});
    // A path is dropped when the folder could not be made, so the cache hands every later job of
    // this folder an empty path.
    if (!failures.isEmpty())
        path.clear();
    m_folders.insert(name, path);
    return path;
}

std::optional<std::pair<QString, QString>> ExportFileCopies::write(const Job &job, const QString &folder)
{
    // Opened once through the package's folder and read from there: never what a link at its name points to. The
    // formatted PDF's composer opens it so itself.
    StoredFile stored = job.kind == Job::Kind::Formatted ? StoredFile() : StoredFile::open(job.from);
    // A document whose original is gone has none to export, and that is no failure.
    if (job.kind == Job::Kind::Original && stored.status() == StoredFile::Status::Missing)
        return std::nullopt;
    QString path = QVExport::pathBelow(folder, job.name);
    if (path.isEmpty() || qv::qvMakeDirs(QFileInfo(path).path()).isNull())
        return std::pair{job.what, qv::localize(QStringLiteral("The folder cannot be made"))};
    if (job.kind == Job::Kind::Formatted) {
        QStringList leftOut;
        ExportPdfFiles::Unread unread;
        QVError error;
        // An unread source fails the job with the first reason, even when ok is true.
        const bool ok = ExportPdfFiles::composeSources({{job.from, job.name, job.stamps}}, m_paper, false, true, path,
                                                       &leftOut, &error, &unread);
        if (!unread.isEmpty())
            return std::pair{job.what, unread.first().second};
        if (!ok)
            return std::pair{job.what, error.localizedDescription()};
        return std::nullopt;
    }
    if (!stored.isOpen())
        return std::pair{job.what, stored.error()};
    // Only an original takes the first unused name, so that one already there is kept.
    if (job.kind == Job::Kind::Original)
        path = qv::qvUnusedFileName(path);
    // An empty name from qvUnusedFileName fails the job as a copy that cannot be made.
    if (path.isEmpty() || !stored.copyTo(path))
        return std::pair{job.what, qv::localize(QStringLiteral("The stored file cannot be copied"))};
    return std::nullopt;
}
