#include "platform/store/StoreFile.h"

#include <QFile>
#include <QThread>
#include <QUuid>
#include <optional>

#include <sys/stat.h>

#include <sqlite3.h>

bool StoreFile::looksSound(const QString &storePath)
{
    sqlite3 *db = nullptr;
    bool sound = false;
    const QByteArray path = QFile::encodeName(storePath);
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            sound = text && qstrcmp(text, "ok") == 0;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return sound;
}

namespace {
QString closedNotePath(const QString &path)
{
    return path + QStringLiteral("-closed");
}

std::optional<struct stat> statOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

QByteArray closedNote(const struct stat &info)
{
    return QByteArray::number(qint64(info.st_size)) + ' ' + QByteArray::number(quint64(info.st_ino)) + ' ' +
           QByteArray::number(nanoseconds(info.st_mtim)) + '\n';
}
} // namespace

void StoreFile::noteClosed(const QString &path)
{
    const QString note = closedNotePath(path);
    const auto store = statOf(path);
    // Left over from a log or journal: not a clean close.
    if (!store || QFile::exists(path + QStringLiteral("-wal")) || QFile::exists(path + QStringLiteral("-journal")))
        return;
    // The note must be younger than the store's last write by at least one tick of the file system's clock.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QFile file(note);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(closedNote(*store)) < 0)
            break;
        file.close();
        if (const auto written = statOf(note); written && nanoseconds(written->st_mtim) > nanoseconds(store->st_mtim))
            return;
        QThread::msleep(2);
    }
    QFile::remove(note);
}

bool StoreFile::unchangedSinceClosed(const QString &path)
{
    const QString note = closedNotePath(path);
    const auto written = statOf(note);
    if (!written)
        return false;
    QByteArray text;
    {
        QFile file(note);
        if (file.open(QIODevice::ReadOnly))
            text = file.read(256);
    }
    QFile::remove(note);
    const auto store = statOf(path);
    return store && !QFile::exists(path + QStringLiteral("-wal")) && text == closedNote(*store) &&
           nanoseconds(store->st_mtim) < nanoseconds(written->st_mtim);
}

bool StoreFile::snapshot(const QString &source, const QString &target, QString *why)
{
    const QString temporary = target + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128);
    sqlite3 *db = nullptr;
    bool ok = false;
    auto fail = [&](const QString &what) {
        *why = QStringLiteral("%1: %2").arg(what, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString());
        return false;
    };
    do {
        if (sqlite3_open_v2(QFile::encodeName(source).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            fail(QStringLiteral("open"));
            break;
        }
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &stmt, nullptr) != SQLITE_OK) {
            fail(QStringLiteral("prepare"));
            break;
        }
        const QByteArray path = QFile::encodeName(temporary);
        sqlite3_bind_text(stmt, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            fail(QStringLiteral("snapshot"));
            break;
        }
        ok = true;
    } while (false);
    sqlite3_close(db);
    db = nullptr;
    if (ok) {
        ok = false;
        if (sqlite3_open_v2(QFile::encodeName(temporary).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW) {
                const QString answer = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
                ok = answer == QLatin1String("ok");
                if (!ok)
                    *why = QStringLiteral("integrity check: %1").arg(answer);
            } else {
                fail(QStringLiteral("integrity check"));
            }
            sqlite3_finalize(stmt);
        } else {
            fail(QStringLiteral("open snapshot"));
        }
        sqlite3_close(db);
    }
    if (ok && !QFile::rename(temporary, target)) {
        *why = QStringLiteral("cannot move the snapshot to %1").arg(target);
        ok = false;
    }
    if (!ok)
        QFile::remove(temporary);
    return ok;
}
