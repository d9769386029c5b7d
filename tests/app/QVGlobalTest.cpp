/*
 * Tests the process-wide QVGlobal object: one instance from any thread, and a currency code read
 * and written through the accessors that LibrarySettingsAccess installs. Also covered are the
 * currency list checked against the system's ISO 4217 table, period names, titles and date
 * predicates, and the default paper size. The object outlives each test, so every test that
 * installs library access removes it again. Period names are built on first use, which is why a
 * global environment pins an English locale before any case runs.
 */
#include "app/QVGlobal.h"

#include "model/QVOrdaloSettings.h"
#include "platform/defaults/QVUserDefaults.h"
#include "platform/predicate/KeyValueSource.h"

#include "kit/LibrarySettingsAccess.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The lists are built once, in the locale of their first use: pin it before anything asks (when these cases run:
// the folder's other tests keep the locale they are started in).
class EnglishLocale : public testing::Environment {
public:
    void SetUp() override
    {
        // A gtest environment's SetUp runs before the first test, so the locale is set before any
        // list can be built.
        if (testsupport::runsCasesOf(__FILE__))
            QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
};
// Registering through a static initializer adds the environment before main runs the tests; gtest
// then owns the object.
const testing::Environment *const s_locale = testing::AddGlobalTestEnvironment(new EnglishLocale);

// The time defaults to noon, so a date lies well inside its day unless a test asks for an edge
// hour.
QDateTime local(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

// A minimal key–value source for evaluating predicates: each key's value comes from a map and is
// wrapped as an attribute. A missing key yields an empty QVariant.
class Document : public KeyValueSource {
public:
    explicit Document(QVariantMap values) : m_values(std::move(values)) {}
    ObjectRef objectRef() const override { return {}; }
    Value valueForKey(const QString &key) const override { return Value::makeAttribute(m_values.value(key)); }

private:
    QVariantMap m_values;
};

TEST(Global, OneSharedObjectFromAnyThread)
{
    QVGlobal *fromOtherThread = nullptr;
    // The object is first asked for on another thread, and it must be the same pointer the main
    // thread gets.
    QThread *thread = QThread::create([&fromOtherThread] { fromOtherThread = QVGlobal::sharedObject(); });
    thread->start();
    thread->wait();
    delete thread;
    EXPECT_EQ(fromOtherThread, QVGlobal::sharedObject());
    // The file types are compared as an exact list, so their order counts too.
    EXPECT_EQ(QVGlobal::supportedUTFileTypes(),
              (QStringList{QStringLiteral("com.adobe.pdf"), QStringLiteral("public.image"),
                           QStringLiteral("com.apple.mail.email"), QStringLiteral("com.apple.mail.emlx")}));
}

TEST(Global, CurrentCurrencyIsTheOpenLibrarysSetting)
{
    QVGlobal *global = QVGlobal::sharedObject();
    QSignalSpy aboutToChange(global, &QVGlobal::currentCurrencyCodeAboutToChange);
    QSignalSpy changed(global, &QVGlobal::currentCurrencyCodeChanged);
    // With no library installed there is no current code at all.
    EXPECT_TRUE(global->currentCurrencyCode().isNull());
    global->setCurrentCurrencyCode(QStringLiteral("USD")); // no library: only announced
    EXPECT_EQ(changed.count(), 1);

    QVariantMap settings{{QStringLiteral("QVDefaultCurrency"), QStringLiteral("EUR")}};
    LibrarySettingsAccess::install([&settings](const QString &key) { return settings.value(key); },
                                   [&settings, &aboutToChange](const QString &key, const QVariant &value) {
                                       // Two announcements by now means one from the earlier USD
                                       // call and one from this CHF call. The write therefore
                                       // falls after "about to change" and before "changed".
                                       EXPECT_EQ(aboutToChange.count(), 2); // written between the announcements
                                       settings.insert(key, value);
                                   });
    // The code is read through the installed getter, not a copy kept by the global object.
    EXPECT_EQ(global->currentCurrencyCode(), QStringLiteral("EUR"));
    global->setCurrentCurrencyCode(QStringLiteral("CHF"));
    EXPECT_EQ(settings.value(QStringLiteral("QVDefaultCurrency")).toString(), QStringLiteral("CHF"));
    EXPECT_EQ(global->property("currentCurrencyCode").toString(), QStringLiteral("CHF"));
    EXPECT_EQ(changed.count(), 2);
    // Removing the access leaves the shared object with no library for later tests.
    LibrarySettingsAccess::remove();
}

TEST(Global, CurrencyWrittenIntoLibrarySettings)
{
    QVOrdaloSettings settings({}, {{QStringLiteral("QVDefaultCurrency"), QStringLiteral("EUR")}});
    QVGlobal *global = QVGlobal::sharedObject();
    LibrarySettingsAccess::install(
        [&settings](const QString &key) { return settings.objectForKey(key); },
        [&settings](const QString &key, const QVariant &value) { settings.setObjectForKey(value, key); });
    // An observer of the settings asking the global state back must not deadlock.
    QString seen;
    // valueChanged fires during setCurrentCurrencyCode, and the handler reads the code back from
    // inside that call.
    QObject::connect(&settings, &QVLibrarySettings::valueChanged,
                     [&seen, global] { seen = global->currentCurrencyCode(); });
    global->setCurrentCurrencyCode(QStringLiteral("CHF"));
    // The read inside the handler already sees the new code and returns instead of blocking.
    EXPECT_EQ(seen, QStringLiteral("CHF"));
    EXPECT_TRUE(settings.isDirty()); // the caller makes it persistent
    LibrarySettingsAccess::remove();
}

TEST(Global, PickersReloadFromTheMainLoop)
{
    QVGlobal *global = QVGlobal::sharedObject();
    QSignalSpy changed(global, &QVGlobal::supportedCurrenciesChanged);
    global->doUpdateSupportedCurrencies();
    // The update is not signalled during the call itself; it arrives only once events are
    // processed while waiting.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&changed] { return changed.count() == 1; }));
}

// Every current code of Debian's ISO 4217 table is offered, once, in order of code.
TEST(Global, CurrenciesCoverIso4217)
{
    // The reference table comes from the system's iso-codes package, which this test needs.
    QFile file(QStringLiteral("/usr/share/iso-codes/json/iso_4217.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray table = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("4217")).toArray();
    QMap<QString, QVariantMap> offered;
    QStringList order;
    for (const QVariant &entry : QVGlobal::sharedObject()->supportedCurrencies()) {
        const QVariantMap currency = entry.toMap();
        order.append(currency.value(QStringLiteral("name")).toString());
        offered.insert(order.last(), currency);
    }
    // Keying by code makes duplicates collapse, so equal sizes mean each code is offered once.
    EXPECT_EQ(offered.size(), order.size());
    QStringList sorted = order;
    sorted.sort();
    EXPECT_EQ(order, sorted);
    // Each table code must be offered; codes beyond the table are allowed.
    for (const QJsonValue &entry : table) {
        const QString code = entry.toObject().value(QStringLiteral("alpha_3")).toString();
        EXPECT_TRUE(offered.contains(code)) << code.toStdString();
    }
    const QVariantMap dollar = offered.value(QStringLiteral("USD"));
    EXPECT_EQ(dollar.value(QStringLiteral("symbol")).toString(), QStringLiteral("$"));
    EXPECT_EQ(dollar.value(QStringLiteral("title")).toString(), QStringLiteral("US Dollar"));
    EXPECT_EQ(dollar.value(QStringLiteral("description")).toString(), QStringLiteral("USD (US Dollar)"));
}

TEST(Global, PeriodNamesAndTitles)
{
    QVGlobal *global = QVGlobal::sharedObject();
    const QMap<int, QStringList> names = global->datePeriodNames();
    // The keys are months per period: 1, 3, 4 and 6 give 12, 4, 3 and 2 names.
    EXPECT_EQ(names.value(1).size(), 12);
    EXPECT_EQ(names.value(1).value(4), QStringLiteral("May"));
    EXPECT_EQ(names.value(3).size(), 4);
    EXPECT_EQ(names.value(4).size(), 3);
    EXPECT_EQ(names.value(6).size(), 2);

    const QDateTime date = local(2024, 5, 20);
    EXPECT_EQ(global->titleForDate(date, 1), QStringLiteral("May 2024"));
    EXPECT_EQ(global->titleForDate(date, 3), QStringLiteral("2nd quarter 2024"));
    EXPECT_EQ(global->titleForDate(date, 4), QStringLiteral("2nd trimester 2024"));
    EXPECT_EQ(global->titleForDate(date, 6), QStringLiteral("1st semester 2024"));
    // 23:00 on 31 December still belongs to the last trimester.
    EXPECT_EQ(global->titleForDate(local(2024, 12, 31, 23), 4), QStringLiteral("3rd trimester 2024"));
    // Five-month periods have no names, and their title is empty.
    EXPECT_TRUE(global->titleForDate(date, 5).isEmpty());
}

TEST(Global, PeriodPredicates)
{
    QVGlobal *global = QVGlobal::sharedObject();
    // August with six-month periods: July to December.
    const QVPredicate august = global->predicateForDate(local(2024, 8, 15), 6);
    const auto holds = [&august](const QDateTime &date) {
        return august.evaluate(Document({{QStringLiteral("date"), date}}));
    };
    // The edges are checked to the hour: 30 June 23:00 is out, 1 July 0:00 is in, 31 December
    // 23:00 is in and 1 January 0:00 is out.
    EXPECT_FALSE(holds(local(2024, 6, 30, 23)));
    EXPECT_TRUE(holds(local(2024, 7, 1, 0)));
    EXPECT_TRUE(holds(local(2024, 12, 31, 23)));
    EXPECT_FALSE(holds(local(2025, 1, 1, 0)));
    // A third argument of 0 gives the same predicate as 1.
    EXPECT_EQ(global->predicateWithYear(2024, 3, 0), global->predicateWithYear(2024, 3, 1));

    // The setting is removed right after the predicate is built, so it does not leak into other
    // tests. The predicate keeps the payment date it chose when it was made.
    QVUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("PaymentDateSignificant"));
    const QVPredicate paid = global->predicateForDate(local(2024, 8, 15), 1);
    QVUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PaymentDateSignificant"));
    EXPECT_TRUE(paid.evaluate(Document({{QStringLiteral("paymentDate"), local(2024, 8, 2)}})));
    // Once payment dates count, a document with only a date in the period does not match.
    EXPECT_FALSE(paid.evaluate(Document({{QStringLiteral("date"), local(2024, 8, 2)}})));
}

TEST(Global, PaperIsA4WithoutPrinter)
{
    // 595 × 842 points, at 72 points to the inch, is A4.
    EXPECT_EQ(QVGlobal::sharedObject()->defaultPaperSize(), QRectF(0, 0, 595, 842));
}

} // namespace
