/*
 * The constructor resolves the local Documents folder and the container's Documents folder. Only
 * when the container folder exists does it place the read-me and start a query for "*.ordalo"
 * items, whose results are only logged. Moves run as operations on a queue limited to one at a
 * time. Copies first duplicate the file into the caches folder on the caller's thread and then
 * hand that duplicate to a move, so the provider consumes the duplicate. The destructor stops the
 * query and waits for queued operations.
 */
#include "model/QVCloudManager.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

QVCloudManager::QVCloudManager(std::shared_ptr<CloudContainerProvider> provider, QObject *parent)
    : QObject(parent), m_provider(std::move(provider)), m_queue(QStringLiteral("Cloud"))
{
    // With a serial queue, transfers run one at a time in the order they were queued.
    m_queue.setMaxConcurrentOperationCount(1);
    const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    // Without a Documents location the local URL stays invalid.
    m_localURL = documents.isEmpty() ? QUrl() : QUrl::fromLocalFile(documents.first());
    QVLogInfo(QStringLiteral("Local Doc URL %1").arg(m_localURL.toString()));
    QVLogInfo(QStringLiteral("iCloud identity: %1").arg(m_provider ? m_provider->identityToken() : QString()));
    const QUrl container = m_provider ? m_provider->containerURL() : QUrl();
    if (container.isValid())
        m_url =
            QUrl::fromLocalFile(QDir(container.toLocalFile()).filePath(QStringLiteral("Documents")) + QLatin1Char('/'));
    QVLogInfo(QStringLiteral("URL: %1").arg(m_url.toString()));
    // Without a container nothing further happens: no read-me, no query, and m_queryRunning stays
    // false.
    if (!isActive())
        return;
    checkForReadme();
    m_queryRunning = true;
    // The callback captures this, which is why the destructor stops the query.
    m_provider->startQuery(QStringLiteral("*.ordalo"), [this](CloudContainerProvider::Phase phase,
                                                              const QList<CloudContainerProvider::Item> &results) {
        logResults(phase == CloudContainerProvider::Phase::Update
                       ? QStringLiteral("Updated: %1 (%2 bytes, updated %3)")
                       : QStringLiteral("Finished: %1 (%2 bytes, updated %3)"),
                   results);
    });
}

QVCloudManager::~QVCloudManager()
{
    if (m_queryRunning && m_provider)
        m_provider->stopQuery();
    // Waiting lets pending moves run their completions before the manager is gone.
    m_queue.waitUntilAllOperationsAreFinished();
}

QUrl QVCloudManager::localURL() const
{
    QMutexLocker lock(&m_lock);
    return m_localURL;
}

QUrl QVCloudManager::url() const
{
    QMutexLocker lock(&m_lock);
    return m_url;
}

void QVCloudManager::logResults(const QString &format, const QList<CloudContainerProvider::Item> &results) const
{
    for (const auto &item : results)
        QVLogInfo(format.arg(item.displayName).arg(item.size).arg(item.contentChangeDate.toString(Qt::ISODate)));
}

QUrl QVCloudManager::remoteURLWithCloudPath(const QString &cloudPath) const
{
    const QUrl base = url();
    if (!base.isValid())
        return {};
    // cleanPath collapses "." and ".." components, so "a/../README-ORDALO.txt" resolves to the
    // README directly under the base.
    return QUrl::fromLocalFile(QDir::cleanPath(QDir(base.toLocalFile()).filePath(cloudPath)));
}

bool QVCloudManager::fileExistsAtPath(const QString &cloudPath) const
{
    const QUrl remote = remoteURLWithCloudPath(cloudPath);
    return remote.isValid() && m_provider->isUbiquitousItem(remote);
}

void QVCloudManager::checkForReadme()
{
    const QString resource = QStringLiteral(":/library/README-ORDALO.txt");
    // The read-me is copied only when it is bundled as a resource and the container does not
    // already hold it.
    if (!QFile::exists(resource) || fileExistsAtPath(QStringLiteral("README-ORDALO.txt")))
        return;
    copyFromLocalURL(QUrl::fromLocalFile(resource), QStringLiteral("README-ORDALO.txt"));
}

void QVCloudManager::moveFromLocalURL(const QUrl &localURL, const QString &cloudPath, Completion completion)
{
    QVAssertMsg(isActive(), QStringLiteral("!!(self.active)"));
    const QUrl target = remoteURLWithCloudPath(cloudPath);
    QVLogInfo(QStringLiteral("Will move from %1 to %2").arg(localURL.toString(), target.toString()));
    // The operation keeps its own share of the provider.
    auto provider = m_provider;
    m_queue.addOperationWithBlock([provider, localURL, target, completion = std::move(completion)] {
        QVError error;
        // An invalid target fails without calling the provider.
        const bool ok = target.isValid() && provider->setUbiquitous(localURL, target, &error);
        if (!ok) {
            // The provider may fail without setting an error; a generic one is filled in so a
            // failed completion always receives a valid error.
            if (!error.isValid())
                error = QVError::make(QVError::Ordinary, qv::localize(QStringLiteral("There is no cloud container.")));
            QVLogError(QStringLiteral("Error %1").arg(error.toString()));
        }
        if (completion)
            completion(ok, ok ? QVError() : error);
    });
}

void QVCloudManager::copyFromLocalURL(const QUrl &localURL, const QString &cloudPath, Completion completion)
{
    QVAssertMsg(isActive(), QStringLiteral("!!(self.active)"));
    QVLogInfo(QStringLiteral("Will copy from %1 to %2").arg(localURL.toString(), cloudPath));
    const QString folder = QDir(qv::qvCachesFolder()).filePath(QStringLiteral("SyncCopies"));
    // A UUID name keeps simultaneous copies of files with the same name from colliding.
    const QString copy = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString source = localURL.toLocalFile();
    // A failed copy is reported synchronously on the caller's thread, and no move is queued.
    // QFile::copy also fails when the target already exists.
    if (!QDir().mkpath(folder) || !QFile::copy(source, copy)) {
        const QVError error =
            QVError::make(QVError::Ordinary, qv::localize(QStringLiteral("%1 could not be copied.")).arg(source));
        QVLogError(QStringLiteral("Error %1").arg(error.toString()));
        if (completion)
            completion(false, error);
        return;
    }
    moveFromLocalURL(QUrl::fromLocalFile(copy), cloudPath, std::move(completion));
}
