// One library in euros with every kind of figure (euros of two and three places, pounds with and without a rate,
// yen with a converted amount and no rate, dollars with a rate and no converted amount, dinars, two rates in one
// document, income, a credit note) and one table of the figures every output must show: the CSV's text, the
// spreadsheet's values, number formats and sums (grouped sheets too), the report's text, the dashboard, the VAT
// return and the list's text. Run in C and in German, the table's texts in the locale's notation.

#include "tests/support/ExportTestLibrary.h"

#include "window/dashboard/DashboardCalculator.h"
#include "window/dashboard/DashboardSnapshot.h"
#include "window/list/DocumentListModel.h"
#include "window/list/DocumentListQuery.h"

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/QVExport.h"
#include "export/service/ReportRows.h"

#include "model/VatReturn.h"

#include "kit/QVLocalize.h"

#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

// The columns of the table, by identifier.
const QStringList kIds{u"tax"_s,          u"gross"_s, u"taxNorm"_s, u"netNorm"_s, u"amount"_s,
                       u"exchangeRate"_s, u"tax19"_s, u"tax7"_s,    u"tax20"_s};
// A figure in the library's currency that cannot be given: an empty cell, "no exchange rate" in the report.
const QString kNoRate = u"?"_s;

struct Bill {
    QString title, sender, category, currency, gross, tax;
    QList<std::pair<QString, QString>> lines; // percent, amount
    bool credit;
    QString exchangeRate, amount;
    // What every output shows of it, signed (an expense negative), in the C locale, in the order of kIds; "" for
    // an empty cell.
    QStringList shown;
};

// clang-format off
const QList<Bill> kBills{
    {u"Office"_s, u"Paper Co"_s, u"Office"_s, u"EUR"_s, u"119.00"_s, u"19.00"_s, {{u"19"_s, u"19.00"_s}}, false, {}, {},
     {u"-19.00"_s, u"-119.00"_s, u"-19.00"_s, u"-100.00"_s, u"-119.00"_s, {}, u"-19.00"_s, {}, {}}},
    {u"Sale"_s, {}, u"Revenues"_s, u"EUR"_s, u"107.00"_s, u"7.00"_s, {{u"7"_s, u"7.00"_s}}, true, {}, {},
     {u"7.00"_s, u"107.00"_s, u"7.00"_s, u"100.00"_s, u"107.00"_s, {}, {}, u"7.00"_s, {}}},
    // Both a rate and a converted amount: the amount stands, net and tax are converted with the rate.
    {u"Hotel"_s, {}, u"Travel"_s, u"GBP"_s, u"72.00"_s, u"12.00"_s, {{u"20"_s, u"12.00"_s}}, false, u"1.2"_s, u"86.40"_s,
     {u"-12.00"_s, u"-72.00"_s, u"-14.40"_s, u"-72.00"_s, u"-86.40"_s, u"1.2"_s, {}, {}, u"-14.40"_s}},
    // Neither: in no sum.
    {u"Train"_s, {}, u"Travel"_s, u"GBP"_s, u"45.00"_s, u"7.50"_s, {{u"20"_s, u"7.50"_s}}, false, {}, {},
     {u"-7.50"_s, u"-45.00"_s, kNoRate, kNoRate, kNoRate, {}, {}, {}, kNoRate}},
    // A converted amount without a rate: in the sums with it.
    {u"Tokyo"_s, {}, {}, u"JPY"_s, u"12345"_s, {}, {}, false, {}, u"75.30"_s,
     {{}, u"-12,345"_s, {}, u"-75.30"_s, u"-75.30"_s, {}, {}, {}, {}}},
    // A rate without a converted amount: converted with it.
    {u"Software"_s, {}, {}, u"USD"_s, u"119.00"_s, u"19.00"_s, {{u"19"_s, u"19.00"_s}}, false, u"0.9"_s, {},
     {u"-19.00"_s, u"-119.00"_s, u"-17.10"_s, u"-90.00"_s, u"-107.10"_s, u"0.9"_s, u"-17.10"_s, {}, {}}},
    {u"Manama"_s, u"Zeta"_s, {}, u"BHD"_s, u"1234.567"_s, u"58.789"_s, {{u"5"_s, u"58.789"_s}}, false, {}, {},
     {u"-58.789"_s, u"-1,234.567"_s, kNoRate, kNoRate, kNoRate, {}, {}, {}, {}}},
    // Two rates of 0.015 each once converted: they add up to the tax of 0.03, not 0.02 + 0.02.
    {u"Split"_s, {}, {}, u"GBP"_s, u"0.12"_s, u"0.02"_s, {{u"19"_s, u"0.01"_s}, {u"7"_s, u"0.01"_s}}, false,
     u"1.4321"_s, {},
     {u"-0.02"_s, u"-0.12"_s, u"-0.03"_s, u"-0.14"_s, u"-0.17"_s, u"1.4321"_s, u"-0.01"_s, u"-0.02"_s, {}}},
    // Three places in euros: shown half up, the net and tax that add up to the amount.
    {u"Stamps"_s, {}, u"Office"_s, u"EUR"_s, u"10.005"_s, u"1.597"_s, {{u"19"_s, u"1.597"_s}}, false, {}, {},
     {u"-1.60"_s, u"-10.01"_s, u"-1.60"_s, u"-8.41"_s, u"-10.01"_s, {}, u"-1.60"_s, {}, {}}},
    {u"Credit note"_s, {}, u"Office"_s, u"EUR"_s, u"-23.80"_s, u"-3.80"_s, {{u"19"_s, u"-3.80"_s}}, false, {}, {},
     {u"3.80"_s, u"23.80"_s, u"3.80"_s, u"20.00"_s, u"23.80"_s, {}, u"3.80"_s, {}, {}}},
};
// clang-format on
// The dashboard's tax text: each currency's tax as its rows show it, the library's first.
const QString kDashboardTax = u"-9.80 EUR<br>-19.52 GBP<br>-19.00 USD<br>-58.789 BHD<br>"_s;

bool german()
{
    return QLocale().decimalPoint() == u',';
}

// A text of the table as the locale writes it.
QString local(QString text)
{
    if (!german())
        return text;
    for (QChar &c : text)
        c = c == u'.' ? u',' : c == u',' ? u'.' : c;
    return text;
}

QVDecimal decimal(const QString &cText)
{
    return QVDecimal::fromString(QString(cText).remove(u','));
}

bool isFigure(const QString &cText)
{
    return !cText.isEmpty() && cText != kNoRate;
}

int placesOf(const QString &cText)
{
    const qsizetype point = cText.indexOf(u'.');
    return point < 0 ? 0 : int(cText.size() - point - 1);
}

// The spreadsheet's number format of that many places.
QString formatOf(int places)
{
    return places > 0 ? u"#,##0."_s + QString(places, u'0') : u"#,##0"_s;
}

QString textOf(const QVDecimal &value, int places)
{
    QString text = value.roundedToDecimalPlaces(places).toString();
    const qsizetype point = text.indexOf(u'.');
    const int has = point < 0 ? 0 : int(text.size() - point - 1);
    if (places > 0 && point < 0)
        text += u'.';
    text += QString(places - has, u'0');
    // Grouped by thousands, as the table writes figures.
    const qsizetype end = text.contains(u'.') ? text.indexOf(u'.') : text.size();
    for (qsizetype at = end - 3; at > (text.startsWith(u'-') ? 1 : 0); at -= 3)
        text.insert(at, u',');
    return text;
}

// Every workbook's sheet: each cell's value and number format, and for a sum the cells it names added one after
// the other in doubles, as the spreadsheet adds them, beside the value the file keeps for it.
const QString kReadSheets = QStringLiteral(R"py(
import json, sys, openpyxl
from openpyxl.utils import range_boundaries
book = openpyxl.load_workbook(sys.argv[1])
kept = openpyxl.load_workbook(sys.argv[1], data_only=True)
sheets = []
for sheet, cache in zip(book.worksheets, kept.worksheets):
    rows = []
    for row, cached in zip(sheet.iter_rows(), cache.iter_rows()):
        cells = []
        for c, k in zip(row, cached):
            v = c.value
            cell = {"v": v if v is None or isinstance(v, (int, float, str)) else str(v), "f": c.number_format}
            if isinstance(v, str) and v.startswith("=SUM("):
                lo_col, lo_row, hi_col, hi_row = range_boundaries(v[5:-1].replace("$", ""))
                total = 0.0
                for r in sheet.iter_rows(min_row=lo_row, max_row=hi_row, min_col=lo_col, max_col=hi_col):
                    for x in r:
                        if isinstance(x.value, (int, float)):
                            total += x.value
                cell["sum"] = total
                cell["kept"] = k.value
            cells.append(cell)
        rows.append(cells)
    sheets.append({"name": sheet.title, "rows": rows})
print(json.dumps(sheets))
)py");

class FiguresAgreeTest : public exporttest::ExportLibraryTest {
protected:
    void SetUp() override
    {
        ExportLibraryTest::SetUp();
        m_library->settings()->setObjectForKey(u"EUR"_s, u"QVDefaultCurrency"_s);
        for (const Bill &bill : kBills) {
            QVariantList details;
            for (const auto &[percent, amount] : bill.lines)
                details.append(QVariantMap{{u"percent"_s, percent}, {u"value"_s, amount}});
            QVariantMap amounts;
            if (!bill.exchangeRate.isEmpty())
                amounts.insert(u"exchangeRate"_s, bill.exchangeRate);
            if (!bill.amount.isEmpty())
                amounts.insert(u"gross"_s, bill.amount);
            QVariantMap object{{u"title"_s, bill.title},
                               {u"isCredit"_s, bill.credit},
                               {u"date"_s, u"2024-03-05T11:00:00.000Z"_s},
                               {u"amounts"_s, amounts},
                               {u"amountsOriginal"_s, QVariantMap{{u"gross"_s, bill.gross},
                                                                  {u"tax"_s, bill.tax},
                                                                  {u"currency"_s, bill.currency},
                                                                  {u"taxDetails"_s, details}}}};
            if (!bill.sender.isEmpty())
                object.insert(u"provider"_s, QVariantMap{{u"title"_s, bill.sender}});
            if (!bill.category.isEmpty())
                object.insert(u"category"_s, QVariantMap{{u"title"_s, bill.category}});
            DocumentEntity *document = DocumentObject::insertFromJSONObject(*m_library->moc(), object, m_dir.path());
            ASSERT_TRUE(document);
            m_documents.append(document);
        }
        ASSERT_TRUE(m_library->moc()->save());

        m_settings = signedSettings([](const QString &id) { return kIds.contains(id) || id == u"title"_s; });
        for (const QVariant &column : ExportColumnCatalogue::visible(m_settings.columns))
            m_titles.insert(column.toMap().value(u"id"_s).toString(), column.toMap().value(u"title"_s).toString());
    }

    // The table's figure of a column summed over the documents that pass `take`; none when no document has one.
    static std::optional<QVDecimal> sum(qsizetype column, const std::function<bool(const Bill &)> &take = {})
    {
        std::optional<QVDecimal> total;
        for (const Bill &bill : kBills)
            if (isFigure(bill.shown.at(column)) && (!take || take(bill)))
                total = total.value_or(QVDecimal::zero()) + decimal(bill.shown.at(column));
        return total;
    }
    static qsizetype column(const QString &id) { return kIds.indexOf(id); }
    static bool inSums(const Bill &bill) { return bill.shown.at(column(u"amount"_s)) != kNoRate; }

    QJsonArray workbook(const QString &path) const
    {
        int code = -1;
        const QByteArray json = testsupport::runCommand(u"/usr/bin/python3"_s, {u"-c"_s, kReadSheets, path}, &code);
        EXPECT_EQ(code, 0);
        return QJsonDocument::fromJson(json).array();
    }

    // The rows of one sheet against the table: each figure shown as the table has it in the number format of its
    // places; the sums those of the sheet's documents, kept as the spreadsheet adds them up.
    void checkSheet(const QJsonObject &sheet, const QList<const Bill *> &bills) const
    {
        SCOPED_TRACE(sheet.value(u"name"_s).toString().toStdString());
        const QJsonArray rows = sheet.value(u"rows"_s).toArray();
        ASSERT_GT(rows.size(), bills.size() + 1);
        const QJsonArray header = rows.at(0).toArray();
        for (qsizetype k = 0; k < header.size(); ++k) {
            const QString id = m_titles.key(header.at(k).toObject().value(u"v"_s).toString());
            const qsizetype c = column(id);
            if (c < 0)
                continue;
            for (qsizetype row = 0; row < bills.size(); ++row) {
                const QString expected = bills.at(row)->shown.at(c);
                const QJsonObject cell = rows.at(row + 1).toArray().at(k).toObject();
                SCOPED_TRACE(QStringLiteral("%1 of %2").arg(id, bills.at(row)->title).toStdString());
                if (!isFigure(expected)) {
                    EXPECT_TRUE(cell.value(u"v"_s).isNull() || cell.value(u"v"_s).toString().isEmpty());
                    continue;
                }
                ASSERT_TRUE(cell.value(u"v"_s).isDouble());
                const int places = placesOf(expected);
                // As the spreadsheet shows it: its value to fifteen digits, rounded to the format's places.
                const QVDecimal value = QVDecimal::fromString(QString::number(cell.value(u"v"_s).toDouble(), 'g', 15));
                EXPECT_EQ(textOf(value, places), expected);
                EXPECT_EQ(cell.value(u"f"_s).toString(), formatOf(places));
            }
            const QJsonObject sumCell = rows.at(bills.size() + 1).toArray().at(k).toObject();
            QVDecimal expected = QVDecimal::zero();
            for (const Bill *bill : bills)
                if (isFigure(bill->shown.at(c)))
                    expected += decimal(bill->shown.at(c));
            const bool ownColumn = id == u"tax"_s || id == u"gross"_s;
            QSet<QString> currencies;
            for (const Bill *bill : bills)
                if (isFigure(bill->shown.at(c)))
                    currencies.insert(bill->currency);
            if (id == u"exchangeRate"_s || (ownColumn && currencies.size() > 1)) {
                EXPECT_FALSE(sumCell.contains(u"sum"_s)) << id.toStdString() << ": no sum";
                continue;
            }
            ASSERT_TRUE(sumCell.contains(u"sum"_s)) << id.toStdString();
            const double added = sumCell.value(u"sum"_s).toDouble();
            // The file keeps sixteen digits; the spreadsheet shows fifteen.
            EXPECT_EQ(QString::number(sumCell.value(u"kept"_s).toDouble(), 'g', 15), QString::number(added, 'g', 15))
                << id.toStdString() << ": the kept sum";
            // A sum of one currency's figures in that currency's places.
            int places = 2;
            for (const Bill *bill : bills)
                if (ownColumn && isFigure(bill->shown.at(c)))
                    places = placesOf(bill->shown.at(c));
            EXPECT_EQ(textOf(QVDecimal::fromString(QString::number(added, 'g', 15)), places), textOf(expected, places))
                << id.toStdString();
            EXPECT_EQ(sumCell.value(u"f"_s).toString(), formatOf(places)) << id.toStdString();
        }
    }

    QList<DocumentEntity *> m_documents;
    ExportSettings m_settings;
    QHash<QString, QString> m_titles; // column identifier to title
};

TEST_F(FiguresAgreeTest, EveryOutputShowsTheTablesFigures)
{
    ExportOptions options;
    options.xls = options.csv = true;
    options.pdf = options.pdfFormatted = false;
    const QString target = out(u"export"_s);
    const ExportResult result = QVExport::run(m_documents, target, options, m_settings);
    ASSERT_TRUE(result.ok()) << result.failures.join(u'\n').toStdString();
    options.csv = false;
    options.xlsGrouped = true;
    const QString grouped = out(u"grouped"_s);
    ASSERT_TRUE(QVExport::run(m_documents, grouped, options, m_settings).ok());

    // The documents in no sum, named once.
    QStringList notInSums;
    for (const Bill &bill : kBills)
        if (!inSums(bill))
            notInSums.append(u"%1 (%2\u00A0%3)"_s.arg(bill.title, bill.currency,
                                                      local(QString(bill.shown.at(column(u"gross"_s))).remove(u'-'))));
    EXPECT_EQ(result.notInSums, notInSums);

    // The CSV: every cell as the table writes it.
    {
        SCOPED_TRACE("CSV");
        const QStringList lines = exporttest::readText(target + u"/Ordalo.csv"_s).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), kBills.size() + 1);
        const auto fields = [](const QString &line) { return line.mid(1, line.size() - 2).split(u"\";\""_s); };
        const QStringList header = fields(lines.first());
        for (qsizetype row = 0; row < kBills.size(); ++row) {
            const QStringList cells = fields(lines.at(row + 1));
            for (qsizetype c = 0; c < kIds.size(); ++c) {
                const QString expected = kBills.at(row).shown.at(c);
                EXPECT_EQ(cells.value(header.indexOf(m_titles.value(kIds.at(c)))),
                          isFigure(expected) ? local(expected) : QString())
                    << kIds.at(c).toStdString() << " of " << kBills.at(row).title.toStdString();
            }
        }
    }

    // The spreadsheet, then the same by category: one sheet of all, one sheet of each category.
    {
        SCOPED_TRACE("XLSX");
        QList<const Bill *> all;
        for (const Bill &bill : kBills)
            all.append(&bill);
        const QJsonArray sheets = workbook(target + u"/Ordalo.xlsx"_s);
        ASSERT_EQ(sheets.size(), 1);
        checkSheet(sheets.at(0).toObject(), all);
        const QJsonArray byCategory = workbook(grouped + u"/Ordalo.xlsx"_s);
        QStringList names;
        for (const QJsonValue &sheet : byCategory) {
            const QString name = sheet.toObject().value(u"name"_s).toString();
            names.append(name);
            QList<const Bill *> own;
            for (const Bill &bill : kBills)
                if (bill.category == name || (bill.category.isEmpty() && name == qv::localize(u"Unassigned"_s)))
                    own.append(&bill);
            checkSheet(sheet.toObject(), own);
        }
        EXPECT_EQ(names, (QStringList{qv::localize(u"Unassigned"_s), u"Office"_s, u"Revenues"_s, u"Travel"_s}));
    }

    // The report: every cell as the table writes it, a rate with five places at least, the sums those of the
    // table, and the documents in no sum summed in their own currencies under it.
    {
        SCOPED_TRACE("report");
        const QList<QVariantMap> rows =
            ReportRows::rows(m_documents, true, true, m_settings.taxRates, m_settings.columns);
        ASSERT_GT(rows.size(), kBills.size());
        for (qsizetype row = 0; row < kBills.size(); ++row) {
            for (qsizetype c = 0; c < kIds.size(); ++c) {
                QString expected = kBills.at(row).shown.at(c);
                if (expected == kNoRate)
                    expected = qv::localize(u"no exchange rate"_s);
                else if (kIds.at(c) == u"exchangeRate"_s && !expected.isEmpty())
                    expected = local(textOf(decimal(expected), std::max(5, placesOf(expected))));
                else
                    expected = local(expected);
                EXPECT_EQ(rows.at(row).value(kIds.at(c)).toString(), expected)
                    << kIds.at(c).toStdString() << " of " << kBills.at(row).title.toStdString();
            }
        }
        const QVariantMap sums = rows.at(kBills.size());
        for (const QString &id : {u"taxNorm"_s, u"netNorm"_s, u"amount"_s, u"tax19"_s, u"tax7"_s, u"tax20"_s})
            EXPECT_EQ(sums.value(id).toString(), local(textOf(*sum(column(id)), 2))) << id.toStdString();
        EXPECT_FALSE(sums.contains(u"gross"_s)) << "a sum of five currencies";
        QStringList unconverted;
        for (qsizetype row = kBills.size() + 1; row < rows.size(); ++row)
            unconverted.append(rows.at(row).value(u"amount"_s).toString());
        for (const Bill &bill : kBills)
            if (!inSums(bill))
                EXPECT_TRUE(
                    unconverted.contains(u"%1\u00A0%2"_s.arg(local(bill.shown.at(column(u"gross"_s))), bill.currency)))
                    << bill.title.toStdString() << " in " << unconverted.join(u" | ").toStdString();
    }

    // The dashboard: its sums those of the table, its sections count and rank only documents in the sums.
    {
        SCOPED_TRACE("dashboard");
        const QJsonObject dashboard = *DashboardCalculator(DashboardTexts::current())
                                           .calculate(DashboardSnapshot::take(m_documents, u"All"_s, u"EUR"_s));
        const qsizetype amount = column(u"amount"_s);
        EXPECT_EQ(dashboard.value(u"gross"_s).toString(), local(textOf(*sum(amount), 2)));
        EXPECT_EQ(dashboard.value(u"net"_s).toString(), local(textOf(*sum(column(u"netNorm"_s)), 2)));
        EXPECT_EQ(dashboard.value(u"tax"_s).toString(), local(kDashboardTax));
        for (const bool credit : {true, false}) {
            const QJsonObject section = dashboard.value(credit ? u"credit"_s : u"debit"_s).toObject();
            const auto ofSection = [credit](const Bill &bill) { return bill.credit == credit && inSums(bill); };
            const QVDecimal gross = *sum(amount, ofSection) * QVDecimal(credit ? 1 : -1);
            EXPECT_EQ(section.value(u"gross"_s).toString(), local(textOf(gross, 2))) << credit;
            EXPECT_EQ(section.value(u"count"_s).toInt(), std::count_if(kBills.cbegin(), kBills.cend(), ofSection))
                << credit;
            for (const auto &[key, field] :
                 {std::pair{u"category"_s, &Bill::category}, std::pair{u"sender"_s, &Bill::sender}}) {
                QMap<QString, QString> ranked, expected;
                for (const QJsonValue &entry : section.value(key).toArray())
                    ranked.insert(entry.toObject().value(u"title"_s).toString(),
                                  entry.toObject().value(u"sum"_s).toString());
                const auto member = field;
                for (const Bill &bill : kBills) {
                    if (!ofSection(bill))
                        continue;
                    const QString title = bill.*member;
                    const QString group = title.isEmpty() ? DashboardTexts::current().unassigned : title;
                    if (!expected.contains(group)) {
                        const QVDecimal value =
                            *sum(amount, [&](const Bill &other) { return ofSection(other) && other.*member == title; });
                        expected.insert(group, local(textOf(value * QVDecimal(credit ? 1 : -1), 2)));
                    }
                }
                EXPECT_EQ(ranked, expected) << key.toStdString() << " of " << credit;
            }
        }
    }

    // The VAT return: the input tax that of the table's expenses in the sums, every other currency in them
    // converted and those in no sum left out.
    {
        SCOPED_TRACE("VAT return");
        const std::optional<VatReturn> vat = VatReturn::make(m_documents);
        ASSERT_TRUE(vat);
        const QVDecimal inputTax = -*sum(column(u"taxNorm"_s), [](const Bill &bill) { return !bill.credit; });
        EXPECT_EQ(vat->figures().value(u"66"_s), textOf(inputTax, 2).replace(u'.', u','));
        EXPECT_EQ(vat->figures().value(u"86"_s), u"100"_s);
        qsizetype converted = 0, leftOut = 0;
        for (const Bill &bill : kBills)
            if (bill.currency != u"EUR"_s)
                ++(inSums(bill) ? converted : leftOut);
        EXPECT_EQ(vat->warnings().converted.size(), converted) << vat->warnings().converted.join(u", ").toStdString();
        EXPECT_EQ(vat->warnings().leftOut.size(), leftOut) << vat->warnings().leftOut.join(u", ").toStdString();
    }

    // The list: each document's own amount and its figures in euros, unsigned as stored.
    {
        SCOPED_TRACE("list");
        DocumentListModel model(m_library->moc());
        model.setRequest(DocumentListQuery::fetchRequest(std::nullopt, QVSortDescriptor::by(u"gross"_s)));
        model.waitForQuery();
        ASSERT_EQ(model.count(), kBills.size());
        const auto unsigned_ = [](const Bill &bill, qsizetype c) {
            const QString text = bill.shown.at(c);
            if (!isFigure(text) || bill.credit)
                return isFigure(text) ? local(text) : QString();
            return local(text.startsWith(u'-') ? text.mid(1) : u'-' + text);
        };
        for (qsizetype row = 0; row < kBills.size(); ++row) {
            const Bill &bill = kBills.at(row);
            SCOPED_TRACE(bill.title.toStdString());
            EXPECT_EQ(m_documents.at(row)->grossString(), unsigned_(bill, column(u"gross"_s)));
            const qsizetype at = model.rowOf(m_documents.at(row)->objectID());
            for (const auto &[shown, id] :
                 {std::pair{DocumentListModel::Amount, u"amount"_s}, std::pair{DocumentListModel::Net, u"netNorm"_s},
                  std::pair{DocumentListModel::Tax, u"taxNorm"_s}})
                EXPECT_EQ(model.data(model.index(int(at), shown)).toString(), unsigned_(bill, column(id)))
                    << id.toStdString();
        }
    }
}

} // namespace
