// The report's rows and page look on real documents, and its output: saved alone or with the documents' pages
// after it, read back with pdftotext.
#include "tests/support/ExportTestLibrary.h"

#include "gui/sheets/QVPrintDocumentSectionDefault.h"
#include "gui/sheets/ReportLayout.h"
#include "gui/sheets/ReportOutput.h"

#include "export/service/ExportColumnCatalogue.h"

#include "print/SFPrintCellView.h"
#include "print/SFPrintDocument.h"
#include "print/SFPrintDocumentView.h"
#include "print/SFPrintFrameView.h"
#include "print/SFPrintRowView.h"

#include <QEventLoop>
#include <QProcess>

#include <gtest/gtest.h>

using namespace exporttest;
using namespace Qt::StringLiterals;

namespace {

// Renders the document and answers its pages.
QList<SFPrintPageView *> rendered(const std::shared_ptr<SFPrintDocument> &document)
{
    // Rendering finishes asynchronously. A local event loop runs until the view emits
    // renderingFinished, so the pages returned are laid out in full. The loop is skipped when the
    // view already reports completion, so the helper does not wait for a signal after rendering
    // has ended.
    SFPrintDocumentView *view = document->documentView();
    if (!view->isCompleted()) {
        QEventLoop loop;
        QObject::connect(view, &SFPrintDocumentView::renderingFinished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return view->pages();
}

// Collects the texts of the page's direct subviews that are cell views, and skips rows, rules and
// other kinds. It does not descend into subviews, so it finds page-level cells such as the page
// number and the title.
QStringList cellTexts(const SFPrintView *view)
{
    QStringList texts;
    for (const SFPrintView *sub : view->subviews())
        if (auto *cell = dynamic_cast<const SFPrintCellView *>(sub))
            texts.append(cell->attributedString().text());
    return texts;
}

// One string per page.
QStringList pdfPages(const QString &path)
{
    // pdftotext with -layout keeps each line's cells on one text line, and "-" sends the text to
    // standard output. The wait is capped at 60 seconds, and whatever was written is read either
    // way.
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    process.waitForFinished(60000);
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends every page with a form feed, so splitting leaves an empty last piece. For
    // example, "A\fB\f" gives "A", "B" and "", and dropping the last piece leaves the two pages.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Turns the asynchronous ReportOutput::save into a blocking call. The callback fills the result
// and ends the loop.
ReportOutput::Result saved(const std::shared_ptr<SFPrintDocument> &document, const QString &path,
                           const std::optional<ReportAttachment> &attachment)
{
    ReportOutput::Result result;
    bool finished = false;
    QEventLoop loop;
    ReportOutput::save(document, path, attachment, [&](const ReportOutput::Result &done) {
        result = done;
        finished = true;
        loop.quit();
    });
    // If save called back before returning, quit() ran before exec() and is lost, because a quit
    // before exec does not stop a later exec. The flag keeps the helper from blocking forever in
    // that case.
    if (!finished)
        loop.exec();
    return result;
}

// The fixture builds on ExportLibraryTest and uses its library, documents and output helpers.
class ReportTest : public ExportLibraryTest {
protected:
    // Three documents that the tests below depend on. "One" is an expense with a one-page file,
    // and "Two" is income with a two-page file. With the report's own page, a report with
    // attachments therefore has 1 + 1 + 2 = 4 pages.
    void addThree()
    {
        add({.title = QStringLiteral("One"),
             .sender = QStringLiteral("ACME"),
             .gross = QStringLiteral("119.00"),
             .tax = QStringLiteral("19.00"),
             .rate = QStringLiteral("19"),
             .file = textPDF({QStringLiteral("ATTACHED-ONE")})});
        add({.title = QStringLiteral("Two"),
             .sender = QStringLiteral("Client"),
             .gross = QStringLiteral("107.00"),
             .tax = QStringLiteral("7.00"),
             .rate = QStringLiteral("7"),
             .credit = true,
             .file = textPDF({QStringLiteral("ATTACHED-TWO-A"), QStringLiteral("ATTACHED-TWO-B")})});
        // No stored file: left out of the attachment.
        add({.title = QStringLiteral("Three"), .sender = QStringLiteral("Nobody"), .gross = QStringLiteral("10.00")});
    }

    // Builds a report from the library's export documents and current settings. The columns come
    // from the catalogue for the configured tax rates and currency. `sign` makes expenses show
    // negative, and `sum` appends the sum row.
    ReportLayout layout(bool sign, bool sum, const QString &title = {}) const
    {
        ReportLayout layout;
        const ExportSettings values = settings();
        layout.columns = ExportColumnCatalogue::catalogue(values.taxRates, values.currency);
        layout.rows = ReportRows::rows(m_library->exportDocuments(), sign, sum, values.taxRates);
        layout.title = title;
        // A4 in points, portrait: 595 wide and 842 tall.
        layout.paper = SFPrintPaper(QStringLiteral("iso-a4"), QStringLiteral("A4"), QSizeF(595, 842));
        return layout;
    }
};

TEST_F(ReportTest, RowsShowSignedOrPlainAmountsWhileTheSumRowAlwaysSumsSignedValues)
{
    addThree();
    // Both sign modes must give the same sum row. Only the expense row's shown amount changes.
    for (const bool sign : {false, true}) {
        SCOPED_TRACE(sign);
        const QList<QVariantMap> rows = layout(sign, true).rows;
        // Three document rows plus one sum row.
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(rows[0].value(QStringLiteral("amount")).toString(),
                  sign ? QStringLiteral("-119.00") : QStringLiteral("119.00"));
        // "Two" is a credit (income), so it shows positive in either mode.
        EXPECT_EQ(rows[1].value(QStringLiteral("amount")).toString(), QStringLiteral("107.00"));
        // Expenses -119 - 10, income +107.
        EXPECT_TRUE(rows[3].value(QStringLiteral("summary")).toBool());
        EXPECT_EQ(rows[3].value(QStringLiteral("amount")).toString(), QStringLiteral("-22.00"));
        // The tax sum is signed the same way: -19.00 from "One" plus 7.00 from "Two" gives -12.00.
        // "Three" has no tax.
        EXPECT_EQ(rows[3].value(QStringLiteral("taxNorm")).toString(), QStringLiteral("-12.00"));
        // The sum row carries figures only and has no per-document fields such as the date.
        EXPECT_FALSE(rows[3].contains(QStringLiteral("date")));
    }
}

TEST_F(ReportTest, ASumNeverMixesCurrenciesAndTheReportNamesWhatItLeftOut)
{
    addThree();
    // Two pound invoices without an exchange rate: their figures are pounds, not euros.
    add({.title = QStringLiteral("London"), .gross = QStringLiteral("48000.00"), .currency = QStringLiteral("GBP")});
    add({.title = QStringLiteral("Leeds"), .gross = QStringLiteral("9.00"), .currency = QStringLiteral("GBP")});
    const ReportLayout report = layout(false, true);
    const QList<QVariantMap> &rows = report.rows;
    // Five document rows follow in the order added (0–2 euros, 3–4 pounds). Then come the euro sum
    // at 5 and a separate pound sum at 6.
    ASSERT_EQ(rows.size(), 7);
    // Their rows show pounds as pounds and nothing under the columns in euros.
    for (const int index : {3, 4}) {
        EXPECT_EQ(rows[index].value(QStringLiteral("currency")).toString(), QStringLiteral("GBP"));
        for (const QString &key : {QStringLiteral("taxNorm"), QStringLiteral("netNorm"), QStringLiteral("amount")})
            EXPECT_EQ(rows[index].value(key).toString(), QStringLiteral("no exchange rate")) << qPrintable(key);
    }
    EXPECT_EQ(rows[0].value(QStringLiteral("amount")).toString(), QStringLiteral("119.00"));
    // The euro sum leaves both pound documents out: -119 + 107 - 10 = -22.00.
    EXPECT_EQ(rows[5].value(QStringLiteral("amount")).toString(), QStringLiteral("-22.00")) << "the euros alone";
    // The pound sum adds the face values: -(48,000 + 9) = -48,009.00. A no-break space joins the
    // figure to its currency code.
    EXPECT_EQ(rows[6].value(QStringLiteral("amount")).toString(), QStringLiteral("-48,009.00\u00A0GBP"));
    EXPECT_EQ(rows[6].value(QStringLiteral("unconvertedNote")).toString(),
              QStringLiteral("Not in the sum, no exchange rate: 2 documents in GBP"));

    const QString path = out(QStringLiteral("mixed.pdf"));
    ASSERT_TRUE(saved(report.makeDocument(), path, std::nullopt).ok);
    const QString text = pdfPages(path).join(QString());
    // The note must appear exactly once in the saved PDF, on the pound sum row.
    EXPECT_EQ(text.count(QStringLiteral("Not in the sum")), 1) << qPrintable(text);
    // On one line, across the columns that hold no sum, not wrapped word by word in the first of them.
    EXPECT_TRUE(text.contains(QStringLiteral("Not in the sum, no exchange rate: 2 documents in GBP")))
        << qPrintable(text);
    // Checked with a plain space, where the row value holds a no-break space.
    EXPECT_TRUE(text.contains(QStringLiteral("-48,009.00 GBP"))) << qPrintable(text);
    // 48,000.00 must not appear anywhere in the file, so the pounds were never put under the euro
    // columns.
    EXPECT_FALSE(text.contains(QStringLiteral("48,000.00"))) << "the pounds shown in the columns of euros";
    EXPECT_TRUE(text.contains(QStringLiteral("no exchange"))) << qPrintable(text);
}

// Every amount column the report shows is summed, the taxes by rate that a VAT return needs among them: the sum row
// had figures under the three columns of the library's currency only. The tax of a rate is in the library's
// currency, converted with its document's rate; one without a rate is in no sum. The columns of the documents' own
// currencies hold euros, dollars and pounds here: they have no sum (one of -141.00 added the pounds' face value to
// nothing and the dollars' converted figure to rows that showed dollars).
TEST_F(ReportTest, TheSumRowSumsEveryAmountColumnInTheLibrarysCurrency)
{
    // Rows become One, Two, Three, Dollars (3), Pounds (4), and the sum row at 5.
    addThree(); // expenses 119.00 (19.00 at 19 %) and 10.00, income 107.00 (7.00 at 7 %)
    DocumentEntity *dollars =
        add({.title = u"Dollars"_s, .gross = u"238.00"_s, .tax = u"38.00"_s, .rate = u"19"_s, .currency = u"USD"_s});
    // Rate 0.5 turns 238 dollars into 119.00 in the library's currency, and the tax of 38 dollars
    // into 19.00.
    dollars->setExchangeRate(QVDecimal::fromString(u"0.5"));
    dollars->setAmount(QVDecimal::fromString(u"119.00"));
    // The pounds have a tax but no exchange rate, so their tax 7.50 and amount 45.00 enter no sum.
    add({.title = u"Pounds"_s, .gross = u"45.00"_s, .tax = u"7.50"_s, .rate = u"19"_s, .currency = u"GBP"_s});
    // Processes the changes left pending by the setters above before the tax rates are set and the
    // rows are read.
    m_library->moc()->processPendingChanges();
    // Only configured rates get tax columns, so the tax19 and tax7 keys exist only after this
    // call.
    m_library->settings()->setTaxRates({u"19"_s, u"7"_s});

    const ReportLayout report = layout(false, true);
    const QVariantMap sums = report.rows.at(5);
    ASSERT_TRUE(sums.value(u"summary"_s).toBool());
    // The tax19 sum is -19.00 from "One" plus -19.00 from the dollars' 38 at 0.5. "Two" is at 7 %,
    // so it is not in this column.
    EXPECT_EQ(sums.value(u"tax19"_s).toString(), u"-38.00"_s) << "19.00 and 38 dollars at 0.5";
    EXPECT_EQ(sums.value(u"tax7"_s).toString(), u"7.00"_s);
    // "tax" and "gross" hold each document's own currency, so the sum row has no entry under them.
    EXPECT_FALSE(sums.contains(u"tax"_s));
    EXPECT_FALSE(sums.contains(u"gross"_s));
    // The amount sum is -119 + 107 - 10 - 119 = -141.00, with the pounds left out.
    EXPECT_EQ(sums.value(u"amount"_s).toString(), u"-141.00"_s);
    // With sign off, the dollars' own row shows its converted tax unsigned. This is the figure
    // that went into the sum.
    EXPECT_EQ(report.rows.at(3).value(u"tax19"_s).toString(), u"19.00"_s) << "the dollars' row in euros, as summed";

    const QString path = out(QStringLiteral("sums.pdf"));
    ASSERT_TRUE(saved(report.makeDocument(), path, std::nullopt).ok);
    // Joining the pages and splitting at newlines gives the PDF's text lines, and -layout keeps a
    // row's cells on one of them.
    const QStringList lines = pdfPages(path).join(QString()).split(u'\n');
    const auto sumLine = std::find_if(lines.cbegin(), lines.cend(), [](const QString &line) {
        return line.contains(u"Sum: income minus expenses"_s);
    });
    ASSERT_NE(sumLine, lines.cend()) << qPrintable(lines.join(u'\n'));
    // The three sums must sit on the label's line, which shows they were printed in the sum row.
    for (const QString &figure : {u"-38.00"_s, u"7.00"_s, u"-141.00"_s})
        EXPECT_TRUE(sumLine->contains(figure)) << qPrintable(figure) << " in " << qPrintable(*sumLine);
}

TEST_F(ReportTest, NoDocumentsGiveTheHeaderAndASumRowOfZeros)
{
    // The library is empty, so the rows list holds only the sum row.
    ReportLayout report = layout(true, true, QStringLiteral("Empty"));
    const std::shared_ptr<SFPrintDocument> document = report.makeDocument();
    const QList<SFPrintPageView *> pages = rendered(document);
    ASSERT_EQ(pages.size(), 1);
    const QList<SFPrintRowView *> rows = pages[0]->rows();
    // The header row plus the sum row, both on a single page.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->values().value(QStringLiteral("type")).toString(), QStringLiteral("header"));
    // The sums of no documents print as zeros, not as empty cells.
    EXPECT_EQ(rows[1]->values().value(QStringLiteral("amount")).toString(), QStringLiteral("0.00"));
    EXPECT_EQ(rows[1]->values().value(QStringLiteral("netNorm")).toString(), QStringLiteral("0.00"));
}

TEST_F(ReportTest, PagesCarryTitleOnTheFirstOnlyNumbersStripesRulesAndABoldSumRow)
{
    addThree();
    // With sign on, "One" is an expense and shows negative.
    ReportLayout report = layout(true, true, QStringLiteral("Q1"));
    // Enough rows for three pages.
    const QList<QVariantMap> once = report.rows.mid(0, 3);
    report.rows.clear();
    // 40 copies of the three document rows make 120 rows, so the report runs to at least three
    // pages.
    for (int i = 0; i < 40; ++i)
        report.rows += once;
    // The sum row is computed again from the documents, because the copied rows replaced the one
    // that layout() built.
    report.rows.append(ReportRows::sumRow(m_library->exportDocuments()));
    const std::shared_ptr<SFPrintDocument> document = report.makeDocument();
    const QList<SFPrintPageView *> pages = rendered(document);
    ASSERT_GE(pages.size(), 3);

    for (SFPrintPageView *page : pages) {
        SCOPED_TRACE(page->index());
        const QStringList texts = cellTexts(page);
        // Page numbers in the footer text start at 1 while index() starts at 0.
        EXPECT_TRUE(texts.contains(QStringLiteral("Page %1").arg(page->index() + 1)));
        EXPECT_EQ(texts.contains(QStringLiteral("Q1")), page->index() == 0);
        // Only the first page carries the title, so only it gets the larger top margin: 50 points
        // there and 20 on the others.
        EXPECT_EQ(page->margins().top(), page->index() == 0 ? 50 : 20);
        // Header row first on every page.
        EXPECT_EQ(page->rows().first()->values().value(QStringLiteral("type")).toString(), QStringLiteral("header"));
        // The header row repeats on every page and has no background colour.
        EXPECT_FALSE(page->rows().first()->backgroundColor().isValid());
    }
    const QList<SFPrintRowView *> rows = pages[0]->rows();
    // Document rows alternate two grays, starting with the darker one (about 0.9 red) on the first
    // row after the header.
    EXPECT_NEAR(rows[1]->backgroundColor().redF(), 0.9, 1e-3);
    EXPECT_NEAR(rows[2]->backgroundColor().redF(), 0.98, 1e-3);

    // The sum row: bold cells, no background, no rule; every other row has a rule under it.
    SFPrintPageView *last = pages.last();
    SFPrintRowView *sum = last->rows().last();
    ASSERT_TRUE(sum->values().value(QStringLiteral("summary")).toBool());
    EXPECT_FALSE(sum->backgroundColor().isValid());
    for (const SFPrintColumn &column : sum->columns())
        EXPECT_TRUE(column.font().value_or(QFont()).bold());
    // Counts the rule frames on the last page. None may start at the sum row's bottom edge.
    int rules = 0;
    for (const SFPrintView *view : last->subviews())
        if (auto *rule = dynamic_cast<const SFPrintFrameView *>(view)) {
            ++rules;
            EXPECT_NE(rule->frame().top(), sum->frame().bottom());
        }
    // There is one rule under each row except the sum row, and the header is included in the
    // count.
    EXPECT_EQ(rules, last->rows().size() - 1);
}

TEST_F(ReportTest, ColumnsLandscapeAndRowHeights)
{
    add({.title = QStringLiteral("Tall"),
         .sender = QStringLiteral("Tall"),
         .gross = QStringLiteral("1.00"),
         .file = textPDF({QStringLiteral("x")})});
    ReportLayout report = layout(false, false);
    // A sender that wants far more than 160 points in a narrow column.
    QVariantMap tall = report.rows.first();
    // 3000 "x" characters with every fourth turned into a space become 750 short words. The text
    // can then wrap, so only the height cap limits the row.
    tall.insert(QStringLiteral("provider"),
                QString(3000, QLatin1Char('x')).replace(QStringLiteral("xxxx"), QStringLiteral("xxx ")));
    report.rows = {tall};
    // Landscape swaps the paper's sides, so A4 becomes 842 by 595.
    report.landscape = true;
    const std::shared_ptr<SFPrintDocument> document = report.makeDocument();
    const QList<SFPrintPageView *> pages = rendered(document);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0]->frame().size(), QSizeF(842, 595));
    // Row 0 is the header, and row 1 is the document.
    SFPrintRowView *row = pages[0]->rows().at(1);
    // The row height stops at the section's maximum however much text the cell holds.
    EXPECT_EQ(row->frame().height(), QVPrintDocumentSectionDefault::kMaxRowHeight);
    for (const SFPrintColumn &column : row->columns()) {
        SCOPED_TRACE(column.identifier().toStdString());
        // Date, the tax columns, netNorm and amount have the fixed width. Among them, only the
        // date is left-aligned. Every column outside them is left-aligned.
        const bool fixed =
            column.identifier() == QLatin1String("date") || column.identifier().startsWith(QLatin1String("tax")) ||
            column.identifier() == QLatin1String("netNorm") || column.identifier() == QLatin1String("amount");
        if (fixed) {
            EXPECT_EQ(column.width(), ReportLayout::kFixedWidth);
        }
        EXPECT_EQ(column.textAlignment(),
                  fixed && column.identifier() != QLatin1String("date") ? Qt::AlignRight : Qt::AlignLeft);
    }
}

TEST_F(ReportTest, DefaultColumnsOnPortraitA4BreakNoWordOfTheHeaderOrTheRows)
{
    // The default columns with two tax rates, titled and filled as the German and the English program do: seven
    // columns 70 points wide left the four others a few points each, which broke "Kategorie" into "Kate", "gori"
    // and "e".
    struct Case {
        // Names the trace and the PDF file of each case.
        const char *name;
        QStringList titles; // date, provider, category, tags, note, taxNorm, netNorm, amount, tax19, tax7
        QStringList values; // the same columns of one document
    };
    const QList<Case> cases = {
        {"German",
         {u"Datum"_s, u"Kontakt"_s, u"Kategorie"_s, u"Schlagwörter"_s, u"Notiz"_s, u"Steuer in EUR"_s,
          u"Netto in EUR"_s, u"Betrag in EUR"_s, u"Steuer 19 %"_s, u"Steuer 7 %"_s},
         {u"20.05.26"_s, u"Werkstatt Meier GmbH"_s, u"Fahrzeugkosten"_s, u"Werkstatt"_s, u"Inspektion"_s, u"1.979,83"_s,
          u"10.420,17"_s, u"12.400,00"_s, u"1.979,83"_s, u"0,00"_s}},
        {"English",
         {u"Date"_s, u"Contact"_s, u"Category"_s, u"Tags"_s, u"Note"_s, u"Tax in EUR"_s, u"Net in EUR"_s,
          u"Amount in EUR"_s, u"Tax 19%"_s, u"Tax 7%"_s},
         {u"5/20/26"_s, u"Car Repairs Meier"_s, u"Vehicles"_s, u"Garage"_s, u"Inspection"_s, u"1,979.83"_s,
          u"10,420.17"_s, u"12,400.00"_s, u"1,979.83"_s, u"0.00"_s}},
    };
    const QList<QVDecimal> rates = {QVDecimal::fromString(u"19"_s), QVDecimal::fromString(u"7"_s)};
    // Catalogue ids in the same order as each case's titles and values, so one index picks all
    // three.
    const QStringList ids = {u"date"_s,    u"provider"_s, u"category"_s, u"tags"_s,  u"note"_s,
                             u"taxNorm"_s, u"netNorm"_s,  u"amount"_s,   u"tax19"_s, u"tax7"_s};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportLayout report;
        report.paper = SFPrintPaper(QStringLiteral("iso-a4"), QStringLiteral("A4"), QSizeF(595, 842));
        QVariantList columns = ExportColumnCatalogue::catalogue(rates, QStringLiteral("EUR"));
        QVariantMap row;
        for (QVariant &column : columns) {
            QVariantMap definition = column.toMap();
            const qsizetype index = ids.indexOf(definition.value(QStringLiteral("id")).toString());
            // Catalogue columns outside the ten keep their definition and get no value in the row.
            if (index < 0)
                continue;
            // Each of the ten must be shown by default, or the check below would test nothing for
            // it.
            ASSERT_FALSE(definition.value(QStringLiteral("hidden")).toBool()) << qPrintable(ids.at(index));
            definition.insert(QStringLiteral("title"), c.titles.at(index));
            row.insert(ids.at(index), c.values.at(index));
            column = definition;
        }
        report.columns = columns;
        report.rows = {row};
        const QString path = out(QStringLiteral("%1.pdf").arg(QLatin1String(c.name)));
        ASSERT_TRUE(saved(report.makeDocument(), path, std::nullopt).ok);
        const QString text = pdfPages(path).join(QString());
        // Every space-separated word must appear whole in the extracted text. A word broken across
        // lines would fail here.
        for (const QString &shown : c.titles + c.values)
            for (const QString &word : shown.split(QLatin1Char(' ')))
                EXPECT_TRUE(text.contains(word)) << qPrintable(word) << "\n" << qPrintable(text);
    }
}

TEST_F(ReportTest, EveryColumnOfAGermanLandscapeReportWithAllColumnsShowsItsHeaderAndText)
{
    // Too many columns for the paper: the fixed ones at their words left the flexible ones the rest in proportion
    // to their needs, and the file name's long word took it, so that the title and note showed nothing.
    const QList<QVDecimal> rates = {QVDecimal::fromString(u"19"_s), QVDecimal::fromString(u"7"_s)};
    // Column id mapped to its German header title and to the text of its cell in the one row.
    const QHash<QString, std::pair<QString, QString>> german = {
        {u"reference"_s, {u"Referenz"_s, u"RE-00001"_s}},
        {u"date"_s, {u"Datum"_s, u"01.01.24"_s}},
        {u"paid"_s, {u"Bezahlt"_s, u"01.02.24"_s}},
        {u"provider"_s, {u"Kontakt"_s, u"ACME GmbH"_s}},
        {u"category"_s, {u"Kategorie"_s, u"Office"_s}},
        {u"tags"_s, {u"Schlagwörter"_s, u"work"_s}},
        {u"title"_s, {u"Titel"_s, u"Invoice 1"_s}},
        {u"filename"_s, {u"Exportdateiname"_s, u"2024-01-01-ACME GmbH.pdf"_s}},
        {u"note"_s, {u"Notiz"_s, u"paid"_s}},
        {u"currency"_s, {u"Währung"_s, u"EUR"_s}},
        {u"tax"_s, {u"Steuer"_s, u"19,00"_s}},
        {u"gross"_s, {u"Betrag"_s, u"119,00"_s}},
        {u"taxNorm"_s, {u"Steuer in EUR"_s, u"19,00"_s}},
        {u"netNorm"_s, {u"Netto in EUR"_s, u"100,00"_s}},
        {u"amount"_s, {u"Betrag in EUR"_s, u"119,00"_s}},
        {u"exchangeRate"_s, {u"Wechselkurs"_s, u"0,90000"_s}},
        {u"exchangeRateDate"_s, {u"Kursdatum"_s, u"01.01.24"_s}},
        {u"credit"_s, {u"Einnahme & Ausgabe"_s, u"Ausgabe"_s}},
        {u"tax19"_s, {u"Steuer 19 %"_s, u"19,00"_s}},
        {u"tax7"_s, {u"Steuer 7 %"_s, u"0,00"_s}},
    };
    ReportLayout report;
    report.landscape = true;
    report.paper = SFPrintPaper(QStringLiteral("iso-a4"), QStringLiteral("A4"), QSizeF(595, 842));
    QVariantList columns = ExportColumnCatalogue::catalogue(rates, QStringLiteral("EUR"));
    QVariantMap row;
    for (QVariant &column : columns) {
        QVariantMap definition = column.toMap();
        const QString id = definition.value(QStringLiteral("id")).toString();
        // Every catalogue column must have an entry here, so a column added to the catalogue fails
        // the test until it gets one.
        ASSERT_TRUE(german.contains(id)) << qPrintable(id);
        definition.insert(QStringLiteral("title"), german.value(id).first);
        // Forces every column to be shown, including those hidden by default.
        definition.insert(QStringLiteral("hidden"), false);
        row.insert(id, german.value(id).second);
        column = definition;
    }
    report.columns = columns;
    report.rows = {row};
    const QString path = out(QStringLiteral("all-columns.pdf"));
    ASSERT_TRUE(saved(report.makeDocument(), path, std::nullopt).ok);
    const QString text = pdfPages(path).join(QString());
    // Each header and value starts with its first two letters on a line, however narrow its column.
    for (const auto &[title, value] : german)
        for (const QString &shown : {title, value})
            EXPECT_TRUE(text.contains(shown.left(2))) << qPrintable(shown) << "\n" << qPrintable(text);
    // "Titel" must appear whole, because the title column lost all its width in the case this test
    // covers.
    EXPECT_TRUE(text.contains(u"Titel"_s)) << qPrintable(text);
}

// An amount of a document in no sum is measured with its currency, as its cell lays it out: measured as two words,
// its column gave up all but the figure's width to long words in the others, and "-119.00 USD" wrapped inside it.
TEST_F(ReportTest, AnAmountInNoSumKeepsItsCurrencyOnItsLine)
{
    addThree();
    ReportLayout report = layout(false, true);
    QVariantMap wordy = report.rows.value(0);
    // The same long single word fills the four flexible columns, so they compete for width with
    // the amount column.
    for (const char *id : {"provider", "category", "tags", "note"})
        wordy.insert(QLatin1String(id), u"Kraftfahrzeugmeisterwerkstattrechnung"_s);
    const QString amount = u"-1,234.567\u00A0BHD"_s;
    // A hand-made sum row whose amount, in a currency outside any sum, comes with its code.
    report.rows = {wordy, {{u"summary"_s, true}, {u"unconvertedNote"_s, u"Not in the sum"_s}, {u"amount"_s, amount}}};
    const std::shared_ptr<SFPrintDocument> document = report.makeDocument();
    const QList<SFPrintPageView *> pages = rendered(document);
    ASSERT_FALSE(pages.isEmpty());
    ASSERT_FALSE(pages.first()->rows().isEmpty());
    // The sum row's cells are bold, so the amount is measured in the bold base font.
    QFont bold = report.baseFont;
    bold.setBold(true);
    for (const SFPrintColumn &column : pages.first()->rows().first()->columns())
        if (column.identifier() == u"amount"_s) {
            // The column must hold the whole string, measured as one piece, plus a margin on each
            // side. Otherwise the currency code would wrap below the figure.
            EXPECT_GE(column.width(), SFPrintCellView::textWidth(amount, bold) + 2 * ReportLayout::kColumnMargin);
        }
}

TEST_F(ReportTest, SavedWithAttachmentsTheDocumentsFollowTheReportInOrder)
{
    addThree();
    // The attachment is checked both plain and formatted.
    for (const bool formatted : {false, true}) {
        SCOPED_TRACE(formatted);
        const QString path = out(formatted ? QStringLiteral("formatted.pdf") : QStringLiteral("plain.pdf"));
        const ReportAttachment attachment =
            ReportAttachment::capture(m_library->exportDocuments(), formatted, settings());
        const ReportOutput::Result result =
            saved(layout(true, true, QStringLiteral("Q1")).makeDocument(), path, attachment);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        const QStringList pages = pdfPages(path);
        // One report page, then one page from "One" and two from "Two". "Three" has no stored file
        // and adds nothing.
        ASSERT_EQ(pages.size(), 4);
        EXPECT_TRUE(pages[0].contains(QStringLiteral("Q1")));
        EXPECT_TRUE(pages[0].contains(QStringLiteral("Page 1")));
        EXPECT_TRUE(pages[1].contains(QStringLiteral("ATTACHED-ONE")));
        EXPECT_TRUE(pages[2].contains(QStringLiteral("ATTACHED-TWO-A")));
        EXPECT_TRUE(pages[3].contains(QStringLiteral("ATTACHED-TWO-B")));
    }
}

// A document's stored PDF swapped for a link to a PDF outside the package after the attachment was captured: the
// report carries the other documents' pages, never the link's target.
TEST_F(ReportTest, AStoredPDFSwappedForALinkIsNotAttached)
{
    addThree();
    const QString secret = out(QStringLiteral("secret.pdf"));
    {
        QFile file(secret);
        const QByteArray bytes = textPDF({QStringLiteral("SECRET-OUTSIDE")});
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    QString stored;
    for (const DocumentEntity *document : m_library->exportDocuments())
        if (document->title() == QStringLiteral("One"))
            stored = DocumentFiles::filePath(*document);
    ASSERT_FALSE(stored.isEmpty());
    const QString kept = out(QStringLiteral("kept.pdf"));
    // A copy to restore the stored file after each pass, so the second pass starts from the
    // original file.
    ASSERT_TRUE(QFile::copy(stored, kept));
    for (const bool formatted : {false, true}) {
        SCOPED_TRACE(formatted);
        // Captured before the swap, so it refers to the path that is then replaced by a link.
        const ReportAttachment attachment =
            ReportAttachment::capture(m_library->exportDocuments(), formatted, settings());
        ASSERT_TRUE(QFile::remove(stored));
        ASSERT_TRUE(QFile::link(secret, stored));
        const QString path = out(formatted ? QStringLiteral("swapped-formatted.pdf") : QStringLiteral("swapped.pdf"));
        const ReportOutput::Result result = saved(layout(true, true).makeDocument(), path, attachment);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        const QString text = pdfPages(path).join(QString());
        EXPECT_FALSE(text.contains(QStringLiteral("SECRET-OUTSIDE"))) << text.toStdString();
        // The swapped document's pages are left out entirely, so neither the link's target nor its
        // former content appears.
        EXPECT_FALSE(text.contains(QStringLiteral("ATTACHED-ONE")));
        // The other documents' pages still follow the report.
        EXPECT_TRUE(text.contains(QStringLiteral("ATTACHED-TWO-B"))) << text.toStdString();
        ASSERT_TRUE(QFile::remove(stored));
        ASSERT_TRUE(QFile::copy(kept, stored));
    }
}

TEST_F(ReportTest, TheAttachmentNeedsNoStoreObjectsOnceCaptured)
{
    addThree();
    // Captures the attachment while the library is open.
    const ReportAttachment attachment = ReportAttachment::capture(m_library->exportDocuments(), true, settings());
    const std::shared_ptr<SFPrintDocument> document = layout(true, false).makeDocument();
    // Renders the report while the library is still open.
    rendered(document);
    // The library goes away before the joining runs.
    closeAll();
    const ReportOutput::Result result = saved(document, out(QStringLiteral("late.pdf")), attachment);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // One report page plus the three attached pages, all joined after the library was closed.
    EXPECT_EQ(pdfPages(out(QStringLiteral("late.pdf"))).size(), 4);
}

TEST_F(ReportTest, AFailedSaveIsReportedAndLeavesNothing)
{
    addThree();
    // The folder does not exist, so writing the file fails.
    const QString path = out(QStringLiteral("missing-folder/r.pdf"));
    for (const bool attach : {false, true}) {
        SCOPED_TRACE(attach);
        std::optional<ReportAttachment> attachment;
        if (attach)
            attachment = ReportAttachment::capture(m_library->exportDocuments(), false, settings());
        const ReportOutput::Result result = saved(layout(true, true).makeDocument(), path, attachment);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.isEmpty());
        // A failed save must leave no file at the target, with or without an attachment.
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

} // namespace
