#pragma once
// A user's locale for the length of a scope, as a desktop set to it gives the program: Qt's default locale (what the
// user reads and types) and the calling thread's C library locale (numbers that printf writes and strtod reads).
// The C library's part needs the locale made on the machine (scripts/install-deps.sh makes de_DE.UTF-8); without it
// only Qt's part is set and hasCLibraryLocale() answers false.

#include <QByteArray>
#include <QLocale>

#include <locale.h>

namespace testsupport {

class LocaleScope {
public:
    // `name` as Qt and the C library spell it ("de_DE"; the C library's gets ".UTF-8"); "C" for QLocale::c().
    explicit LocaleScope(const char *name) : m_previous(QLocale())
    {
        const bool c = QByteArray(name) == "C";
        QLocale::setDefault(c ? QLocale::c() : QLocale(QString::fromLatin1(name)));
        const QByteArray cName = c ? QByteArray("C") : QByteArray(name) + ".UTF-8";
        m_cLocale = newlocale(LC_ALL_MASK, cName.constData(), locale_t(nullptr));
        if (m_cLocale)
            m_previousC = uselocale(m_cLocale);
    }
    ~LocaleScope()
    {
        if (m_cLocale) {
            uselocale(m_previousC);
            freelocale(m_cLocale);
        }
        QLocale::setDefault(m_previous);
    }
    LocaleScope(const LocaleScope &) = delete;
    LocaleScope &operator=(const LocaleScope &) = delete;

    bool hasCLibraryLocale() const { return m_cLocale != locale_t(nullptr); }

private:
    QLocale m_previous;
    locale_t m_cLocale = locale_t(nullptr);
    locale_t m_previousC = locale_t(nullptr);
};

} // namespace testsupport
