// The spreadsheet, read back by openpyxl: bold header and sum row, amounts as numbers and dates as dates under their
// columns, the sum formulas with their values, widths, and sheet names per category including refused and long ones.

#include "tests/support/ExportTestLibrary.h"
#include "tests/support/LocaleScope.h"

#include "export/service/ExportXlsxFile.h"
#include "export/service/QVXLS.h"

#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <bit>

using namespace Qt::StringLiterals;

using exporttest::Doc;
using exporttest::ExportLibraryTest;

namespace {

// The workbook as JSON: per sheet its name, cell values (formulas as text), bold flags and column widths.
QJsonObject readWorkbook(const QString &path)
{
    // The script prints one JSON object: "sheets" lists the titles in workbook order, and "data"
    // maps each title to its cell values, bold flags and widths keyed by column letter, rounded to
    // two places. The workbook is loaded without data_only, so formulas come back as their text,
    // and default=str turns datetimes into text such as "2024-03-05 00:00:00".
    static const QString kScript = QStringLiteral(R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = {}
for sheet in book.worksheets:
    rows = [[c.value for c in row] for row in sheet.iter_rows()]
    bold = [[bool(c.font and c.font.b) for c in row] for row in sheet.iter_rows()]
    widths = {k: round(v.width, 2) for k, v in sheet.column_dimensions.items() if v.width}
    out[sheet.title] = {"rows": rows, "bold": bold, "widths": widths}
print(json.dumps({"sheets": [s.title for s in book.worksheets], "data": out}, default=str))
)");
    int code = -1;
    const QByteArray json =
        testsupport::runCommand(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), kScript, path}, &code);
    // A non-zero exit prints whatever the script wrote. Parsing still goes on, so a failed run
    // also shows up as empty objects in the checks that follow, since fromJson on bad text gives a
    // null document.
    EXPECT_EQ(code, 0) << json.toStdString();
    return QJsonDocument::fromJson(json).object();
}

// An empty subclass: add, out, settings, signedSettings and m_library all come from
// ExportLibraryTest.
class ExportXLSXTest : public ExportLibraryTest {};

TEST_F(ExportXLSXTest, OneSheetWithBoldHeaderNumbersAndSums)
{
    // Ten documents give twelve rows: the header at index 0, documents at 1 to 10, and the sum row
    // at 11, which is why the formula spans F2:F11.
    for (int i = 0; i < 10; ++i)
        add({.title = QStringLiteral("D%1").arg(i),
             .sender = u"ACME"_s,
             .category = u"Office"_s,
             .gross = u"119.00"_s,
             .tax = u"19.00"_s,
             .rate = u"19"_s});
    const QString path = out(QStringLiteral("one.xlsx"));
    QVError error;
    ASSERT_TRUE(ExportXlsxFile(settings()).write(m_library->exportDocuments(), path, false, &error))
        << error.toString().toStdString();
    const QJsonObject book = readWorkbook(path);
    const QJsonObject sheet = book.value(u"data"_s).toObject().value(u"Sheet1"_s).toObject();
    const QJsonArray rows = sheet.value(u"rows"_s).toArray();
    ASSERT_EQ(rows.size(), 12);
    const QJsonArray header = rows.at(0).toArray();
    EXPECT_EQ(header.at(0).toString(), QStringLiteral("Date"));
    EXPECT_EQ(header.at(5).toString(), QStringLiteral("Tax in EUR"));
    EXPECT_TRUE(sheet.value(u"bold"_s).toArray().at(0).toArray().at(0).toBool());
    // A stored tax of 19.00 is expected back as -19.0, a number with a sign rather than text.
    EXPECT_EQ(rows.at(1).toArray().at(5).toDouble(), -19.0) << "amounts are numbers, signed";
    // No date is passed to add, so this day comes from the fixture's default document; the time
    // part shows it is a datetime cell.
    EXPECT_EQ(rows.at(1).toArray().at(0).toString(), QStringLiteral("2024-03-05 00:00:00")) << "a date cell";
    // Index 11 is spreadsheet row 12 and index 5 is column F.
    EXPECT_EQ(rows.at(11).toArray().at(5).toString(), QStringLiteral("=SUM($F$2:$F$11)"));
    EXPECT_TRUE(sheet.value(u"bold"_s).toArray().at(11).toArray().at(5).toBool());
    EXPECT_TRUE(rows.at(11).toArray().at(0).isNull()) << "no sum under the date";
    // Widths are compared exactly because the script has already rounded them to two places.
    EXPECT_EQ(sheet.value(u"widths"_s).toObject().value(u"B"_s).toDouble(), 36.71);
    EXPECT_EQ(sheet.value(u"widths"_s).toObject().value(u"A"_s).toDouble(), 12.71);
}

TEST_F(ExportXLSXTest, GroupedSheetsTakeCategoryTitlesOrAFreeDefaultName)
{
    // The literal is 39 characters and leftJustified pads it to 40 with 'x'. The sheet is expected
    // under its first 31 characters.
    const QString longTitle = QStringLiteral("A category title of forty characters!!!").leftJustified(40, u'x');
    // The brackets make this title unusable as a sheet name; the expected list shows it ending up
    // as "Sheet3".
    add({.title = u"a"_s, .category = u"Q1 [2024]"_s, .gross = u"1"_s});
    add({.title = u"b"_s, .category = longTitle, .gross = u"2"_s});
    // A category literally named "Sheet1" takes that name, so the refused sheet cannot reuse it.
    add({.title = u"c"_s, .category = u"Sheet1"_s, .gross = u"3"_s});
    add({.title = u"d"_s, .category = u"Office"_s, .gross = u"4"_s});
    const QString path = out(QStringLiteral("grouped.xlsx"));
    ASSERT_TRUE(ExportXlsxFile(settings()).write(m_library->exportDocuments(), path, true));
    const QJsonObject book = readWorkbook(path);
    QStringList sheets;
    for (const QJsonValue &name : book.value(u"sheets"_s).toArray())
        sheets.append(name.toString());
    // The expected order is the categories in ascending order, with the refused "Q1 [2024]" third.
    EXPECT_EQ(sheets.join(QLatin1Char('|')),
              QStringList({longTitle.left(31), u"Office"_s, u"Sheet3"_s, u"Sheet1"_s}).join(QLatin1Char('|')))
        << "no Unassigned sheet; the refused name gets the first free default";
    const QJsonArray refused =
        book.value(u"data"_s).toObject().value(u"Sheet3"_s).toObject().value(u"rows"_s).toArray();
    // Three rows: header, document "a" and the sum row.
    ASSERT_EQ(refused.size(), 3) << "its rows are still there";
}

TEST_F(ExportXLSXTest, AnEmptySheetSumsToZeroInsteadOfItself)
{
    const QString path = out(QStringLiteral("empty.xlsx"));
    ASSERT_TRUE(ExportXlsxFile(settings()).write({}, path, false));
    const QJsonArray rows =
        readWorkbook(path).value(u"data"_s).toObject().value(u"Sheet1"_s).toObject().value(u"rows"_s).toArray();
    // The header plus the sum row, with no document rows between them.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1).toArray().at(5).toDouble(-1), 0.0);
}

// A sum keeps the value the spreadsheet works it out to, its cells' doubles added one after the other: the exact
// sum of three grosses of three places, 9,994,036,079.345, was kept as 9994036079.344999 where the spreadsheet adds
// up 9994036079.345001, which a format of two places shows a cent apart.
TEST_F(ExportXLSXTest, ASumKeepsWhatTheSpreadsheetAddsUp)
{
    // Three grosses of three decimal places whose exact sum, rounded to a double, differs from
    // adding the three doubles one after the other.
    for (const QString &gross : {u"1605081176.989"_s, u"2411837866.954"_s, u"5977117035.402"_s})
        add({.title = u"Large"_s, .gross = gross, .credit = true});
    const QString path = out(QStringLiteral("large.xlsx"));
    ASSERT_TRUE(ExportXlsxFile(signedSettings([](const QString &id) {
                    return id == u"gross"_s;
                })).write(m_library->exportDocuments(), path, false));
    // Column A of rows 2 to 4 holds the grosses as stored. Row 5 is read with data_only, i.e. the
    // value written alongside the formula. %.16G shows the 9994036079.344999 vs 9994036079.345001
    // kind of difference as two different strings.
    static const QString kScript = QStringLiteral(R"(
import sys, openpyxl
cells = [row[0].value for row in openpyxl.load_workbook(sys.argv[1]).worksheets[0].iter_rows(min_row=2, max_row=4)]
added = 0.0
for value in cells:
    added += value
kept = openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets[0].cell(row=5, column=1).value
print("%.16G %.16G" % (kept, added))
)");
    int code = -1;
    const QString printed = QString::fromUtf8(
        testsupport::runCommand(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), kScript, path}, &code));
    ASSERT_EQ(code, 0) << printed.toStdString();
    const QStringList figures = printed.trimmed().split(u' ');
    ASSERT_EQ(figures.size(), 2) << printed.toStdString();
    EXPECT_EQ(figures.at(0), figures.at(1)) << "the kept sum and the spreadsheet's own";
}

TEST_F(ExportXLSXTest, AnUnwritablePathFailsAndLeavesNothing)
{
    QVError error;
    // The folder does not exist, so the write must fail and fill error.
    EXPECT_FALSE(ExportXlsxFile(settings()).write({}, out(QStringLiteral("no/such/folder/x.xlsx")), false, &error));
    EXPECT_TRUE(error.isValid());
}

// Under a German locale too, whose C library would write the sheet's numbers and widths with commas (a workbook that
// spreadsheets refuse).
TEST(XLS, CellTypesAndFormatsFollowTheValue)
{
    // Prints type name, value and number format of the first five cells of row 1, joined by '|'.
    static const QString kScript = QStringLiteral(R"(
import sys, openpyxl
row = next(openpyxl.load_workbook(sys.argv[1]).worksheets[0].iter_rows())
print("|".join("%s %s %s" % (type(c.value).__name__, c.value, c.number_format) for c in row[:5]))
)");
    // "C" is the baseline; "de_DE" uses a comma as decimal separator in the C library.
    for (const char *name : {"C", "de_DE"}) {
        SCOPED_TRACE(name);
        const testsupport::LocaleScope locale(name);
        ASSERT_TRUE(locale.hasCLibraryLocale()) << "the German locale is missing: scripts/install-deps.sh makes it";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cells.xlsx"));
        QVXLS xls(path);
        // In order: a datetime, a decimal, an int, a string and a map that is not a cell type.
        xls.writeObjects({QDateTime(QDate(2024, 3, 5), QTime(23, 30)),
                          QVariant::fromValue(QVDecimal::fromString(QStringLiteral("1234.5"))), 7,
                          QStringLiteral("text"), QVariantMap{{u"not"_s, u"a cell"_s}}});
        // A fractional width for column 0, the other number the German locale could write with a
        // comma.
        xls.writeColumn(0, 12.5, nullptr);
        ASSERT_TRUE(xls.close());
        int code = -1;
        const QString out = QString::fromUtf8(
            testsupport::runCommand(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), kScript, path}, &code));
        ASSERT_EQ(code, 0);
        const QStringList cells = out.trimmed().split(QLatin1Char('|'));
        ASSERT_GE(cells.size(), 4) << out.toStdString();
        // The 23:30 time is expected to be dropped, leaving the calendar day at midnight.
        EXPECT_TRUE(cells[0].startsWith(QStringLiteral("datetime 2024-03-05 00:00:00"))) << "the calendar day";
        EXPECT_EQ(cells[1], QStringLiteral("float 1234.5 #,##0.00"));
        EXPECT_EQ(cells[2], QStringLiteral("int 7 #,##0.00###"));
        EXPECT_EQ(cells[3], QStringLiteral("str text General"));
        // The map writes nothing, so the row either ends after four cells or has an empty fifth.
        EXPECT_TRUE(cells.size() == 4 || cells[4].startsWith(QStringLiteral("NoneType"))) << "no cell for a map";
    }
}

// A cell's number is the double its decimal's text reads as, bit for bit: at the edges of the exact range (2^53,
// 10^±22), beyond them, for halfway cases and for many coefficients at every exponent around them.
TEST(XLS, NumbersAreTheDoublesOfTheirText)
{
    QList<QVDecimal> values;
    for (const char *text : {"0",
                             "0.1",
                             "0.7",
                             "-12.345",
                             "1234.5",
                             "9007199254740991",
                             "9007199254740992",
                             "9007199254740993",
                             "-9007199254740993.5",
                             "1e22",
                             "1e23",
                             "1e-22",
                             "1e-23",
                             "0.30000000000000004",
                             "12345678901234567890123456789012345678",
                             "1e-128",
                             "1e127",
                             "2.675",
                             "-0.000001",
                             "4503599627370497.5"})
        values.append(QVDecimal::fromString(QString::fromLatin1(text)));
    // xorshift64 (shifts 13, 7, 17) from a fixed seed, so every run tests the same 53 × 200
    // values.
    quint64 seed = 88172645463325252ULL;
    for (int exponent = -26; exponent <= 26; ++exponent)
        for (int n = 0; n < 200; ++n) {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            // Coefficients of every length up to 17 digits, both signs.
            const auto coefficient = static_cast<qint64>((seed >> 10) % (1ULL << (1 + n % 54)));
            // The first argument alternates with n, giving both signs.
            values.append(QVDecimal::fromParts(n % 2, static_cast<unsigned __int128>(coefficient), exponent));
        }
    int differing = 0;
    for (const QVDecimal &value : values) {
        // The reference is Qt's parse of the decimal's own text.
        const double expected = value.toString().toDouble();
        // Bit comparison also tells -0.0 from 0.0. Every mismatch is counted, but only the first
        // five are named.
        if (std::bit_cast<quint64>(QVXLS::number(value)) != std::bit_cast<quint64>(expected) && ++differing <= 5)
            ADD_FAILURE() << value.toString().toStdString();
    }
    EXPECT_EQ(differing, 0);
}

TEST(XLS, DateFormatsAndRanges)
{
    // Two-digit years become four-digit ones, and Qt's M/d letters become the spreadsheet's
    // lowercase m/d.
    EXPECT_EQ(QVXLS::dateNumberFormat(QStringLiteral("M/d/yy")), QStringLiteral("m/d/yyyy"));
    EXPECT_EQ(QVXLS::dateNumberFormat(QStringLiteral("dd.MM.yy")), QStringLiteral("dd.mm.yyyy"));
    // Qt's "a" becomes the spreadsheet's AM/PM marker.
    EXPECT_EQ(QVXLS::dateNumberFormat(QStringLiteral("h:mm a")), QStringLiteral("h:mm AM/PM"));
    // Arguments are zero-based first row, last row and column: rows 1 to 10 become 2 to 11 and
    // column 5 becomes F.
    EXPECT_EQ(QVXLS::absoluteRange(1, 10, 5), QStringLiteral("$F$2:$F$11"));
    // Equal first and last rows give a single cell, not a range.
    EXPECT_EQ(QVXLS::absoluteRange(1, 1, 5), QStringLiteral("$F$2"));
}

} // namespace
