/*
 * Serves the process-wide values through one singleton made on first request. The currency list
 * and the period names are built on their first request and cached in function statics, so they
 * keep the locale of that moment. The currency code is read and written through
 * LibrarySettingsAccess. The period predicates pick their date key from the user defaults on every
 * call, and the two installers hand their work to MailRule and ReminderScheduler.
 */
#include "app/QVGlobal.h"

#include "app/MailRule.h"
#include "app/ReminderScheduler.h"

#include "model/PeriodPredicate.h"

#include "model/QVOrdaloSettings.h"
#include "platform/defaults/QVUserDefaults.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/types/QVTypeIdentifier.h"

#include "kit/Coercion.h"
#include "kit/Date.h"
#include "kit/IcuBridge.h"
#include "kit/LibrarySettingsAccess.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPageSize>
#include <QPrinterInfo>

#include <algorithm>

namespace {

const QString kDefaultCurrencyKey = QStringLiteral("QVDefaultCurrency");

// Falls back to the ISO code wherever the locale gives no symbol or long name, so every entry has
// all four texts; a code "XYZ" with no long name gets the description "XYZ (XYZ)".
QVariantList buildCurrencies()
{
    QVariantList entries;
    const QStringList codes = QVOrdaloSettings::isoCurrencyCodes();
    for (const QString &name : codes) {
        const QString symbol = qv::currencyName(name, qv::CurrencyNameStyle::Symbol);
        const QString title = qv::currencyName(name, qv::CurrencyNameStyle::Long);
        entries.append(QVariantMap{
            {QStringLiteral("name"), name},
            {QStringLiteral("symbol"), symbol.isEmpty() ? name : symbol},
            {QStringLiteral("title"), title.isEmpty() ? name : title},
            {QStringLiteral("description"), QStringLiteral("%1 (%2)").arg(name, title.isEmpty() ? name : title)},
        });
    }
    // Orders the entries by code, whatever order the settings return them in; because the sort is
    // stable, entries with the same code keep their relative order.
    std::stable_sort(entries.begin(), entries.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(QStringLiteral("name")).toString() < b.toMap().value(QStringLiteral("name")).toString();
    });
    return entries;
}

QMap<int, QStringList> buildPeriodNames()
{
    QMap<int, QStringList> names;
    const QStringList months = qv::monthNames();
    // With no month names, the keys 1 and 3 are left out, and titleForDate then answers "" for
    // monthly and quarterly periods.
    if (!months.isEmpty()) {
        names.insert(1, months);
        names.insert(3, qv::quarterNames());
    }
    // The platform names no trimesters and semesters: they come from the strings table of the same locale as the
    // month and quarter names, so a German calendar never mixes in English period names.
    const QLocale locale;
    auto name = [&locale](const QString &english) { return qv::localizeForLocale(english, locale); };
    names.insert(4, {name(QStringLiteral("1st trimester")), name(QStringLiteral("2nd trimester")),
                     name(QStringLiteral("3rd trimester"))});
    names.insert(6, {name(QStringLiteral("1st semester")), name(QStringLiteral("2nd semester"))});
    return names;
}

int localMonth(const QDateTime &date)
{
    return date.toLocalTime().date().month();
}

// First month of the n-month period that holds `month` (1 to 12).
int periodStartMonth(int month, int n)
{
    // Steps back by the month's offset inside its period: month 8 with n 3 gives 8 - (7 % 3) = 7,
    // so July starts the quarter that holds August.
    return month - ((month - 1) % n);
}

} // namespace

QVGlobal::QVGlobal() = default;

QVGlobal *QVGlobal::sharedObject()
{
    // Made once, whatever thread asks first; every later request answers the same object.
    static QVGlobal *const s_instance = new QVGlobal;
    return s_instance;
}

// The open library's settings come through the one access point the library controller installs.
QString QVGlobal::currentCurrencyCode() const
{
    return LibrarySettingsAccess::defaultCurrencyCode();
}

void QVGlobal::setCurrentCurrencyCode(const QString &code)
{
    // Both signals fire even when the code does not change; an empty code is written as a null
    // QVariant rather than as an empty string.
    emit currentCurrencyCodeAboutToChange();
    LibrarySettingsAccess::setValue(kDefaultCurrencyKey, code.isEmpty() ? QVariant() : QVariant(code));
    emit currentCurrencyCodeChanged();
}

QStringList QVGlobal::supportedUTFileTypes()
{
    static const QStringList s_types{QVTypeIdentifier::PDF, QVTypeIdentifier::Image, QVTypeIdentifier::MailEmail,
                                     QVTypeIdentifier::MailEmlx};
    return s_types;
}

QVariantList QVGlobal::supportedCurrencies() const
{
    // Built on the first call and never rebuilt, so a later locale change does not alter the
    // texts.
    static const QVariantList s_currencies = buildCurrencies();
    return s_currencies;
}

void QVGlobal::doUpdateSupportedCurrencies()
{
    // Posted to the main queue, so the announcements reach bound views on that thread whichever
    // thread makes the call.
    QVMainQueue::async([this] {
        emit supportedCurrenciesAboutToChange();
        emit supportedCurrenciesChanged();
    });
}

QMap<int, QStringList> QVGlobal::datePeriodNames() const
{
    static const QMap<int, QStringList> s_names = buildPeriodNames();
    return s_names;
}

QString QVGlobal::titleForDate(const QDateTime &date, int monthsPerPeriod) const
{
    const QStringList names = datePeriodNames().value(monthsPerPeriod);
    if (names.isEmpty() || !date.isValid())
        return {};
    // Gives the zero-based index of the period within the year: August (8) with 3 months per
    // period gives 7 / 3 = 2, the third quarter name; with 4 months per period it gives 1, the
    // second trimester.
    const int index = (localMonth(date) - 1) / monthsPerPeriod;
    if (index >= names.size())
        return {};
    return QStringLiteral("%1 %2").arg(names.at(index)).arg(date.toLocalTime().date().year());
}

QVPredicate QVGlobal::predicateForDate(const QDateTime &date, int monthsPerPeriod) const
{
    // A period length of 0 or less is taken as 1 month, so the modulo in periodStartMonth never
    // divides by zero.
    const int n = std::max(monthsPerPeriod, 1);
    return predicateWithYear(date.toLocalTime().date().year(), periodStartMonth(localMonth(date), n), n);
}

QVPredicate QVGlobal::predicateWithYear(int year, int month, int months) const
{
    // Read on every call, so switching the user default changes the next predicate without a
    // restart.
    const QString key = QVUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PaymentDateSignificant"))
                            ? QStringLiteral("paymentDate")
                            : QStringLiteral("date");
    return qv::predicateWithYear(year, month, months, key);
}

QRectF QVGlobal::defaultPaperSize() const
{
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    // A default-constructed QPageSize is invalid, so both a missing printer and a printer without
    // a valid page size end at A4.
    QPageSize size = printer.isNull() ? QPageSize() : printer.defaultPageSize();
    if (!size.isValid())
        size = QPageSize(QPageSize::A4);
    return QRectF(QPointF(0, 0), QSizeF(size.sizePoints()));
}

void QVGlobal::installMailRule()
{
    // Serialises the calls, so two threads never run the install at the same time.
    const QMutexLocker lock(&m_installLock);
    const QString target = MailRule::scriptPath();
    QString error;
    // A failed install whose error text is empty logs nothing.
    if (MailRule::install(target, QCoreApplication::applicationFilePath(), MailRule::handOffFolder(), &error))
        QVLogInfo(QStringLiteral("Installed the mail script %1").arg(target));
    else if (!error.isEmpty())
        QVLogError(QStringLiteral("Mail script not installed: %1").arg(error));
}

void QVGlobal::installReminders()
{
    ReminderScheduler::shared()->installReminders();
}

void QVGlobal::addReminderWithDate(const QDateTime &date)
{
    ReminderScheduler::shared()->addReminderWithDate(date);
}
