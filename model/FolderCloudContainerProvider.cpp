/*
 * Treats a local folder as a cloud container: membership is a path prefix test plus an existence
 * check, moving in is a rename, and a query lists matching names under the folder at start and
 * again on every refresh while a callback is set.
 */
#include "model/FolderCloudContainerProvider.h"

#include "kit/QVLocalize.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

FolderCloudContainerProvider::FolderCloudContainerProvider(const QString &folder, const QString &identity)
    : m_folder(QDir(folder).absolutePath()), m_identity(identity)
{
}

QUrl FolderCloudContainerProvider::containerURL() const
{
    // The trailing slash marks the URL as a folder; a missing folder gives an empty URL.
    return QFileInfo(m_folder).isDir() ? QUrl::fromLocalFile(m_folder + QLatin1Char('/')) : QUrl();
}

bool FolderCloudContainerProvider::isUbiquitousItem(const QUrl &url) const
{
    const QString path = QDir::cleanPath(url.toLocalFile());
    // The slash keeps a sibling such as "/data/box2" from counting as inside "/data/box".
    return path.startsWith(m_folder + QLatin1Char('/')) && QFileInfo::exists(path);
}

bool FolderCloudContainerProvider::setUbiquitous(const QUrl &localURL, const QUrl &target, QVError *error)
{
    const QString to = QDir::cleanPath(target.toLocalFile());
    auto fail = [&](const QString &message) {
        if (error)
            *error = QVError::make(QVError::Ordinary, message);
        return false;
    };
    if (!to.startsWith(m_folder + QLatin1Char('/')))
        return fail(qv::localize(QStringLiteral("%1 is outside the cloud container.")).arg(to));
    if (QFileInfo::exists(to))
        return fail(qv::localize(QStringLiteral("%1 exists already.")).arg(to));
    // Parent folders are created first; either step failing reports the move as failed.
    if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QDir().rename(localURL.toLocalFile(), to))
        return fail(qv::localize(QStringLiteral("%1 could not be moved to %2.")).arg(localURL.toLocalFile(), to));
    return true;
}

QList<CloudContainerProvider::Item> FolderCloudContainerProvider::matches() const
{
    QList<Item> items;
    // Walks the whole tree with the pattern as a name filter, listing matching folders as well as
    // files.
    QDirIterator it(m_folder, {m_pattern}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        items.append({info.fileName(), info.size(), info.lastModified().toUTC()});
    }
    return items;
}

void FolderCloudContainerProvider::startQuery(const QString &namePattern, QueryCallback callback)
{
    m_pattern = namePattern;
    m_callback = std::move(callback);
    const QList<Item> items = matches();
    m_callback(Phase::Start, items);
    // The Start callback may have stopped the query, which clears the callback, so it is checked
    // again before Finish.
    if (m_callback)
        m_callback(Phase::Finish, items);
}

void FolderCloudContainerProvider::refresh()
{
    if (m_callback)
        m_callback(Phase::Update, matches());
}
