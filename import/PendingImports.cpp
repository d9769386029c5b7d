#include "import/PendingImports.h"

#include "kit/AtomicSaveFile.h"
#include "kit/FileWrite.h"
#include "kit/Log.h"
#include "kit/QVLogFormatter.h"
#include "kit/RegularFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRandomGenerator>

namespace {
// Far above any real list (100,000 paths); a larger file is not ours.
constexpr qint64 kMaxBytes = 64 * 1024 * 1024;
// Coalesces the removals of a running batch into a few writes.
constexpr int kWriteDelayMs = 500;
const QString kURL = QStringLiteral("url");
const QString kNotes = QStringLiteral("notes");
const QString kItems = QStringLiteral("items");
const QString kMAC = QStringLiteral("hmac");
constexpr qsizetype kKeyBytes = 32;

QMutex s_keyLock;

// The items' HMAC-SHA256, as hex: the compact JSON of the array, whose object keys Qt writes sorted.
QByteArray macOf(const QJsonArray &items, const QByteArray &key)
{
    return QMessageAuthenticationCode::hash(QJsonDocument(items).toJson(QJsonDocument::Compact), key,
                                            QCryptographicHash::Sha256)
        .toHex();
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    char differ = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        differ = char(differ | (a[i] ^ b[i]));
    return differ == 0;
}
} // namespace

QByteArray PendingImports::userKey()
{
    QMutexLocker lock(&s_keyLock);
    const QString folder = QDir::cleanPath(QVLogFormatter::logFolder() + QStringLiteral("/.."));
    const QString path = QDir(folder).filePath(QStringLiteral("pending-imports.key"));
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        QString why;
        const std::optional<QByteArray> key = qv::readRegularFile(path, kKeyBytes, qv::Links::Refuse, &why);
        if (key && key->size() == kKeyBytes)
            return *key;
        QVLogError(QStringLiteral("The key of the pending imports cannot be read: %1").arg(why.isEmpty() ? path : why));
        return {};
    }
    QByteArray key(kKeyBytes, '\0');
    QRandomGenerator::system()->generate(key.begin(), key.end());
    AtomicSaveFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || !qv::writeAll(file, key) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || !file.commit()) {
        QVLogError(
            QStringLiteral("The key of the pending imports cannot be made at %1: %2").arg(path, file.errorString()));
        return {};
    }
    return key;
}

QString PendingImports::fileName()
{
    return QStringLiteral("PendingImports.json");
}

PendingImports::PendingImports(const QString &packagePath, QObject *parent)
    : QObject(parent), m_path(QDir(packagePath).filePath(fileName()))
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(kWriteDelayMs);
    connect(&m_writeTimer, &QTimer::timeout, this, &PendingImports::flush);
    m_items = m_earlier = read();
}

QList<PendingImports::Item> PendingImports::takeEarlier()
{
    QList<Item> earlier;
    for (const Item &item : std::as_const(m_earlier))
        if (std::any_of(m_items.cbegin(), m_items.cend(), [&](const Item &pending) { return pending.url == item.url; }))
            earlier.append(item);
    m_earlier.clear();
    return earlier;
}

PendingImports::~PendingImports()
{
    if (m_writeTimer.isActive())
        flush();
}

void PendingImports::add(const QList<QUrl> &urls, const QString &notes)
{
    bool added = false;
    for (const QUrl &url : urls) {
        if (!url.isValid() ||
            (!url.isLocalFile() && url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            continue;
        const bool known =
            std::any_of(m_items.cbegin(), m_items.cend(), [&](const Item &item) { return item.url == url; });
        if (known)
            continue;
        m_items.append({url, notes});
        added = true;
    }
    if (added)
        flush();
}

void PendingImports::remove(const QUrl &url)
{
    const qsizetype before = m_items.size();
    m_items.removeIf([&](const Item &item) { return item.url == url; });
    if (m_items.size() == before)
        return;
    if (m_items.isEmpty())
        flush();
    else
        scheduleWrite();
}

void PendingImports::scheduleWrite()
{
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

void PendingImports::flush()
{
    m_writeTimer.stop();
    if (m_items.isEmpty()) {
        if (QFileInfo::exists(m_path) && !QFile::remove(m_path))
            QVLogError(QStringLiteral("Cannot remove %1").arg(m_path));
        return;
    }
    QJsonArray list;
    for (const Item &item : std::as_const(m_items)) {
        // Paths as the file system spells them: a name that is not UTF-8 survives as its bytes' escapes.
        list.append(QJsonObject{{kURL, QString::fromLatin1(item.url.toEncoded())}, {kNotes, item.notes}});
    }
    const QByteArray key = userKey();
    const QJsonObject signedList{{kItems, list}, {kMAC, QString::fromLatin1(macOf(list, key))}};
    AtomicSaveFile file(m_path);
    if (key.isEmpty() || !file.open(QIODevice::WriteOnly) ||
        !qv::writeAll(file, QJsonDocument(signedList).toJson(QJsonDocument::Compact)) || !file.commit())
        QVLogError(QStringLiteral("Cannot write the pending imports %1: %2").arg(m_path, file.errorString()));
}

QList<PendingImports::Item> PendingImports::read() const
{
    if (!QFileInfo::exists(m_path))
        return {};
    QString why;
    const std::optional<QByteArray> bytes = qv::readRegularFile(m_path, kMaxBytes, qv::Links::Refuse, &why);
    if (!bytes) {
        QVLogError(QStringLiteral("Pending imports not read %1: %2").arg(m_path, why));
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    const QJsonArray list = document.object().value(kItems).toArray();
    const QByteArray mac = document.object().value(kMAC).toString().toLatin1();
    const QByteArray key = userKey();
    // Not made here for this user (another user's package, a copy from elsewhere, an older program's list): nothing
    // of it is imported.
    if (!document.isObject() || key.isEmpty() || mac.isEmpty() || !sameBytes(mac, macOf(list, key))) {
        QVLogError(QStringLiteral("Pending imports not resumed, the list was not written here for this user: %1%2")
                       .arg(m_path, error.error == QJsonParseError::NoError
                                        ? QString()
                                        : QStringLiteral(": ") + error.errorString()));
        return {};
    }
    QList<Item> items;
    for (const QJsonValue &value : list) {
        const QJsonObject object = value.toObject();
        const QUrl url = QUrl::fromEncoded(object.value(kURL).toString().toLatin1(), QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty())
            items.append({url, object.value(kNotes).toString()});
    }
    return items;
}
