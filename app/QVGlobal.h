#pragma once
// The application-wide state: the open library's default currency, the importable file types, the currencies
// offered in pickers, the names, titles and predicates of journal periods, the default paper size and the dates
// of the filing reminders. One shared instance for the whole process, made on first use from any thread.

#include "platform/predicate/QVPredicate.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QRecursiveMutex>
#include <QStringList>
#include <QVariant>

class QVGlobal : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString currentCurrencyCode READ currentCurrencyCode WRITE setCurrentCurrencyCode NOTIFY
                   currentCurrencyCodeChanged)
    Q_PROPERTY(QVariantList supportedCurrencies READ supportedCurrencies NOTIFY supportedCurrenciesChanged)
    Q_PROPERTY(bool yes READ yes CONSTANT)
    Q_PROPERTY(bool no READ no CONSTANT)
    Q_PROPERTY(bool debug READ debug CONSTANT)

public:
    static QVGlobal *sharedObject();

    // The setting "QVDefaultCurrency" of the open library; null when none is open.
    QString currentCurrencyCode() const;
    // Writes "QVDefaultCurrency" into the open library's settings between the two change announcements; with no
    // library open only the announcements happen. The caller makes the settings persistent.
    void setCurrentCurrencyCode(const QString &code);

    // "com.adobe.pdf", "public.image", "com.apple.mail.email", "com.apple.mail.emlx", in this order.
    static QStringList supportedUTFileTypes();
    // One {"name", "symbol", "title", "description"} per ISO 4217 code the system knows, sorted by "name"; the
    // texts in the locale current at first use.
    QVariantList supportedCurrencies() const;
    // Tells bound pickers to reload the list (on the main thread); the list itself stays.
    void doUpdateSupportedCurrencies();

    // Period names by months per period: 1 month names, 3 quarter names, 4 trimesters, 6 semesters.
    QMap<int, QStringList> datePeriodNames() const;
    // "<period name> <year>" of the period with n months that holds the date; "" for n other than 1, 3, 4, 6.
    QString titleForDate(const QDateTime &date, int monthsPerPeriod) const;
    // The documents whose significant date lies in that period.
    QVPredicate predicateForDate(const QDateTime &date, int monthsPerPeriod) const;
    // The significant date key within [first day of `month`, same day `months` months later) of `year`;
    // `months` of 0 or less counts as 1. The key is "paymentDate" when the user default
    // "PaymentDateSignificant" is on, else "date".
    QVPredicate predicateWithYear(int year, int month, int months) const;

    // The default printer's paper (A4 when there is no printer) at the origin, in points.
    QRectF defaultPaperSize() const;

    // The installers, run at every launch. The mail script "Send to Ordalo" (see MailRule), written once;
    // failures are logged and dropped. The print-menu alias has no per-user place on Linux and is not installed.
    void installMailRule();
    // The filing reminders anew from the user defaults (see ReminderScheduler). Main thread.
    void installReminders();
    // One reminder at the date, whether reminders are on or not. Main thread.
    void addReminderWithDate(const QDateTime &date);

    bool yes() const { return true; }
    bool no() const { return false; }
    bool debug() const { return false; }

signals:
    void currentCurrencyCodeAboutToChange();
    void currentCurrencyCodeChanged();
    void supportedCurrenciesAboutToChange();
    void supportedCurrenciesChanged();

private:
    QVGlobal();
    Q_DISABLE_COPY_MOVE(QVGlobal)

    QRecursiveMutex m_installLock;
};
