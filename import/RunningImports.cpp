/*
 * Counts, under one mutex, the runs in progress of each URL and keeps the order in which URLs
 * began, rewriting the record in the package only when a URL's first run starts or its last run
 * ends. `write` stores the encoded URLs as a JSON array beside a signature that covers the array's
 * compact bytes, the purpose string, the library ID and the user key. `readLeft` recomputes that
 * signature from the array it parsed and answers nothing when it differs. `removeLeft` deletes
 * what a previous run left.
 */
#include "import/RunningImports.h"

#include "import/PendingImports.h"

#include "kit/Log.h"
#include "kit/PackageFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <algorithm>

namespace {
// A record of kMaxEntries long web addresses; a larger file is not ours.
constexpr qint64 kMaxRunningBytes = 1024 * 1024;
// Its own purpose: a record is never taken for a list, nor a list for a record.
constexpr char kRunningPurpose[] = "Ordalo running imports of the library";
const QString kRunningItems = QStringLiteral("running");
const QString kRunningMAC = QStringLiteral("hmac");
} // namespace

QString RunningImports::fileName()
{
    return QStringLiteral("PendingImports-Running.json");
}

RunningImports::RunningImports(const QString &packagePath, const QString &libraryID)
    : m_packagePath(packagePath), m_library(libraryID)
{
}

void RunningImports::started(const QUrl &url)
{
    QMutexLocker lock(&m_lock);
    // Only the first run of a URL appends it and writes. For example, two lanes starting the same
    // URL and one ending it leave a count of 1 and the file unchanged.
    if (m_running[url]++ == 0) {
        m_order.append(url);
        write(PackageFolder::Sync::Yes);
    }
}

void RunningImports::ended(const QUrl &url)
{
    QMutexLocker lock(&m_lock);
    const auto running = m_running.find(url);
    // A URL never started, or one still running elsewhere after the decrement, leaves the map, the
    // order and the file untouched.
    if (running == m_running.end() || --running.value() > 0)
        return;
    m_running.erase(running);
    m_order.removeOne(url);
    write(PackageFolder::Sync::No);
}

void RunningImports::write(PackageFolder::Sync sync)
{
    QString why;
    const PackageFolder package = PackageFolder::open(m_packagePath, &why);
    // When the last item ends, the file is removed instead of being written as an empty array, so
    // a package with nothing running holds no record.
    if (m_order.isEmpty()) {
        if (!package.isOpen() || !package.remove(fileName()))
            QVLogError(QStringLiteral("Cannot remove the record of running imports in %1: %2").arg(m_packagePath, why));
        return;
    }
    // Without the key no list is kept either (the user was told): there is nothing a record could count against.
    const QByteArray key = PendingImports::userKey();
    // `write` runs with `m_lock` held by `started` or `ended`, so `m_order` cannot change while it
    // is serialized.
    if (key.isEmpty())
        return;
    QJsonArray running;
    for (const QUrl &url : std::as_const(m_order))
        running.append(QString::fromLatin1(url.toEncoded()));
    // Only the array's compact bytes are signed. `readLeft` reserializes the parsed array the same
    // way, so both sides must keep Compact and the same encoded strings.
    const QByteArray content = QJsonDocument(running).toJson(QJsonDocument::Compact);
    const QJsonObject record{
        {kRunningItems, running},
        {kRunningMAC, QString::fromLatin1(PendingImports::signature(kRunningPurpose, m_library, content, key))}};
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (!package.isOpen() || !package.writeFile(fileName(), bytes, &why, sync))
        QVLogError(QStringLiteral("Cannot write the record of running imports in %1: %2").arg(m_packagePath, why));
}

QList<QUrl> RunningImports::readLeft(const QString &packagePath, const QString &libraryID)
{
    QString why;
    const PackageFolder package = PackageFolder::open(packagePath, &why);
    // A package that cannot be opened, or has no record, answers an empty list without a log
    // entry.
    if (!package.isOpen() || package.kindOf(fileName()) == PackageFolder::Kind::Missing)
        return {};
    const std::optional<QByteArray> bytes = package.readFile(fileName(), kMaxRunningBytes, &why);
    if (!bytes) {
        QVLogError(QStringLiteral("The record of running imports in %1 is not read: %2").arg(packagePath, why));
        return {};
    }
    const QJsonObject record = QJsonDocument::fromJson(*bytes).object();
    const QJsonArray running = record.value(kRunningItems).toArray();
    const QByteArray key = PendingImports::userKey();
    // An empty key or library ID refuses every record, since no signature can be checked against
    // it.
    if (key.isEmpty() || libraryID.isEmpty() ||
        !PendingImports::isSignature(record.value(kRunningMAC).toString().toLatin1(),
                                     PendingImports::signature(kRunningPurpose, libraryID,
                                                               QJsonDocument(running).toJson(QJsonDocument::Compact),
                                                               key))) {
        QVLogError(QStringLiteral("The record of running imports in %1 was not written for this library by this user "
                                  "and counts nothing")
                       .arg(packagePath));
        return {};
    }
    QList<QUrl> urls;
    // Entries past `kMaxEntries` are ignored, and strings that are not valid strict URLs are
    // skipped, so the list can be shorter than the array.
    for (qsizetype i = 0; i < std::min(running.size(), kMaxEntries); ++i)
        if (const QUrl url = QUrl::fromEncoded(running.at(i).toString().toLatin1(), QUrl::StrictMode); url.isValid())
            urls.append(url);
    return urls;
}

void RunningImports::removeLeft(const QString &packagePath)
{
    const PackageFolder package = PackageFolder::open(packagePath);
    if (package.isOpen() && package.kindOf(fileName()) != PackageFolder::Kind::Missing && !package.remove(fileName()))
        QVLogError(QStringLiteral("Cannot remove the record of running imports in %1").arg(packagePath));
}
