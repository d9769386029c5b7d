/*
 * Holds the open library's reader and writer as globals guarded by one mutex. value() and
 * setValue() copy the installed function under the lock and call it after releasing the lock.
 */
#include "kit/LibrarySettingsAccess.h"

#include "kit/Coercion.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex s_lock;
LibrarySettingsAccess::Reader s_read;
LibrarySettingsAccess::Writer s_write;

} // namespace

void LibrarySettingsAccess::install(Reader read, Writer write)
{
    QMutexLocker locker(&s_lock);
    s_read = std::move(read);
    s_write = std::move(write);
}

QVariant LibrarySettingsAccess::value(const QString &key)
{
    Reader read;
    {
        QMutexLocker locker(&s_lock);
        read = s_read;
    }
    return read ? read(key) : QVariant();
}

bool LibrarySettingsAccess::setValue(const QString &key, const QVariant &value)
{
    Writer write;
    {
        QMutexLocker locker(&s_lock);
        write = s_write;
    }
    if (!write)
        return false;
    write(key, value);
    return true;
}

QString LibrarySettingsAccess::defaultCurrencyCode()
{
    const QString code = qv::toString(value(QStringLiteral("QVDefaultCurrency")));
    // Turns an empty setting into a null string, matching the result when no library is open.
    return code.isEmpty() ? QString() : code;
}
