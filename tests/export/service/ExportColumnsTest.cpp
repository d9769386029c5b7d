// Export columns: the catalogue and the merge of a stored set, the editor's move, and the row values of
// documents made through the model (signs, currencies, one cell per visible column).

#include "tests/support/ExportTestLibrary.h"

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/ExportCsvFile.h"

#include <QLocale>

using namespace Qt::StringLiterals;

using exporttest::Doc;
using exporttest::ExportLibraryTest;
using exporttest::ids;

namespace {

// Configured tax rates; the catalogue gives one tax column per rate in this order, so tax19 comes
// before tax7, and a rate such as 16 or 5.5 that is missing here counts as no longer configured.
const QList<QVDecimal> kRates{QVDecimal(19), QVDecimal(7)};

TEST(ExportColumns, AFirstExportShowsTheDefaultColumnsAndOnePerRate)
{
    const QVariantList catalogue = ExportColumnCatalogue::catalogue(kRates, QStringLiteral("EUR"));
    // A null stored set merges to the catalogue's own layout; visible() then drops hidden columns,
    // leaving the defaults followed by tax19 and tax7.
    EXPECT_EQ(ids(ExportColumnCatalogue::visible(ExportColumnCatalogue::merged(QVariant(), catalogue))),
              QStringList({u"date"_s, u"provider"_s, u"category"_s, u"tags"_s, u"note"_s, u"taxNorm"_s, u"netNorm"_s,
                           u"amount"_s, u"tax19"_s, u"tax7"_s}));
    // Rate columns close the catalogue, and the default currency passed in appears in the net
    // header.
    EXPECT_EQ(ExportColumnCatalogue::headers(catalogue).last(), QStringLiteral("Tax 7%"));
    EXPECT_TRUE(ExportColumnCatalogue::headers(catalogue).contains(QStringLiteral("Net in EUR")));
}

TEST(ExportColumns, TheMergeKeepsTheUsersChoicesAndTakesTheCataloguesLayout)
{
    const QVariantList catalogue = ExportColumnCatalogue::catalogue(kRates, QStringLiteral("EUR"));
    // tax5.5 is not in kRates. date, note and gross are catalogue columns whose stored values
    // differ from the catalogue: a hidden flag, a title, a col of 9 and a sum of false.
    const QVariantList stored{
        QVariantMap{{u"id"_s, u"tax5.5"_s}, {u"title"_s, u"Tax 5.5%"_s}, {u"hidden"_s, false}},
        QVariantMap{{u"id"_s, u"date"_s}, {u"title"_s, u"Datum"_s}, {u"hidden"_s, true}},
        QVariantMap{{u"id"_s, u"note"_s}, {u"title"_s, u"Note"_s}, {u"hidden"_s, false}, {u"col"_s, 9}},
        QVariantMap{{u"id"_s, u"gross"_s}, {u"title"_s, u"Amount"_s}, {u"hidden"_s, false}, {u"sum"_s, false}},
    };
    // Stored columns keep their stored order. Catalogue columns missing from the stored set are
    // appended after them, so the result has one more column than the catalogue, the kept tax5.5.
    const QVariantList merged = ExportColumnCatalogue::merged(stored, catalogue);
    const QStringList order = ids(merged);
    EXPECT_EQ(order.mid(0, 4), QStringList({u"tax5.5"_s, u"date"_s, u"note"_s, u"gross"_s}))
        << "stored order and a dropped rate";
    EXPECT_EQ(order.size(), catalogue.size() + 1);
    EXPECT_EQ(order.last(), QStringLiteral("tax7")) << "a new rate comes at the end";
    // hidden and title count as the user's choices and survive the merge.
    const QVariantMap date = merged.at(1).toMap();
    EXPECT_TRUE(date.value(u"hidden"_s).toBool());
    EXPECT_EQ(date.value(u"title"_s).toString(), QStringLiteral("Datum"));
    // col and sum count as layout and come from the catalogue: the stored col 9 becomes 3 and the
    // stored sum false becomes true.
    EXPECT_EQ(merged.at(2).toMap().value(u"col"_s).toInt(), 3);
    EXPECT_TRUE(merged.at(3).toMap().value(u"sum"_s).toBool());
}

TEST(ExportColumns, DraggingARowMovesItBetweenTheOthers)
{
    const QVariantList four{0, 1, 2, 3};
    auto order = [](const QVariantList &list) {
        QList<int> values;
        for (const QVariant &v : list)
            values.append(v.toInt());
        return values;
    };
    // The item lands in front of the item that stood at the target index: moving 0 to 3 puts it
    // before 3, giving 1,2,0,3; moving 3 to 1 puts it before 1, giving 0,3,1,2.
    EXPECT_EQ(order(ExportColumnCatalogue::moved(four, 0, 3)), QList<int>({1, 2, 0, 3}));
    EXPECT_EQ(order(ExportColumnCatalogue::moved(four, 3, 1)), QList<int>({0, 3, 1, 2}));
    // A source index outside the list leaves the order unchanged.
    EXPECT_EQ(order(ExportColumnCatalogue::moved(four, 7, 1)), QList<int>({0, 1, 2, 3}));
}

// Documents come from the fixture's add(), which makes them through the library's model.
class ExportRowsTest : public ExportLibraryTest {};

TEST_F(ExportRowsTest, ExpensesAreNegativeWithSignAndIncomesStayPositive)
{
    auto *expense =
        add({.title = u"Chair"_s, .sender = u"ACME"_s, .gross = u"119.00"_s, .tax = u"19.00"_s, .rate = u"19"_s});
    // credit marks an income, whose amounts stay positive even when signing is asked for.
    auto *income = add({.title = u"Fee"_s, .gross = u"595.00"_s, .tax = u"95.00"_s, .rate = u"19"_s, .credit = true});
    auto *foreign = add({.title = u"Flight"_s, .gross = u"100.00"_s, .currency = u"USD"_s});
    foreign->setExchangeRate(QVDecimal::fromString(QStringLiteral("0.9")));
    // The expense is in the default currency but still gets a rate. This shows that the
    // exchangeRate column stays empty for it anyway.
    expense->setExchangeRate(QVDecimal::fromString(QStringLiteral("0.9")));

    // With sign true, an expense's gross, tax and matching rate column turn negative: 119 becomes
    // -119 and 19 becomes -19.
    const QVariantMap signedRow = ExportColumnCatalogue::valuesForDocument(*expense, true, kRates);
    EXPECT_EQ(signedRow.value(u"gross"_s).value<QVDecimal>(), QVDecimal::fromString(QStringLiteral("-119")));
    EXPECT_EQ(signedRow.value(u"tax"_s).value<QVDecimal>(), QVDecimal::fromString(QStringLiteral("-19")));
    EXPECT_EQ(signedRow.value(u"tax19"_s).value<QVDecimal>(), QVDecimal::fromString(QStringLiteral("-19")));
    // A rate the document does not use gives an empty value, not zero.
    EXPECT_EQ(signedRow.value(u"tax7"_s).toString(), QString());
    EXPECT_EQ(signedRow.value(u"provider"_s).toString(), QStringLiteral("ACME"));
    EXPECT_EQ(signedRow.value(u"category"_s).toString(), QString());
    EXPECT_EQ(signedRow.value(u"exchangeRate"_s).toString(), QString()) << "the default currency has no rate";
    // With sign false, the same expense keeps its positive 119.
    EXPECT_EQ(ExportColumnCatalogue::valuesForDocument(*expense, false, kRates).value(u"gross"_s).value<QVDecimal>(),
              QVDecimal(119));
    EXPECT_EQ(ExportColumnCatalogue::valuesForDocument(*income, true, kRates).value(u"gross"_s).value<QVDecimal>(),
              QVDecimal(595));
    EXPECT_EQ(
        ExportColumnCatalogue::valuesForDocument(*foreign, true, kRates).value(u"exchangeRate"_s).value<QVDecimal>(),
        QVDecimal::fromString(QStringLiteral("0.9")));
}

TEST_F(ExportRowsTest, EveryVisibleColumnGivesOneCellEvenWithoutAValue)
{
    auto *document = add({.title = u"Chair"_s, .gross = u"119.00"_s, .tax = u"19.00"_s, .rate = u"19"_s});
    QVariantList columns = ExportColumnCatalogue::catalogue(kRates, QStringLiteral("EUR"));
    // tax16 is not among kRates. Putting it first shifts every catalogue column one place to the
    // right.
    columns.prepend(QVariantMap{{u"id"_s, u"tax16"_s}, {u"title"_s, u"Tax 16%"_s}, {u"hidden"_s, false}});
    const QVariantList row =
        ExportColumnCatalogue::outputRow(ExportColumnCatalogue::valuesForDocument(*document, true, kRates), columns);
    // Each column yields one cell, including the unknown rate, so the row stays aligned with the
    // headers.
    ASSERT_EQ(row.size(), ExportColumnCatalogue::headers(columns).size());
    EXPECT_EQ(row.first().toString(), QString()) << "a rate no longer configured";
    EXPECT_EQ(ExportCsvFile::fieldText(row.at(1)), document->dateString()) << "the date, as the CSV writes it";
    // tax19 sits at index 8 of the catalogue and moves to index 9 after the prepend.
    EXPECT_EQ(row.at(9).value<QVDecimal>(), QVDecimal::fromString(QStringLiteral("-19"))) << "tax19 under its title";
}

// The row made for the resolved columns alone is the row of all the document's values, column for column: every
// column of the catalogue shown, a rate no longer configured and an unknown column among them.
TEST_F(ExportRowsTest, RowsOfResolvedColumnsAreTheRowsOfAllValues)
{
    auto *plain =
        add({.title = u"Chair"_s, .sender = u"ACME"_s, .gross = u"119.00"_s, .tax = u"19.00"_s, .rate = u"19"_s});
    // The payment date and the exchange rate date are set so their columns carry text rather than
    // empty cells.
    plain->setPaymentDate(QDateTime(QDate(2024, 3, 9), QTime(9, 30)));
    auto *foreign = add({.title = u"Flight"_s, .gross = u"100.00"_s, .credit = true, .currency = u"USD"_s});
    foreign->setExchangeRate(QVDecimal::fromString(QStringLiteral("0.9")));
    foreign->setExchangeRateDate(QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    QStringList shown = ids(ExportColumnCatalogue::catalogue(kRates, QStringLiteral("EUR")));
    // Besides the catalogue, tax16 is a rate no longer configured, nothing is an id no column
    // knows, and type is added by id.
    shown += {u"tax16"_s, u"nothing"_s, u"type"_s};
    // columnRefs resolves the ids once. The overload of outputRow that takes these refs must give
    // the same cells as the lookup through the full value map.
    const auto columns = ExportColumnCatalogue::columnRefs(shown, kRates);
    for (const bool sign : {true, false})
        for (auto *document : {plain, foreign}) {
            SCOPED_TRACE(document->title().toStdString() + (sign ? " signed" : ""));
            const QVariantList all = ExportColumnCatalogue::outputRow(
                ExportColumnCatalogue::valuesForDocument(*document, sign, kRates), shown);
            const QVariantList made = ExportColumnCatalogue::outputRow(*document, sign, kRates, columns);
            ASSERT_EQ(made.size(), all.size());
            // Cells are compared as the CSV writes them, so values of different types that print
            // the same text count as equal.
            for (qsizetype i = 0; i < all.size(); ++i)
                EXPECT_EQ(ExportCsvFile::fieldText(made[i]), ExportCsvFile::fieldText(all[i]))
                    << shown[i].toStdString();
        }
}

// The rows of saved documents, read from the store without their objects, are the rows their objects give, for
// every column but the export file name; a change not saved yet shows as the objects hold it.
TEST_F(ExportRowsTest, RowsReadFromTheStoreAreTheRowsOfTheObjects)
{
    auto *plain = add({.title = u"Chair"_s,
                       .sender = u"ACME"_s,
                       .category = u"Office"_s,
                       .gross = u"119.00"_s,
                       .tax = u"19.00"_s,
                       .rate = u"19"_s});
    plain->setPaymentDate(QDateTime(QDate(2024, 3, 9), QTime(9, 30)));
    // The notes hold a semicolon and quotes, so the text written into the store has to come back
    // exactly.
    plain->setNotes(u"paid; \"cash\""_s);
    auto *foreign = add({.title = u"Flight"_s, .gross = u"100.00"_s, .credit = true, .currency = u"USD"_s});
    foreign->setExchangeRate(QVDecimal::fromString(QStringLiteral("0.9")));
    foreign->setExchangeRateDate(QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    // The amount is set apart from gross, so the rows from the store must use the saved amount.
    foreign->setAmount(QVDecimal(90));
    // A document with almost no fields covers the empty columns.
    auto *bare = add({.gross = u"0"_s});
    QVError error;
    // The store rows are read from saved data, so the save has to succeed first.
    ASSERT_TRUE(m_library->moc()->save(&error)) << error.toString().toStdString();
    const QList<DocumentEntity *> documents{plain, foreign, bare};
    QStringList shown = ids(ExportColumnCatalogue::catalogue(kRates, QStringLiteral("EUR")));
    // The export file name is left out, because the rows from the store are only expected to match
    // the objects' rows in every other column.
    shown.removeAll(u"filename"_s);
    shown += {u"tax16"_s, u"nothing"_s, u"type"_s};
    const auto columns = ExportColumnCatalogue::columnRefs(shown, kRates);
    const auto rows = [&](bool sign) {
        QList<QStringList> texts;
        // forEachOutputRow gets the documents and the id list, not the resolved refs, and hands
        // each row to the callback as a list of values.
        ExportColumnCatalogue::forEachOutputRow(documents, sign, kRates, shown, [&](const QVariantList &row) {
            QStringList cells;
            for (const QVariant &value : row)
                cells.append(ExportCsvFile::fieldText(value));
            texts.append(cells);
            return true;
        });
        return texts;
    };
    for (const bool sign : {true, false}) {
        SCOPED_TRACE(sign ? "signed" : "unsigned");
        const QList<QStringList> stored = rows(sign);
        // One row per document, in the order the documents were passed.
        ASSERT_EQ(stored.size(), documents.size());
        for (qsizetype d = 0; d < documents.size(); ++d) {
            QStringList expected;
            for (const QVariant &value : ExportColumnCatalogue::outputRow(*documents[d], sign, kRates, columns))
                expected.append(ExportCsvFile::fieldText(value));
            EXPECT_EQ(stored[d], expected) << d;
        }
    }

    // This change is never saved, yet the next read must already show it, as the object holds it.
    plain->setNotes(u"not saved"_s);
    EXPECT_TRUE(rows(true).first().contains(u"not saved"_s));
}

// One CSV case: a trace label, the single field value, and the exact bytes of the line makeCSVLine
// is expected to write.
struct FieldCase {
    const char *name;
    QVariant value;
    QByteArray line;
};

TEST(ExportCSV, FieldsStayInTheirCellsAndNeverRunAsFormulas)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Every field is quoted and inner quotes are doubled. A text starting with =, -, a tab or a
    // carriage return gets a leading apostrophe. Control characters 0x01, 0x1b and 0x7f are
    // dropped while a tab inside the text stays. A decimal stays a plain number even when
    // negative, and a null value gives an empty quoted field.
    const QList<FieldCase> cases{
        {"semicolon, line end and quotes", QStringLiteral("a;b\n\"c\""), "\"a;b\n\"\"c\"\"\"\n"},
        {"formula", QStringLiteral("=SUM(A1:A2)"), "\"'=SUM(A1:A2)\"\n"},
        {"plus, at and minus", QStringLiteral("-2+3"), "\"'-2+3\"\n"},
        {"tab first", QStringLiteral("\t=1+1"), "\"'\t=1+1\"\n"},
        {"carriage return first", QStringLiteral("\r=1+1"), "\"'\r=1+1\"\n"},
        {"control characters",
         QStringLiteral("A") + QChar(0x01) + QStringLiteral("C") + QChar(0x1b) + QChar(0x7f) + QStringLiteral("ME\tx"),
         "\"ACME\tx\"\n"},
        {"negative amount stays a number", QVariant::fromValue(QVDecimal::fromString(QStringLiteral("-1234.5"))),
         "\"-1.234,50\"\n"},
        {"German grouping", QVariant::fromValue(QVDecimal::fromString(QStringLiteral("1234.5"))), "\"1.234,50\"\n"},
        {"nothing", QVariant(), "\"\"\n"},
    };
    for (const FieldCase &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ExportCsvFile::makeCSVLine({row.value}), row.line);
    }
    // Fields are separated by semicolons and the line ends with a single newline.
    EXPECT_EQ(ExportCsvFile::makeCSVLine({QStringLiteral("a"), QStringLiteral("b")}), QByteArray("\"a\";\"b\"\n"));
    QLocale::setDefault(QLocale::c());
}

} // namespace
