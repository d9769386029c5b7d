#pragma once
// The one way to the open library's settings, from any layer and any thread. The library controller installs
// the access while a library is open; global state, name-template tokens and value transformers read through
// it instead of holding the library.
//
// Thread safety: every call may come from any thread. The installed functions are called outside this class's
// lock, since they take the settings' own lock, whose change announcements may call back here.

#include <QString>
#include <QVariant>

#include <functional>

class LibrarySettingsAccess {
public:
    // `read` answers nil (an invalid QVariant) for a missing key; `write` stores nil as a removal.
    using Reader = std::function<QVariant(const QString &key)>;
    using Writer = std::function<void(const QString &key, const QVariant &value)>;

    // Installs the open library's settings; empty functions mean no library is open.
    static void install(Reader read, Writer write);
    static void remove() { install({}, {}); }

    // The setting `key` of the open library; nil when none is open or the key has no value.
    static QVariant value(const QString &key);
    // Writes into the open library's settings; false (and nothing written) when none is open. The caller makes
    // the settings persistent.
    static bool setValue(const QString &key, const QVariant &value);

    // The setting "QVDefaultCurrency"; empty when no library is open or none is set.
    static QString defaultCurrencyCode();
};
