// One library in euros with bills in pounds (with and without an exchange rate), dollars, yen and dinars, every
// column shown: the CSV, the spreadsheet (read back, its sum formulas worked out), the JSON, the formatted PDF (its
// text read back) and the report give the same figures; each summed column adds up to its sum, no sum adds two
// currencies, and the sums in euros are the dashboard's. The documents without a rate are named in the currency's
// own minor units.

#include "tests/support/ExportTestLibrary.h"

#include "window/dashboard/DashboardCalculator.h"
#include "window/dashboard/DashboardSnapshot.h"

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/ExportPdfFiles.h"
#include "export/service/QVExport.h"
#include "export/service/ReportRows.h"

#include "values/QVDecimalTransformer.h"

#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

using namespace Qt::StringLiterals;

using exporttest::ExportLibraryTest;

namespace {

std::optional<QVDecimal> decimalOf(const QString &text)
{
    return QVDecimalTransformer::decimalFromText(text);
}

// What one output shows of a column: the figure of each document's row (none for an empty cell), and its sum
// when the output has a sum row (none for an empty sum cell).
struct Column {
    QList<std::optional<QVDecimal>> rows;
    bool hasSumRow = false;
    std::optional<QVDecimal> sum;
};
// One output's columns by title (the report's by identifier, mapped to the same titles) and the lines it writes
// under its sums.
struct Output {
    QString name;
    QHash<QString, Column> columns;
    QStringList notes;
};

QVDecimal total(const QList<std::optional<QVDecimal>> &rows)
{
    QVDecimal sum = QVDecimal::zero();
    for (const std::optional<QVDecimal> &row : rows)
        if (row)
            sum += *row;
    return sum;
}

// The workbook's first sheet: header, the document rows, the sum row with each =SUM(...) worked out over the cells
// it names, and the lines under it.
const QString kReadWorkbook = QStringLiteral(R"py(
import json, sys, openpyxl
from openpyxl.utils import range_boundaries
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
cached = openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets[0]
rows = [[c.value for c in row] for row in sheet.iter_rows()]
def worked_out(value):
    if isinstance(value, str) and value.startswith("=SUM(") and value.endswith(")"):
        lo_col, lo_row, hi_col, hi_row = range_boundaries(value[5:-1].replace("$", ""))
        cells = sheet.iter_rows(min_row=lo_row, max_row=hi_row, min_col=lo_col, max_col=hi_col)
        return {"formula": value, "value": sum(c.value for r in cells for c in r if isinstance(c.value, (int, float)))}
    return value
cached_rows = [[c.value for c in row] for row in cached.iter_rows()]
print(json.dumps({"rows": [[worked_out(v) for v in row] for row in rows], "cached": cached_rows}, default=str))
)py");

class SumsAgreeTest : public ExportLibraryTest {
protected:
    void SetUp() override
    {
        ExportLibraryTest::SetUp();
        m_library->settings()->setObjectForKey(u"EUR"_s, u"QVDefaultCurrency"_s);
        const QByteArray file = exporttest::textPDF({u"Receipt"_s});
        // An expense at 19 % and an income at 7 % in euros; pounds at a rate of 1.2 and without one; dollars at
        // 0.9; yen and dinars without a rate.
        const struct {
            QString title, currency, gross, tax, rate;
            bool credit;
            QString exchangeRate, amount;
        } bills[] = {
            {u"Office"_s, u"EUR"_s, u"119.00"_s, u"19.00"_s, u"19"_s, false, {}, {}},
            {u"Sale"_s, u"EUR"_s, u"107.00"_s, u"7.00"_s, u"7"_s, true, {}, {}},
            {u"Hotel"_s, u"GBP"_s, u"72.00"_s, u"12.00"_s, u"20"_s, false, u"1.2"_s, u"86.40"_s},
            {u"Train"_s, u"GBP"_s, u"45.00"_s, u"7.50"_s, u"20"_s, false, {}, {}},
            {u"Software"_s, u"USD"_s, u"119.00"_s, u"19.00"_s, u"19"_s, false, u"0.9"_s, u"107.10"_s},
            {u"Tokyo"_s, u"JPY"_s, u"1235"_s, {}, {}, false, {}, {}},
            {u"Manama"_s, u"BHD"_s, u"1234.567"_s, {}, {}, false, {}, {}},
        };
        for (const auto &bill : bills) {
            DocumentEntity *document = add({.title = bill.title,
                                            .gross = bill.gross,
                                            .tax = bill.tax,
                                            .rate = bill.rate,
                                            .credit = bill.credit,
                                            .file = file,
                                            .currency = bill.currency});
            if (!bill.exchangeRate.isEmpty()) {
                document->setExchangeRate(QVDecimal::fromString(bill.exchangeRate));
                document->setAmount(QVDecimal::fromString(bill.amount));
            }
            m_documents.append(document);
        }
        ASSERT_TRUE(m_library->moc()->save());

        m_settings = signedSettings([](const QString &) { return true; });
        // The formatted PDF's pages carry the amount in euros alone, the stamp the default templates put bottom
        // right.
        m_settings.stampTemplates = {QVariant(), QVariant(), QVariant(), m_settings.stampTemplates[3]};
        for (const QVariant &column : ExportColumnCatalogue::visible(m_settings.columns))
            m_titles.insert(column.toMap().value(u"id"_s).toString(), column.toMap().value(u"title"_s).toString());
    }

    bool german() const { return QLocale().decimalPoint() == u','; }

    // The lines of a CSV file by title.
    Output csv(const QString &path) const
    {
        Output output{u"CSV"_s, {}, {}};
        const QStringList lines = exporttest::readText(path).split(u'\n', Qt::SkipEmptyParts);
        const auto fields = [](const QString &line) {
            QStringList cells = line.split(u"\";\""_s);
            cells.first().remove(0, 1);
            cells.last().chop(1);
            return cells;
        };
        const QStringList header = fields(lines.value(0));
        for (qsizetype row = 1; row < lines.size(); ++row) {
            const QStringList cells = fields(lines.at(row));
            for (qsizetype k = 0; k < header.size(); ++k)
                output.columns[header.at(k)].rows.append(decimalOf(cells.value(k)));
        }
        return output;
    }

    Output workbook(const QString &path) const
    {
        Output output{u"XLSX"_s, {}, {}};
        int code = -1;
        const QJsonObject book = QJsonDocument::fromJson(testsupport::runCommand(u"/usr/bin/python3"_s,
                                                                                 {u"-c"_s, kReadWorkbook, path}, &code))
                                     .object();
        EXPECT_EQ(code, 0);
        const QJsonArray rows = book.value(u"rows"_s).toArray();
        const QJsonArray cached = book.value(u"cached"_s).toArray();
        const QJsonArray header = rows.at(0).toArray();
        const qsizetype sumRow = m_documents.size() + 1;
        for (qsizetype k = 0; k < header.size(); ++k) {
            Column &column = output.columns[header.at(k).toString()];
            for (qsizetype row = 1; row < sumRow; ++row) {
                const QJsonValue cell = rows.at(row).toArray().at(k);
                column.rows.append(cell.isDouble() ? QVDecimal::fromString(QString::number(cell.toDouble(), 'f', 6))
                                                   : std::optional<QVDecimal>());
            }
            column.hasSumRow = true;
            const QJsonValue sum = rows.at(sumRow).toArray().at(k);
            if (sum.isObject()) {
                const double value = sum.toObject().value(u"value"_s).toDouble();
                EXPECT_NEAR(cached.at(sumRow).toArray().at(k).toDouble(), value, 0.005)
                    << "the sum the file keeps for " << header.at(k).toString().toStdString();
                column.sum = QVDecimal::fromString(QString::number(value, 'f', 6));
            }
        }
        for (qsizetype row = sumRow + 1; row < rows.size(); ++row)
            output.notes.append(rows.at(row).toArray().at(0).toString());
        return output;
    }

    // The JSON's figures in euros, under the titles of the columns that show them, signed as the export signs.
    Output json(const QString &path) const
    {
        Output output{u"JSON"_s, {}, {}};
        const QJsonArray objects = QJsonDocument::fromJson(exporttest::readText(path).toUtf8()).array();
        EXPECT_EQ(objects.size(), m_documents.size());
        for (const QJsonValue &value : objects) {
            const QJsonObject object = value.toObject();
            const QJsonObject amounts = object.value(u"amounts"_s).toObject();
            const bool credit = object.value(u"isCredit"_s).toVariant().toBool();
            for (const auto &[key, id] : {std::pair{u"gross"_s, u"amount"_s}, std::pair{u"net"_s, u"netNorm"_s},
                                          std::pair{u"tax"_s, u"taxNorm"_s}}) {
                std::optional<QVDecimal> figure;
                if (amounts.contains(key))
                    figure = QVDecimal::fromString(amounts.value(key).toString());
                if (figure && !credit)
                    figure = -*figure;
                output.columns[m_titles.value(id)].rows.append(figure);
            }
        }
        return output;
    }

    // The amount in euros each page of the formatted PDF is stamped with, signed as the export signs.
    Output formattedPdf(const QString &path) const
    {
        Output output{u"formatted PDF"_s, {}, {}};
        int code = -1;
        const QString text =
            QString::fromUtf8(testsupport::runCommand(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s}, &code));
        EXPECT_EQ(code, 0);
        const QStringList pages = text.split(u'\f');
        EXPECT_GE(pages.size(), m_documents.size());
        static const QRegularExpression s_number(u"[0-9][0-9.,]*"_s);
        for (qsizetype i = 0; i < m_documents.size(); ++i) {
            const QRegularExpressionMatch match = s_number.match(pages.value(i));
            std::optional<QVDecimal> figure = match.hasMatch() ? decimalOf(match.captured()) : std::nullopt;
            if (figure && !m_documents.at(i)->credit())
                figure = -*figure;
            output.columns[m_titles.value(u"amount"_s)].rows.append(figure);
        }
        return output;
    }

    Output report() const
    {
        Output output{u"report"_s, {}, {}};
        const QList<QVariantMap> rows =
            ReportRows::rows(m_documents, true, true, m_settings.taxRates, m_settings.columns);
        EXPECT_GT(rows.size(), m_documents.size());
        const QVariantMap sums = rows.value(m_documents.size());
        for (auto it = m_titles.cbegin(); it != m_titles.cend(); ++it) {
            Column &column = output.columns[it.value()];
            for (qsizetype row = 0; row < m_documents.size(); ++row)
                column.rows.append(decimalOf(rows.at(row).value(it.key()).toString()));
            column.hasSumRow = true;
            if (sums.contains(it.key()))
                column.sum = decimalOf(sums.value(it.key()).toString());
        }
        for (qsizetype row = m_documents.size() + 1; row < rows.size(); ++row)
            output.notes.append(rows.at(row).value(u"amount"_s).toString() + u' ' +
                                rows.at(row).value(u"unconvertedNote"_s).toString());
        return output;
    }

    QList<DocumentEntity *> m_documents;
    ExportSettings m_settings;
    QHash<QString, QString> m_titles; // column identifier to title
};

TEST_F(SumsAgreeTest, EveryOutputsSumsAddItsRowsInOneCurrencyAndAgreeWithTheDashboard)
{
    ExportOptions options;
    options.xls = options.csv = options.json = options.pdf = options.pdfFormatted = true;
    options.pdfMode = 1;
    const QString target = out(u"export"_s);
    const ExportResult result = QVExport::run(m_documents, target, options, m_settings);
    ASSERT_TRUE(result.ok()) << result.failures.join(u'\n').toStdString();

    DashboardSnapshot snapshot = DashboardSnapshot::take(m_documents, u"All"_s, u"EUR"_s);
    const QJsonObject dashboard = *DashboardCalculator(DashboardTexts::current()).calculate(snapshot);
    const auto dashboardFigure = [&](const char *key) {
        return QVDecimal::fromString(QString::number(dashboard.value(QLatin1String(key)).toDouble(), 'f', 2));
    };

    const QString amountInEuros = m_titles.value(u"amount"_s);
    const QString netInEuros = m_titles.value(u"netNorm"_s);
    // The sums in euros as worked out by hand: the pounds with a rate count 86.40 (tax 14.40 at 20 %), the dollars
    // 107.10 (tax 17.10 at 19 %); pounds, yen and dinars without a rate count nothing.
    const QHash<QString, QString> expected{
        {amountInEuros, u"-205.50"_s},
        {netInEuros, u"-162.00"_s},
        {m_titles.value(u"taxNorm"_s), u"-43.50"_s},
        {m_titles.value(u"tax19"_s), u"-36.10"_s},
        {m_titles.value(u"tax7"_s), u"7.00"_s},
        {m_titles.value(u"tax20"_s), u"-14.40"_s},
    };
    EXPECT_EQ(dashboardFigure("grossValue"), QVDecimal::fromString(expected.value(amountInEuros)));
    EXPECT_EQ(dashboardFigure("netValue"), QVDecimal::fromString(expected.value(netInEuros)));

    const QList<Output> outputs{csv(target + u"/Ordalo.csv"_s), workbook(target + u"/Ordalo.xlsx"_s),
                                json(target + u"/Ordalo.json"_s), formattedPdf(target + u"/Ordalo.pdf"_s), report()};
    const Output &reference = outputs.first();
    for (const Output &output : outputs) {
        SCOPED_TRACE(output.name.toStdString());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (!output.columns.contains(it.key()))
                continue;
            const Column &column = output.columns.value(it.key());
            EXPECT_EQ(total(column.rows), QVDecimal::fromString(it.value())) << it.key().toStdString();
            EXPECT_EQ(column.rows, reference.columns.value(it.key()).rows)
                << it.key().toStdString() << ": the same figure in every output's rows";
            if (column.hasSumRow) {
                EXPECT_EQ(column.sum, total(column.rows)) << it.key().toStdString() << ": the sum of its rows";
            }
        }
        // The document's own amounts are in five currencies: no sum, and the line under the sums says why.
        for (const char *id : {"tax", "gross"}) {
            const Column column = output.columns.value(m_titles.value(QLatin1String(id)));
            if (column.hasSumRow) {
                EXPECT_FALSE(column.sum) << id << ": a sum of figures in five currencies";
            }
        }
        if (output.name == u"XLSX"_s || output.name == u"report"_s) {
            const QString why = u"Not summed, the documents are in more than one currency: Tax, Amount"_s;
            EXPECT_TRUE(std::any_of(output.notes.cbegin(), output.notes.cend(), [&](const QString &note) {
                return note.contains(why);
            })) << output.notes.join(u" | ").toStdString();
        }
    }

    // The documents without a rate, named in their currencies' own minor units alike by the export's alert, the
    // report and the dashboard.
    const QString pounds = german() ? u"45,00"_s : u"45.00"_s;
    const QString yen = german() ? u"1.235"_s : u"1,235"_s;
    const QString dinars = german() ? u"1.234,567"_s : u"1,234.567"_s;
    EXPECT_EQ(result.notInSums, (QStringList{u"Train (GBP\u00A0%1)"_s.arg(pounds), u"Tokyo (JPY\u00A0%1)"_s.arg(yen),
                                             u"Manama (BHD\u00A0%1)"_s.arg(dinars)}));
    EXPECT_TRUE(dashboard.value(u"notInSums"_s).toString().contains(u"Tokyo (JPY\u00A0%1)"_s.arg(yen)))
        << dashboard.value(u"notInSums"_s).toString().toStdString();
    const QStringList reportNotes = outputs.last().notes;
    for (const QString &sum :
         {u"-%1\u00A0JPY"_s.arg(yen), u"-%1\u00A0BHD"_s.arg(dinars), u"-%1\u00A0GBP"_s.arg(pounds)})
        EXPECT_TRUE(std::any_of(reportNotes.cbegin(), reportNotes.cend(),
                                [&](const QString &note) { return note.startsWith(sum); }))
            << sum.toStdString() << " in " << reportNotes.join(u" | ").toStdString();
}

// A column of the documents' own currency is summed where every figure in it has one currency, pounds alone too.
TEST_F(SumsAgreeTest, OwnCurrencyColumnsOfOneCurrencyAreSummed)
{
    const QList<DocumentEntity *> pounds{m_documents.at(2), m_documents.at(3)};
    const QVariantMap sums = ReportRows::sumRow(pounds, m_settings.taxRates);
    EXPECT_EQ(decimalOf(sums.value(u"gross"_s).toString()), QVDecimal::fromString(u"-117.00"_s));
    EXPECT_EQ(decimalOf(sums.value(u"tax"_s).toString()), QVDecimal::fromString(u"-19.50"_s));
    EXPECT_TRUE(ReportRows::severalCurrenciesRows(pounds, m_settings.columns).isEmpty());
}

// Sums of grosses longer than a decimal's 38 digits are exact wherever they are shown: two grosses of 38 digits made
// …,120.00 for …,118.00 in the report's sum row and on the dashboard.
TEST_F(SumsAgreeTest, SumsLongerThanADecimalAreExactInTheReportAndOnTheDashboard)
{
    const QByteArray file = exporttest::textPDF({u"Receipt"_s});
    // The figure as shown, written plainly: without the locale's grouping, with a point.
    const auto plain = [](QString text) {
        text.remove(QLocale().groupSeparator());
        text.remove(u'\u00A0');
        text.remove(u'\u202F');
        return text.replace(QLocale().decimalPoint(), u"."_s);
    };
    struct Bill {
        QString gross;
        bool credit;
    };
    const struct {
        const char *name;
        QList<Bill> bills;
        QString sum;
    } cases[] = {
        {"two incomes of 38 digits",
         {{u"59999999999999999999999999999999999059"_s, true}, {u"60000000000000000000000000000000000059"_s, true}},
         u"119999999999999999999999999999999999118.00"_s},
        {"cents beside 38 whole digits",
         {{u"12345678901234567890123456789012345678"_s, true}, {u"0.05"_s, true}},
         u"12345678901234567890123456789012345678.05"_s},
        {"income minus expenses",
         {{u"99999999999999999999999999999999999999"_s, true},
          {u"99999999999999999999999999999999999999"_s, true},
          {u"0.01"_s, false}},
         u"199999999999999999999999999999999999997.99"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<DocumentEntity *> documents;
        for (const Bill &bill : c.bills)
            documents.append(add({.title = u"Large"_s, .gross = bill.gross, .credit = bill.credit, .file = file}));
        ASSERT_TRUE(m_library->moc()->save());

        const QVariantMap sums = ReportRows::sumRow(documents, {});
        EXPECT_EQ(plain(sums.value(u"gross"_s).toString()), c.sum);
        EXPECT_EQ(plain(sums.value(u"amount"_s).toString()), c.sum);
        const QJsonObject dashboard = *DashboardCalculator(DashboardTexts::current())
                                           .calculate(DashboardSnapshot::take(documents, u"All"_s, u"EUR"_s));
        EXPECT_EQ(plain(dashboard.value(u"gross"_s).toString()), c.sum);
    }
}

} // namespace
