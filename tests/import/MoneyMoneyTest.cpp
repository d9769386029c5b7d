// Bank transactions of the banking application: amounts read exactly (reals that single precision would bend,
// texts, integers, currencies without minor unit), the document object of a transaction (income or expense,
// category's last level, no provider without a name, the "" title), the ones that are skipped or fail, and a
// paste end to end: an expense of 12.30 and an income of 131072.01, and a second paste that adds nothing but the
// transaction without id; an expense of 42.50 pasted under the C and a German locale.
#include "ImportServiceSupport.h"
#include "tests/support/LocaleScope.h"

#include "import/ImportMoneyMoney.h"
#include "import/QVPasteboardHelper.h"

#include "model/CategoryEntity.h"
#include "model/SenderEntity.h"

#include "platform/plist/QVPropertyList.h"

#include <QMimeData>

#include <limits>

using namespace importtest;

namespace {

// Each row gives a raw amount as a property list may carry it (a double, a string, an integer, a
// bool) and its currency. The expected text is read with QVDecimal::fromString, except "NaN",
// which marks an input that must give no number at all.
TEST(MoneyMoneyAmount, IsTheDecimalTheListWasWrittenWith)
{
    // The amount is a QVariant so that one table covers every type the list can hold.
    struct Row {
        QVariant amount;
        const char *currency;
        const char *expected; // "NaN" for no number
    };
    // 0.1 + 0.2 is 0.30000000000000004 as a double, yet the row demands 0.3 for EUR. JPY keeps no
    // fraction and KWD keeps three digits. "12,30", with a comma, and true must give NaN rather
    // than a guessed number.
    const QList<Row> rows{
        {131072.01, "EUR", "131072.01"},
        {-12.3, "EUR", "-12.3"},
        {0.1 + 0.2, "EUR", "0.3"},
        {99999999.99, "EUR", "99999999.99"},
        {1234.0, "JPY", "1234"},
        {12.345, "KWD", "12.345"},
        {QStringLiteral("-12.30"), "EUR", "-12.3"},
        {qint64(5), "EUR", "5"},
        {std::numeric_limits<double>::quiet_NaN(), "EUR", "NaN"},
        {QStringLiteral("12,30"), "EUR", "NaN"},
        {true, "EUR", "NaN"},
    };
    for (const Row &row : rows) {
        const QVDecimal amount = ImportMoneyMoney::exactAmount(row.amount, QString::fromLatin1(row.currency));
        // "NaN" is only a marker, so those rows are checked with isNaN and never parsed as an
        // expected value.
        if (QByteArray(row.expected) == "NaN")
            EXPECT_TRUE(amount.isNaN()) << row.amount.toString().toStdString();
        else
            EXPECT_EQ(amount, QVDecimal::fromString(QString::fromLatin1(row.expected)))
                << row.amount.toString().toStdString() << " gave " << amount.toString().toStdString();
    }
    EXPECT_EQ(ImportMoneyMoney::minorUnitDigits(QStringLiteral("JPY")), 0);
    EXPECT_EQ(ImportMoneyMoney::minorUnitDigits(QStringLiteral("???")), 2);
}

// The smallest transaction: amount, booking date 2024-07-01 and value date 2024-07-02 (both UTC),
// and EUR. The id is inserted only when it is valid, so passing {} builds a transaction without
// id.
QVariantMap transaction(const QVariant &id, const QVariant &amount)
{
    QVariantMap map{{QStringLiteral("amount"), amount},
                    {QStringLiteral("bookingDate"), QDateTime(QDate(2024, 7, 1), QTime(0, 0), Qt::UTC)},
                    {QStringLiteral("valueDate"), QDateTime(QDate(2024, 7, 2), QTime(0, 0), Qt::UTC)},
                    {QStringLiteral("currency"), QStringLiteral("EUR")}};
    if (id.isValid())
        map.insert(QStringLiteral("id"), id);
    return map;
}

TEST(MoneyMoneyObject, OneTransactionBecomesOneDocumentObject)
{
    QVariantMap full = transaction(1001, -12.5);
    full.insert(QStringLiteral("purpose"), QStringLiteral("Bürobedarf"));
    full.insert(QStringLiteral("name"), QStringLiteral("Papier GmbH"));
    // A backslash separates the category's levels, and only the last level, "Büro", is expected.
    full.insert(QStringLiteral("category"), QStringLiteral("Ausgaben\\Büro"));
    full.insert(QStringLiteral("accountNumber"), QStringLiteral("DE89370400440532013000"));
    const auto expense = ImportMoneyMoney::documentObject(full);
    ASSERT_TRUE(expense);
    EXPECT_FALSE(expense->value(QStringLiteral("isCredit")).toBool());
    // An amount of -12.5 gives isCredit false and a gross of "12.5": the sign goes into isCredit
    // and the gross is unsigned.
    EXPECT_EQ(expense->value(QStringLiteral("amountsOriginal")).toMap().value(QStringLiteral("gross")),
              QStringLiteral("12.5"));
    EXPECT_EQ(expense->value(QStringLiteral("category")), QStringLiteral("Büro"));
    EXPECT_EQ(expense->value(QStringLiteral("provider")), QStringLiteral("Papier GmbH"));
    EXPECT_EQ(expense->value(QStringLiteral("tags")), QVariantList{QStringLiteral("MoneyMoney")});
    // Two calls on the same map must yield the same id, so the id is derived from the transaction
    // and not made fresh each time.
    EXPECT_EQ(expense->value(QStringLiteral("id")),
              ImportMoneyMoney::documentObject(full)->value(QStringLiteral("id")));

    // With no name and no category, the object carries neither key, and its title is the empty
    // string.
    const auto income = ImportMoneyMoney::documentObject(transaction(1002, 12.5));
    ASSERT_TRUE(income);
    EXPECT_TRUE(income->value(QStringLiteral("isCredit")).toBool());
    EXPECT_FALSE(income->contains(QStringLiteral("provider")));
    EXPECT_FALSE(income->contains(QStringLiteral("category")));
    EXPECT_EQ(income->value(QStringLiteral("title")), QString(QLatin1String("")));
    EXPECT_NE(income->value(QStringLiteral("id")), expense->value(QStringLiteral("id")));
    // A transaction without id yields an object without id.
    EXPECT_FALSE(ImportMoneyMoney::documentObject(transaction({}, 1))->contains(QStringLiteral("id")));

    // Without amount: skipped. Without what the object needs: an error.
    EXPECT_FALSE(ImportMoneyMoney::documentObject(transaction(1003, QVariant())));
    // Each required field is removed in turn and must throw. The missing key is streamed so that a
    // failure names it.
    for (const char *missing : {"bookingDate", "valueDate", "currency"}) {
        QVariantMap broken = transaction(1004, 1);
        broken.remove(QString::fromLatin1(missing));
        EXPECT_THROW(ImportMoneyMoney::documentObject(broken), std::runtime_error) << missing;
    }
    // A text that is no number throws, while a missing amount only skips the transaction.
    EXPECT_THROW(ImportMoneyMoney::documentObject(transaction(1005, QStringLiteral("many"))), std::runtime_error);
}

TEST_F(ImportServiceTest, PastedTransactionsAreExactAndNotImportedTwice)
{
    // The batch mixes two good transactions, one without id, one without booking date, one without
    // amount and a bare string. Only three of them should become documents.
    QVariantMap expense = transaction(1, -12.3);
    expense.insert(QStringLiteral("name"), QStringLiteral("Papier GmbH"));
    QVariantMap noBookingDate = transaction(4, 1);
    noBookingDate.remove(QStringLiteral("bookingDate"));
    QVariantMap noAmount = transaction(3, 1);
    noAmount.remove(QStringLiteral("amount"));
    const QVariantMap root{
        {QStringLiteral("transactions"), QVariantList{expense, transaction(2, 131072.01), transaction({}, 5),
                                                      noBookingDate, noAmount, QStringLiteral("no transaction")}}};
    QMimeData mime;
    // The list is written as an XML property list under the MIME format of the banking
    // application's pasteboard type, which routes the paste to its import.
    const QByteArray list = QVPropertyList::serialize(root, QVPropertyList::Format::Xml);
    ASSERT_FALSE(list.isEmpty());
    mime.setData(QVPasteboardHelper::mimeFormatForType(ImportMoneyMoney::kPasteboardType), list);
    ASSERT_TRUE(QVPasteboardHelper::containsSupportedType(&mime));
    ASSERT_TRUE(QVPasteboardHelper::handlePasteboard(mime, m_library));
    drain();
    // The three are the expense, the income and the transaction without id. The one without
    // booking date, the one without amount and the string add nothing.
    ASSERT_EQ(documents().size(), 3);
    const DocumentEntity *spent = nullptr;
    const DocumentEntity *earned = nullptr;
    for (const DocumentEntity *document : documents()) {
        // The gross is unsigned, so the expense of -12.3 is found as 12.30.
        if (document->gross() == QVDecimal::fromString(u"12.30"))
            spent = document;
        if (document->gross() == QVDecimal::fromString(u"131072.01"))
            earned = document;
    }
    ASSERT_TRUE(spent && earned);
    EXPECT_FALSE(spent->credit());
    EXPECT_EQ(spent->sender() ? spent->sender()->title() : QString(), QStringLiteral("Papier GmbH"));
    EXPECT_TRUE(earned->credit());
    // The payment date is the value date, 2024-07-02, and not the booking date.
    EXPECT_EQ(earned->paymentDate(), QDateTime(QDate(2024, 7, 2), QTime(0, 0), Qt::UTC));

    // Again: only the transaction without id comes in once more.
    ASSERT_TRUE(QVPasteboardHelper::handlePasteboard(mime, m_library));
    drain();
    // 3 + 1 = 4: with no id, the id-less transaction cannot be recognized as already imported.
    EXPECT_EQ(documents().size(), 4);
}

// The list as the banking application puts it on the pasteboard, its amount a real with a point: read the same under
// the C locale and under a German one, whose C library reads "-42.5" as -42 (the paste stored 42).
TEST_F(ImportServiceTest, APastedAmountIsTheSameUnderEveryLocale)
{
    // The id is pre-incremented, so the two pastes carry 4201 and 4202. With the same id, the
    // second paste would count as a duplicate and leave only one document.
    int id = 4200;
    for (const char *name : {"C", "de_DE"}) {
        SCOPED_TRACE(name);
        // The locale applies for this pass of the loop only. The assert stops the test if the C
        // library lacks the German locale.
        const testsupport::LocaleScope locale(name);
        ASSERT_TRUE(locale.hasCLibraryLocale()) << "the German locale is missing: scripts/install-deps.sh makes it";
        const QByteArray list = QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>transactions</key><array><dict>
<key>id</key><integer>)") + QByteArray::number(++id) +
                                QByteArrayLiteral(R"(</integer>
<key>amount</key><real>-42.5</real>
<key>currency</key><string>EUR</string>
<key>name</key><string>Papier GmbH</string>
<key>bookingDate</key><date>2024-07-01T00:00:00Z</date>
<key>valueDate</key><date>2024-07-02T00:00:00Z</date>
</dict></array></dict></plist>
)");
        QMimeData mime;
        mime.setData(QVPasteboardHelper::mimeFormatForType(ImportMoneyMoney::kPasteboardType), list);
        ASSERT_TRUE(QVPasteboardHelper::handlePasteboard(mime, m_library));
        drain();
    }
    // One document per locale, and each must keep the signed amount -42.5.
    ASSERT_EQ(documents().size(), 2);
    for (const DocumentEntity *document : documents())
        EXPECT_EQ(document->signedGross().value_or(QVDecimal()).toString(), QStringLiteral("-42.5"));
}

} // namespace
