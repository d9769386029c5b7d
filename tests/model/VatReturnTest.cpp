// The VAT return of a set of documents: tax year and period from their dates, the figures by code, the documents
// named in the warnings, and the property list as another program reads it.

#include "EntityTestStore.h"

#include "model/DocumentEntity.h"
#include "model/SenderEntity.h"
#include "model/VatReturn.h"

#include "platform/plist/QVPropertyList.h"
#include "tests/support/TestValues.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace entitytest;

namespace {

// Builds the given day at 00:00 with no zone argument, so the value is in local time; the
// fourth-quarter case puts its latest date at that instant on 31 December to check that the period
// follows the local day.
QDateTime day(int year, int month, int dayOfMonth)
{
    // Local midnight: the first instant of the day in the pinned zone is the day before in UTC.
    return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0));
}

// Fixture that makes every document in a fresh test store for each test; the currency test changes
// that store's library settings, which then hold for every later return made in the same test.
class VatReturnTest : public ::testing::Test {
protected:
    // Makes a document with only the fields a case needs: an invalid date leaves it undated, and
    // an empty credit leaves it with neither income nor expense mark, which the return counts as
    // an expense.
    DocumentEntity *document(const QDateTime &date, std::optional<bool> credit = true, const char *title = "Doc")
    {
        auto *document = qv::makeWithMOC<DocumentEntity>(*store.moc);
        document->setTitle(QString::fromLatin1(title));
        if (date.isValid())
            document->setDate(date);
        // Only an engaged optional sets the mark, so false (expense) and nullopt (unmarked) stay
        // different documents to the return.
        if (credit)
            document->setCredit(*credit);
        return document;
    }

    TestStore store;
};
} // namespace

TEST_F(VatReturnTest, YearAndPeriodFollowTheEarliestAndLatestDate)
{
    struct Case {
        const char *name;
        QDateTime first, last;
        int year;
        QString period;
    };
    // Traced cases: a single month gives its number, "2"; a span inside one quarter gives "41" to
    // "44"; a span over two quarters or two years gives no period; the year is that of the latest
    // date, 2018 in the two-years case; December alone gives "12" rather than "44", so one month
    // wins over its quarter.
    const QList<Case> cases{
        {"one month", day(2018, 2, 3), day(2018, 2, 28), 2018, QStringLiteral("2")},
        {"first quarter", day(2018, 1, 15), day(2018, 3, 20), 2018, QStringLiteral("41")},
        {"second quarter", day(2018, 4, 1), day(2018, 6, 30), 2018, QStringLiteral("42")},
        {"third quarter", day(2018, 7, 5), day(2018, 9, 9), 2018, QStringLiteral("43")},
        {"fourth quarter to the last local midnight", day(2018, 10, 2), day(2018, 12, 31), 2018, QStringLiteral("44")},
        {"two quarters", day(2018, 6, 30), day(2018, 7, 1), 2018, QString()},
        {"two years", day(2017, 12, 1), day(2018, 1, 31), 2018, QString()},
        {"December alone", day(2018, 12, 1), day(2018, 12, 31), 2018, QStringLiteral("12")},
    };
    // Each pass adds an undated third document, which must change neither year nor period and is
    // counted once among the undated documents in the warnings.
    for (const Case &c : cases) {
        // The later date first: the order of the documents does not matter.
        const QList<DocumentEntity *> documents{document(c.last), document(c.first), document(QDateTime())};
        QVError error;
        const auto vat = VatReturn::make(documents, &error);
        ASSERT_TRUE(vat) << c.name;
        EXPECT_EQ(vat->year(), c.year) << c.name;
        EXPECT_EQ(vat->period(), c.period) << c.name;
        EXPECT_EQ(vat->warnings().withoutDate.size(), 1) << c.name;
    }
}

TEST_F(VatReturnTest, FiguresByCode)
{
    // One tax amount set on a document for one rate, both given as decimal text.
    struct Line {
        const char *rate;
        const char *amount;
    };
    struct Doc {
        std::optional<bool> credit;
        QList<Line> lines;
        const char *tax = nullptr; // the expense's total tax
    };
    struct Case {
        const char *name;
        QList<Doc> documents;
        QMap<QString, QString> figures;
    };
    using F = QMap<QString, QString>;
    // Code 81 holds the base of 19 % income in whole euros, worked back from the tax: 100 + 90.00
    // = 190 of tax at 19 % is 1000, and 19.99 / 0.19 = 105.2 is cut to 105. Code 86 does the same
    // for 7 %: 7 / 0.07 = 100. Code 66 sums the expenses' tax with a decimal comma and two places:
    // 1000 + 234.5 = 1234,50. A zero base leaves 81 out, while 66 shows 0,00 in each case here
    // that has income.
    const QList<Case> cases{
        {"income at 19 % summing to 190.00",
         {{true, {{"19", "100"}}}, {true, {{"19", "90.00"}}}},
         F{{QStringLiteral("81"), QStringLiteral("1000")}, {QStringLiteral("66"), QStringLiteral("0,00")}}},
        {"19.99 rounds down",
         {{true, {{"19", "19.99"}}}},
         F{{QStringLiteral("81"), QStringLiteral("105")}, {QStringLiteral("66"), QStringLiteral("0,00")}}},
        {"both rates",
         {{true, {{"19", "19"}, {"7", "7"}}}},
         F{{QStringLiteral("81"), QStringLiteral("100")},
           {QStringLiteral("86"), QStringLiteral("100")},
           {QStringLiteral("66"), QStringLiteral("0,00")}}},
        {"expense tax 1234.5",
         {{false, {}, "1000"}, {false, {}, "234.5"}},
         F{{QStringLiteral("66"), QStringLiteral("1234,50")}}},
        {"income lines cancelling out leave 81 away",
         {{true, {{"19", "19"}}}, {true, {{"19", "-19"}}}},
         F{{QStringLiteral("66"), QStringLiteral("0,00")}}},
        // Counted for neither, every freshly imported document was left out of the input tax.
        {"no income or expense mark is an expense",
         {{std::nullopt, {{"19", "19"}}, "5"}, {false, {}, "10"}},
         F{{QStringLiteral("66"), QStringLiteral("15,00")}}},
    };
    // Every document gets the same February 2018 date, so only the amounts differ between cases;
    // lines set tax per rate, and the tax field holds an expense's total.
    for (const Case &c : cases) {
        QList<DocumentEntity *> documents;
        for (const Doc &d : c.documents) {
            auto *doc = document(day(2018, 2, 3), d.credit);
            for (const Line &line : d.lines)
                doc->setTaxForRate(dec(line.amount), dec(line.rate));
            if (d.tax)
                doc->setTax(dec(d.tax));
            documents.append(doc);
        }
        // Made without an error pointer, which these cases never need, since each has dated
        // documents.
        const auto vat = VatReturn::make(documents);
        ASSERT_TRUE(vat) << c.name;
        EXPECT_EQ(vat->figures(), c.figures) << c.name;
    }
}

TEST_F(VatReturnTest, OtherCurrenciesAreConvertedOrLeftOutAndNamed)
{
    // 38 USD of tax at 19 % with a rate of 0.5 are 19 EUR: a base of 100.
    auto *converted = document(day(2018, 2, 3), true, "Dollar income");
    converted->setCurrencyCode(QStringLiteral("USD"));
    converted->setTaxForRate(dec("38"), dec("19"));
    converted->setExchangeRate(dec("0.5"));
    // A franc document without an exchange rate cannot be converted, so its 50 of tax stays out of
    // code 66, which remains 0,00, and it is named among the left-out documents.
    auto *withoutRate = document(day(2018, 2, 4), false, "Franc expense");
    withoutRate->setCurrencyCode(QStringLiteral("CHF"));
    withoutRate->setTax(dec("50"));
    // Tax at 16 % has no code of its own: it appears in no figure and is named under unreported
    // tax by its sender's title rather than its own.
    auto *oldRate = document(day(2018, 2, 5), true, "Old rate");
    oldRate->setTaxForRate(dec("16"), dec("16"));
    auto *sender = qv::makeWithMOC<SenderEntity>(*store.moc);
    // The ampersand and angle brackets check that the sender's title reaches the warning
    // unchanged.
    sender->setTitle(QStringLiteral("Müller & Söhne <GmbH>"));
    oldRate->setSender(sender);

    const auto vat = VatReturn::make({converted, withoutRate, oldRate});
    ASSERT_TRUE(vat);
    EXPECT_EQ(vat->figures().value(QStringLiteral("81")), QStringLiteral("100"));
    EXPECT_EQ(vat->figures().value(QStringLiteral("66")), QStringLiteral("0,00"));
    ASSERT_EQ(vat->warnings().converted.size(), 1);
    EXPECT_TRUE(vat->warnings().converted.first().startsWith(QStringLiteral("Dollar income")));
    ASSERT_EQ(vat->warnings().leftOut.size(), 1);
    EXPECT_TRUE(vat->warnings().leftOut.first().startsWith(QStringLiteral("Franc expense")));
    ASSERT_EQ(vat->warnings().unreportedTax.size(), 1);
    EXPECT_TRUE(vat->warnings().unreportedTax.first().startsWith(QStringLiteral("Müller & Söhne <GmbH>")));
    // The readable warning text names the left-out documents too.
    EXPECT_TRUE(vat->warningText().contains(QStringLiteral("Franc expense")));

    // In a library kept in francs no document outside euros can be converted.
    store.library.settings.insert(QStringLiteral("QVDefaultCurrency"), QStringLiteral("CHF"));
    // The dollar document that gave a base of 100 above now gives no figure 81 at all, only one
    // left-out warning.
    const auto inFrancs = VatReturn::make({converted});
    ASSERT_TRUE(inFrancs);
    EXPECT_EQ(inFrancs->figures().value(QStringLiteral("81")), QString());
    EXPECT_EQ(inFrancs->warnings().leftOut.size(), 1);
}

// The warnings say how many unmarked documents were taken as expenses: only those counted, not one left out for
// want of an exchange rate (that one is named as left out).
TEST_F(VatReturnTest, UnmarkedDocumentsCountedAsExpensesAreSaid)
{
    // Of three documents, the unmarked euro one (5.25) and the marked expense (1) make 66 = 6,25;
    // the unmarked franc one has no rate and is left out, so the count of unmarked documents taken
    // as expenses is 1, not 2.
    auto *unmarked = document(day(2018, 2, 3), std::nullopt, "Unmarked");
    unmarked->setTax(dec("5.25"));
    auto *unmarkedFrancs = document(day(2018, 2, 4), std::nullopt, "Unmarked francs");
    unmarkedFrancs->setCurrencyCode(QStringLiteral("CHF"));
    unmarkedFrancs->setTax(dec("50"));
    auto *marked = document(day(2018, 2, 5), false, "Marked");
    marked->setTax(dec("1"));

    const auto vat = VatReturn::make({unmarked, unmarkedFrancs, marked});
    ASSERT_TRUE(vat);
    EXPECT_EQ(vat->figures().value(QStringLiteral("66")), QStringLiteral("6,25"));
    EXPECT_EQ(vat->warnings().unmarkedAsExpenses, 1);
    EXPECT_FALSE(vat->warnings().isEmpty());
    // The sentence on unmarked documents opens the text; on failure the whole text is printed.
    EXPECT_TRUE(vat->warningText().startsWith(
        QStringLiteral("1 document without an income or expense mark was counted as an expense.\n")))
        << qPrintable(vat->warningText());
    EXPECT_EQ(vat->warnings().leftOut.size(), 1);

    // A marked euro expense alone raises no warning of any kind, so both the warning structure and
    // the text are empty.
    const auto markedOnly = VatReturn::make({marked});
    ASSERT_TRUE(markedOnly);
    EXPECT_TRUE(markedOnly->warnings().isEmpty());
    EXPECT_TRUE(markedOnly->warningText().isEmpty());
}

TEST_F(VatReturnTest, NoDatedDocumentIsRefused)
{
    // Both the empty list and a list whose only document is undated leave no date for year and
    // period, and make fails with the no-dated-documents code.
    for (const QList<DocumentEntity *> &documents : {QList<DocumentEntity *>{}, {document(QDateTime())}}) {
        QVError error;
        EXPECT_FALSE(VatReturn::make(documents, &error));
        EXPECT_EQ(error.code(), VatReturn::kNoDatedDocuments);
    }
}

// `vat --out /dev/full` replaced the device with a regular file and reported success; a link's target was
// overwritten. A FIFO stands for the device here, which a test must not put at stake.
TEST_F(VatReturnTest, AReturnIsNeitherSavedOverADeviceNorThroughALink)
{
    // One income document gives write something to save; the targets below are the ones it must
    // turn away.
    auto *income = document(day(2018, 2, 3), true);
    income->setTaxForRate(dec("190"), dec("19"));
    const auto vat = VatReturn::make({income});
    ASSERT_TRUE(vat);
    const QString fifo = store.dir.filePath(QStringLiteral("fifo.steuerimport"));
    // A named pipe with owner-only permissions plays the target that is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString kept = store.dir.filePath(QStringLiteral("kept.txt"));
    QFile keptFile(kept);
    // The link's target holds four known bytes, read back at the end to show that nothing was
    // written through the link.
    ASSERT_TRUE(keptFile.open(QIODevice::WriteOnly) && keptFile.write("kept") == 4);
    keptFile.close();
    const QString link = store.dir.filePath(QStringLiteral("link.steuerimport"));
    ASSERT_TRUE(QFile::link(kept, link));
    // For each target, write fails, its error text names the path, and the path is still a link or
    // still not a regular file.
    for (const QString &target : {fifo, link}) {
        QVError error;
        EXPECT_FALSE(vat->write(target, &error)) << qPrintable(target);
        EXPECT_TRUE(error.localizedDescription().contains(target)) << qPrintable(error.localizedDescription());
        EXPECT_TRUE(QFileInfo(target).isSymLink() || !QFileInfo(target).isFile()) << "left as it was";
    }
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), QByteArray("kept"));
}

// The return is written to disk and read back twice: by this program's property-list reader, and
// by Python's plistlib with the result passed through JSON for comparison.
TEST_F(VatReturnTest, ThePropertyListReadsBackInAnotherReader)
{
    auto *income = document(day(2018, 2, 3), true);
    income->setTaxForRate(dec("190"), dec("19"));
    auto *expense = document(day(2018, 2, 20), false);
    expense->setTax(dec("1234.5"));
    const auto vat = VatReturn::make({income, expense});
    ASSERT_TRUE(vat);
    const QString path = store.dir.filePath(QStringLiteral("return.steuerimport"));
    QVError error;
    ASSERT_TRUE(vat->write(path, &error)) << error.toString().toStdString();

    // The expected file: a creator string, then the return with the correction flag false, the
    // figures by code as strings, the year as a string and period "2" for February; 190 of income
    // tax at 19 % gives the base 1000.
    const QVariantMap expected{
        {QStringLiteral("Ersteller"), QStringLiteral("Ordalo")},
        {QStringLiteral("UStVA"),
         QVariantMap{{QStringLiteral("Berichtigung"), false},
                     {QStringLiteral("Kennziffern"), QVariantMap{{QStringLiteral("81"), QStringLiteral("1000")},
                                                                 {QStringLiteral("66"), QStringLiteral("1234,50")}}},
                     {QStringLiteral("Veranlagungsjahr"), QStringLiteral("2018")},
                     {QStringLiteral("Voranmeldungszeitraum"), QStringLiteral("2")}}},
    };
    EXPECT_EQ(QVPropertyList::readFile(path), QVariant(expected));

    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Without python3 the test is skipped, after the first reader's check has already run.
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QProcess reader;
    reader.start(python, {QStringLiteral("-c"),
                          QStringLiteral("import json, plistlib, sys\n"
                                         "print(json.dumps(plistlib.load(open(sys.argv[1], 'rb'))))"),
                          path});
    // Gives the interpreter up to 30 seconds; a non-zero exit prints its error output.
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    // JSON keeps the strings and the boolean, so the decoded map compares equal to the same
    // expected map.
    EXPECT_EQ(QJsonDocument::fromJson(reader.readAllStandardOutput()).toVariant(), QVariant(expected));
}
