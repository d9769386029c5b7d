#include "import/PendingImports.h"

#include "import/QVImportOperation.h"
#include "import/RunningImports.h"

#include "model/LibraryPresenter.h"

#include "platform/queue/QVMainQueue.h"

#include "kit/AtomicSaveFile.h"
#include "kit/FileWrite.h"
#include "kit/Log.h"
#include "kit/PackageFolder.h"
#include "kit/QVLocalize.h"
#include "kit/QVLogFormatter.h"
#include "kit/RegularFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Far above any real list (100,000 paths); a larger file is not ours.
constexpr qint64 kMaxBytes = 64 * 1024 * 1024;
std::atomic<qsizetype> s_maxItems{PendingImports::kMaxItems};
// Of the items past the cap, the first few are named.
constexpr qsizetype kNamedBeyondCap = 20;
// A count of cuts is kept up to this; one cut off twice is failed already.
constexpr int kMaxCuts = 100;
// Coalesces the removals of a running batch into a few writes.
constexpr int kWriteDelayMs = 500;
const QString kURL = QStringLiteral("url");
const QString kNotes = QStringLiteral("notes");
const QString kItems = QStringLiteral("items");
const QString kMAC = QStringLiteral("hmac");
const QString kCuts = QStringLiteral("cuts");
const QString kFailed = QStringLiteral("failed");
constexpr qsizetype kKeyBytes = 32;

QMutex s_keyLock;
std::atomic<bool> s_toldKeyMissing{false};

// What a list's HMAC binds its items to: the library's identifier, or (as earlier builds signed) its package's path.
enum class Binding { Identifier, Path };

// The items' HMAC over the library's identity and the compact JSON of the array (whose object keys Qt writes sorted):
// a list copied into another library does not match there. Each binding has its own purpose text, so that an
// identifier is never taken for a path.
QByteArray macOf(const QJsonArray &items, Binding binding, const QString &library, const QByteArray &key)
{
    return PendingImports::signature(binding == Binding::Path ? "Ordalo pending imports"
                                                              : "Ordalo pending imports of the library",
                                     library, QJsonDocument(items).toJson(QJsonDocument::Compact), key);
}

// An item as the list holds it: the marks only when set, so that a list without any is what earlier builds wrote.
QJsonObject objectOf(const PendingImports::Item &item)
{
    // Paths as the file system spells them: a name that is not UTF-8 survives as its bytes' escapes.
    QJsonObject object{{kURL, QString::fromLatin1(item.url.toEncoded())}, {kNotes, item.notes}};
    if (item.cuts > 0)
        object.insert(kCuts, item.cuts);
    if (item.failed)
        object.insert(kFailed, true);
    return object;
}

QString shownName(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toDisplayString(QUrl::RemoveUserInfo).left(200);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What is at the key's path.
struct KeyFile {
    enum class State {
        Key,        // this user's key, readable by them alone
        Missing,    // nothing there yet
        NoKey,      // something that is no private key of this user: made again
        Unreadable, // a file that cannot be read
    };
    State state = State::Missing;
    QByteArray key;
    QString why;
};

KeyFile readKey(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return {};
        if (error == ELOOP)
            return {KeyFile::State::NoKey, {}, QStringLiteral("it is a link")};
        return {KeyFile::State::Unreadable, {}, systemError(error)};
    }
    KeyFile file;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        file = {KeyFile::State::Unreadable, {}, systemError(errno)};
    } else if (!S_ISREG(info.st_mode)) {
        file = {KeyFile::State::NoKey, {}, QStringLiteral("it is not a regular file")};
    } else if (info.st_uid != ::getuid()) {
        file = {KeyFile::State::NoKey, {}, QStringLiteral("it belongs to another user")};
    } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        // Whoever can read it can sign a list for this user.
        file = {KeyFile::State::NoKey, {}, QStringLiteral("others may read or change it")};
    } else if (info.st_size != kKeyBytes) {
        file = {KeyFile::State::NoKey, {}, QStringLiteral("it holds no key")};
    } else {
        QByteArray key(kKeyBytes, '\0');
        const ssize_t got = ::read(fd, key.data(), size_t(key.size()));
        if (got == kKeyBytes)
            file = {KeyFile::State::Key, key, {}};
        else
            file = {KeyFile::State::Unreadable, {}, got < 0 ? systemError(errno) : QStringLiteral("it is cut short")};
    }
    ::close(fd);
    return file;
}

// A new key at the path, readable by this user alone: put in place only when nothing is there (another process may
// make one at the same time; then that one is read), or over what is there when `replace`.
KeyFile makeKey(const QByteArray &path, bool replace)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash);
    if (!QDir().mkpath(QFile::decodeName(folder)))
        return {KeyFile::State::Unreadable, {}, QStringLiteral("%1 cannot be made").arg(QFile::decodeName(folder))};
    QByteArray key(kKeyBytes, '\0');
    QRandomGenerator::system()->generate(key.begin(), key.end());
    QByteArray temporary = folder + "/.pending-imports.key.XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return {KeyFile::State::Unreadable, {}, systemError(errno)};
    const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size() && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    const auto fail = [&](int error) {
        ::unlink(temporary.constData());
        return KeyFile{KeyFile::State::Unreadable, {}, systemError(error)};
    };
    if (!written)
        return fail(writeError);
    if (replace) {
        if (::rename(temporary.constData(), path.constData()) != 0)
            return fail(errno);
        return {KeyFile::State::Key, key, {}};
    }
    const int linked = ::link(temporary.constData(), path.constData());
    const int linkError = errno;
    ::unlink(temporary.constData());
    if (linked == 0)
        return {KeyFile::State::Key, key, {}};
    if (linkError != EEXIST)
        return {KeyFile::State::Unreadable, {}, systemError(linkError)};
    return readKey(path);
}

// Without the key no list can be written or read: an import a quit or a crash cuts off is not resumed. Said once a
// run, not at every list.
void tellKeyMissing(const QString &path, const QString &why)
{
    QVLogError(QStringLiteral("The key of the pending imports cannot be read: %1: %2").arg(path, why));
    if (s_toldKeyMissing.exchange(true))
        return;
    LibraryPresenter::Alert alert;
    alert.message = qv::localize(QStringLiteral("Imports cut off cannot be resumed"));
    alert.informativeText =
        qv::localize(QStringLiteral("The key that protects the list of running imports cannot be read (%1: %2). "
                                    "Files still being imported when Ordalo quits or stops unexpectedly are not "
                                    "imported again when the library opens next."))
            .arg(path, why);
    alert.buttons = {qv::localize(QStringLiteral("OK"))};
    QVMainQueue::async([alert] { LibraryPresenter::askAsSheet(alert, [](const QString &) {}); });
}

// The package's path as earlier builds bound a list to it: links resolved, so that another spelling of the same folder
// is the same library.
QString packageIdentity(const QString &packagePath)
{
    const QString canonical = QFileInfo(packagePath).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(packagePath).absoluteFilePath()) : canonical;
}
} // namespace

QByteArray PendingImports::userKey()
{
    QMutexLocker lock(&s_keyLock);
    const QString folder = QDir::cleanPath(QVLogFormatter::logFolder() + QStringLiteral("/.."));
    const QString path = QDir(folder).filePath(QStringLiteral("pending-imports.key"));
    const QByteArray native = QFile::encodeName(path);
    KeyFile file = readKey(native);
    if (file.state == KeyFile::State::NoKey) {
        QVLogWarn(QStringLiteral("The key of the pending imports is made again, %1: %2").arg(file.why, path));
        file = makeKey(native, true);
    } else if (file.state == KeyFile::State::Missing) {
        file = makeKey(native, false);
    }
    if (file.state == KeyFile::State::Key)
        return file.key;
    tellKeyMissing(path, file.why);
    return {};
}

QByteArray PendingImports::signature(const char *purpose, const QString &identity, const QByteArray &content,
                                     const QByteArray &key)
{
    static constexpr char kEnd[] = "";
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key);
    // With its NUL, as each part: no part runs into the next.
    mac.addData(purpose, qsizetype(std::strlen(purpose)) + 1);
    mac.addData(identity.toUtf8());
    mac.addData(kEnd, sizeof kEnd);
    mac.addData(content);
    return mac.result().toHex();
}

bool PendingImports::isSignature(const QByteArray &mac, const QByteArray &expected)
{
    // In a time that does not tell how much of it matched.
    if (mac.size() != expected.size())
        return false;
    char differ = 0;
    for (qsizetype i = 0; i < mac.size(); ++i)
        differ = char(differ | (mac[i] ^ expected[i]));
    return differ == 0;
}

qsizetype PendingImports::maxItems()
{
    return s_maxItems.load();
}

void PendingImports::setMaxItems(qsizetype items)
{
    s_maxItems = items;
}

QString PendingImports::fileName()
{
    return QStringLiteral("PendingImports.json");
}

QString PendingImports::asideFileName()
{
    return QStringLiteral("PendingImports-NotResumed.json");
}

PendingImports::PendingImports(const QString &packagePath, const QString &libraryID, QObject *parent)
    : QObject(parent), m_path(QDir(packagePath).filePath(fileName())),
      m_asidePath(QDir(packagePath).filePath(asideFileName())), m_library(libraryID),
      m_libraryPath(packageIdentity(packagePath)), m_running(std::make_shared<RunningImports>(packagePath, libraryID))
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(kWriteDelayMs);
    connect(&m_writeTimer, &QTimer::timeout, this, &PendingImports::flush);
    const Read list = read(m_path, true);
    if (list.resumable)
        m_items = m_earlier = list.items;
    else if (!list.items.isEmpty())
        keepAside(list.items);
    for (const Item &item : std::as_const(m_items))
        m_known.insert(item.url);
    noteBeyondCap(list);
    m_notResumed = read(m_asidePath, false).items;
    // What the end of the last run cut off, stored or not: on the list before the record goes. Only items of the
    // verified list count; without the library's identity no record can be judged, and it waits for an open with one.
    if (!libraryID.isEmpty() && noteCutOff(RunningImports::readLeft(packagePath, libraryID)))
        RunningImports::removeLeft(packagePath);
    // What is past the cap leaves the list now: named once, not at every open.
    if (list.resumable && list.beyondCap > 0)
        flush();
}

void PendingImports::noteBeyondCap(const Read &read)
{
    if (read.beyondCap == 0)
        return;
    QVLogError(QStringLiteral("Pending imports past the first %1 not resumed: %2 of %3")
                   .arg(maxItems())
                   .arg(read.beyondCap)
                   .arg(m_path));
    m_beyondCap += read.beyondCap;
    for (const QString &name : read.beyondCapNames)
        if (m_beyondCapNames.size() < kNamedBeyondCap)
            m_beyondCapNames.append(name);
}

QStringList PendingImports::takeItemsBeyondCap(qsizetype *count)
{
    if (count)
        *count = std::exchange(m_beyondCap, 0);
    return std::exchange(m_beyondCapNames, {});
}

void PendingImports::keepAside(const QList<Item> &items)
{
    QList<Item> aside = read(m_asidePath, false).items;
    QSet<QUrl> kept;
    for (const Item &item : std::as_const(aside))
        kept.insert(item.url);
    for (const Item &item : items)
        if (aside.size() < maxItems() && !kept.contains(item.url)) {
            kept.insert(item.url);
            aside.append(item);
        }
    QJsonArray list;
    for (const Item &item : std::as_const(aside))
        list.append(objectOf(item));
    AtomicSaveFile file(m_asidePath);
    if (!file.open(QIODevice::WriteOnly) ||
        !qv::writeAll(file, QJsonDocument(QJsonObject{{kItems, list}}).toJson(QJsonDocument::Compact)) ||
        !file.commit()) {
        // The list stays where it is: the next run finds it again.
        QVLogError(
            QStringLiteral("Cannot keep the pending imports aside in %1: %2").arg(m_asidePath, file.errorString()));
        return;
    }
    if (!QFile::remove(m_path))
        QVLogError(QStringLiteral("Cannot remove %1").arg(m_path));
}

void PendingImports::settleNotResumed()
{
    m_notResumed.clear();
    if (QFileInfo::exists(m_asidePath) && !QFile::remove(m_asidePath))
        QVLogError(QStringLiteral("Cannot remove %1").arg(m_asidePath));
}

QList<PendingImports::Item> PendingImports::takeEarlier()
{
    QSet<QUrl> left;
    for (const Item &item : std::as_const(m_earlier))
        left.insert(item.url);
    m_earlier.clear();
    // As they are now: a cut noted since counts.
    QList<Item> earlier;
    for (const Item &item : items())
        if (!item.failed && left.contains(item.url))
            earlier.append(item);
    return earlier;
}

bool PendingImports::noteCutOff(const QList<QUrl> &urls)
{
    dropRemoved();
    QSet<QUrl> cut;
    // Both the record and the document an import left may name one cut.
    for (const QUrl &url : urls)
        if (!m_cutNoted.contains(url))
            cut.insert(url);
    bool noted = false;
    for (Item &item : m_items) {
        if (!cut.contains(item.url))
            continue;
        m_cutNoted.insert(item.url);
        item.cuts = std::min(item.cuts + 1, kMaxCuts);
        // Resumed once already, and cut off again.
        if (item.cuts >= 2 && !item.failed) {
            item.failed = true;
            QVLogError(QStringLiteral("Pending import cut off again by the end of the run, not resumed: %1")
                           .arg(shownName(item.url)));
        }
        noted = true;
    }
    return !noted || flush();
}

QList<PendingImports::Item> PendingImports::failedItems() const
{
    QList<Item> failed;
    for (const Item &item : items())
        if (item.failed)
            failed.append(item);
    return failed;
}

void PendingImports::retryFailed(const QList<QUrl> &urls)
{
    dropRemoved();
    const QSet<QUrl> retried(urls.cbegin(), urls.cend());
    for (Item &item : m_items)
        if (item.failed && retried.contains(item.url)) {
            // The user's word buys one more try: cut off once more, it is failed again.
            item.failed = false;
            item.cuts = 1;
        }
    flush();
}

PendingImports::~PendingImports()
{
    if (m_writeTimer.isActive())
        flush();
}

void PendingImports::add(const QList<QUrl> &urls, const QString &notes)
{
    dropRemoved();
    bool added = false;
    for (const QUrl &url : urls) {
        if (!url.isValid() ||
            (!url.isLocalFile() && url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            continue;
        if (m_known.contains(url))
            continue;
        m_known.insert(url);
        m_items.append({url, notes});
        added = true;
    }
    if (added)
        flush();
}

void PendingImports::remove(const QUrl &url)
{
    if (!m_known.remove(url))
        return;
    // Taken out of the list at its next read or write: a batch's items end one by one, and each taken out at once
    // would walk the whole list each time.
    m_removed.insert(url);
    if (m_known.isEmpty())
        flush();
    else
        scheduleWrite();
}

void PendingImports::dropRemoved() const
{
    if (m_removed.isEmpty())
        return;
    m_items.removeIf([this](const Item &item) { return m_removed.contains(item.url); });
    m_removed.clear();
}

const QList<PendingImports::Item> &PendingImports::items() const
{
    dropRemoved();
    return m_items;
}

void PendingImports::track(QVImportOperation &operation, const QUrl &url, QPointer<PendingImports> list)
{
    // Taken here, on the main thread: the record outlives the list, for operations that end after their library closed.
    const std::shared_ptr<RunningImports> running = list ? list->m_running : nullptr;
    if (running)
        operation.setStartBlock([running, url] { running->started(url); });
    // Runs on the operation's thread; the list is the main thread's.
    operation.setCompletionBlock([&operation, url, list, running] {
        // However it ended, the process did not end with it.
        if (running)
            running->ended(url);
        if (operation.outcome() == QVImportOperation::Outcome::Cancelled ||
            operation.outcome() == QVImportOperation::Outcome::Pending)
            return;
        QVMainQueue::async([url, list] {
            if (list)
                list->remove(url);
        });
    });
}

void PendingImports::scheduleWrite()
{
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

bool PendingImports::flush()
{
    m_writeTimer.stop();
    dropRemoved();
    // Through the package held by its library: a list is never written at a path that no longer holds it.
    QString why;
    const PackageFolder package = PackageFolder::open(QFileInfo(m_path).path(), &why);
    if (m_items.isEmpty()) {
        if (package.isOpen() && package.remove(fileName()))
            return true;
        QVLogError(QStringLiteral("Cannot remove %1: %2").arg(m_path, why));
        return false;
    }
    QJsonArray list;
    for (const Item &item : std::as_const(m_items))
        list.append(objectOf(item));
    const QByteArray key = userKey();
    const QJsonObject signedList{{kItems, list},
                                 {kMAC, QString::fromLatin1(macOf(list, Binding::Identifier, m_library, key))}};
    if (!key.isEmpty() && package.isOpen() &&
        package.writeFile(fileName(), QJsonDocument(signedList).toJson(QJsonDocument::Compact), &why))
        return true;
    QVLogError(QStringLiteral("Cannot write the pending imports %1: %2").arg(m_path, why));
    return false;
}

PendingImports::Read PendingImports::read(const QString &path, bool verify) const
{
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return {};
    QString why;
    const std::optional<QByteArray> bytes = qv::readRegularFile(path, kMaxBytes, qv::Links::Refuse, &why);
    if (!bytes) {
        QVLogError(QStringLiteral("Pending imports not read %1: %2").arg(path, why));
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    // An array alone is a list no build signed (as the first ones wrote it): its items can only be named.
    const QJsonArray list = document.isArray() ? document.array() : document.object().value(kItems).toArray();
    // One pass: each item once, the first `maxItems()` of them kept, the rest counted and the first few named.
    Read read;
    QSet<QUrl> seen;
    for (const QJsonValue &value : list) {
        const QJsonObject object = value.toObject();
        const QUrl url = QUrl::fromEncoded(object.value(kURL).toString().toLatin1(), QUrl::StrictMode);
        if (!url.isValid() || url.isEmpty() || seen.contains(url))
            continue;
        seen.insert(url);
        if (read.items.size() < maxItems()) {
            const int cuts = std::clamp(object.value(kCuts).toInt(), 0, kMaxCuts);
            read.items.append({url, object.value(kNotes).toString(), cuts, object.value(kFailed).toBool()});
            continue;
        }
        if (read.beyondCapNames.size() < kNamedBeyondCap)
            read.beyondCapNames.append(shownName(url));
        ++read.beyondCap;
    }
    if (!verify)
        return read;
    const QByteArray mac = document.object().value(kMAC).toString().toLatin1();
    const QByteArray key = userKey();
    const auto signedFor = [&](Binding binding, const QString &library) {
        return !library.isEmpty() && isSignature(mac, macOf(list, binding, library, key));
    };
    // Made for this user and this library, wherever it lies now, or (an earlier build's list) where it lay then.
    read.resumable = document.isObject() && !key.isEmpty() && !mac.isEmpty() &&
                     (signedFor(Binding::Identifier, m_library) || signedFor(Binding::Path, m_libraryPath));
    if (!read.resumable)
        QVLogError(QStringLiteral("Pending imports not resumed, the list was not written for this library by this "
                                  "user: %1%2")
                       .arg(path, error.error == QJsonParseError::NoError
                                      ? QString()
                                      : QStringLiteral(": ") + error.errorString()));
    return read;
}
