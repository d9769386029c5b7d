// The DATEV package: the split of the gross by VAT rate, invoice ids, which documents go in, unique file
// names with their own ledgers, and both XML files valid against the schema of the subset we write.

#include "tests/support/ExportTestLibrary.h"
#include "tests/support/TestFiles.h"

#include "export/service/QVExportDATEV.h"
#include "values/templates/QVToken.h"

#include "model/TaxValueEntity.h"

#include "tests/support/TestSupport.h"

#include <QDomDocument>

using namespace Qt::StringLiterals;

using exporttest::Doc;
using exporttest::ExportLibraryTest;

namespace {

// Each share from split() becomes "amount@rate", or the bare amount when the share has no rate,
// all joined by spaces. A document whose gross falls at 19% and 7% reads "119.00@19 7.00@7".
QString shares(const DocumentEntity &document)
{
    QStringList list;
    for (const auto &[amount, rate] : QVExportDATEV::split(document))
        list.append(rate ? QStringLiteral("%1@%2").arg(amount.stringValueWithPeriod(), rate->toString())
                         : amount.stringValueWithPeriod());
    return list.join(QLatin1Char(' '));
}

// Unpacks the archive into a new folder below `into` and answers it.
QString unpack(const QString &archive, const QString &into)
{
    // Holds -1 until runCommand writes the exit status, so the check below passes only on a
    // reported 0.
    int code = -1;
    // Python's zipfile unpacks the archive, so the package is read by a zip reader other than the
    // one that wrote it.
    testsupport::runCommand(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])"), archive, into},
        &code);
    EXPECT_EQ(code, 0);
    // The folder is returned whether or not the unpacking worked; a failure shows only through the
    // expectation above.
    return into;
}

// True only when xmllint exits with 0 after checking the file against the named schema from the
// tests' datev folder.
bool valid(const QString &xml, const QString &schema)
{
    int code = -1;
    const QString xsd = testsupport::sourcePath(QStringLiteral("tests/export/service/datev/") + schema);
    testsupport::runCommand(QStringLiteral("xmllint"),
                            {QStringLiteral("--noout"), QStringLiteral("--schema"), xsd, xml}, &code);
    return code == 0;
}

class ExportDATEVTest : public ExportLibraryTest {};

// The first document has a single 19% tax. The second adds a 7% tax value. The third has no rate
// at all.
TEST_F(ExportDATEVTest, TheGrossIsSplitByRate)
{
    auto *one = add({.title = u"one"_s, .gross = u"119.00"_s, .tax = u"19.00"_s, .rate = u"19"_s});
    auto *two = add({.title = u"two"_s, .gross = u"126.00"_s, .tax = u"19.00"_s, .rate = u"19"_s});
    // The extra tax value is made in the library's object context and attached through the
    // document's "taxValues" relation.
    auto *seven = qv::makeWithMOC<TaxValueEntity>(*m_library->moc());
    seven->setPercent(QVDecimal(7));
    seven->setAmount(QVDecimal::fromString(QStringLiteral("0.49")));
    two->addToMany(QStringLiteral("taxValues"), seven);
    auto *none = add({.title = u"none"_s, .gross = u"50.00"_s});
    EXPECT_EQ(shares(*one), QStringLiteral("119.00@19"));
    // 19.00 tax at 19% means 100.00 net, so 119.00 gross. 0.49 at 7% means 7.00 net, so 7.00 gross
    // (rounded). The two shares together make the document's 126.00.
    EXPECT_EQ(shares(*two), QStringLiteral("119.00@19 7.00@7"));
    // With no rate, the whole gross stays one share and carries no rate.
    EXPECT_EQ(shares(*none), QStringLiteral("50.00"));
}

// Ids are cut to twelve characters, with spaces turned into hyphens. "RE 2024 000123" becomes
// "RE-2024-0001", and the title "Office chair for the desk" becomes "Office-chair".
TEST_F(ExportDATEVTest, InvoiceIdsAreShortAndNeverEmpty)
{
    auto *reference = add({.title = u"t"_s, .gross = u"1"_s, .reference = u"RE 2024 000123"_s});
    auto *title = add({.title = u"Office chair for the desk"_s, .gross = u"1"_s});
    EXPECT_EQ(QVExportDATEV::invoiceId(*reference), QStringLiteral("RE-2024-0001"));
    EXPECT_EQ(QVExportDATEV::invoiceId(*title), QStringLiteral("Office-chair"));
    // With no reference and no title, the id falls back to the first twelve characters of the uid.
    title->setValue(QStringLiteral("title"), QVariant());
    EXPECT_EQ(QVExportDATEV::invoiceId(*title), title->uid().left(12));
    // With the uid empty as well, only the fixed word is left.
    title->setValue(QStringLiteral("uid"), QString());
    EXPECT_EQ(QVExportDATEV::invoiceId(*title), QStringLiteral("Unbekannt"));
}

TEST_F(ExportDATEVTest, ThePackageHoldsValidFilesForTheDocumentsThatCanBeBooked)
{
    const QByteArray pdf = exporttest::textPDF({QStringLiteral("page")});
    // The export name is a literal "document": the first would want the index's own name for its ledger.
    m_library->settings()->setObjectForKey(QVToken::archivedTemplate({QStringLiteral("document")}),
                                           QStringLiteral("exportPattern"));
    // The expense and the income below are the only ones expected in the package. The zero amount,
    // the empty date and the image are left out, as the count of two PDFs checks.
    add({.title = u"expense"_s,
         .sender = u"ACME"_s,
         .gross = u"119.00"_s,
         .tax = u"19.00"_s,
         .rate = u"19"_s,
         .file = pdf});
    add({.title = u"income"_s,
         .sender = u"Client"_s,
         .gross = u"595.00"_s,
         .tax = u"95.00"_s,
         .rate = u"19"_s,
         .credit = true,
         .file = pdf});
    add({.title = u"zero"_s, .gross = u"0"_s, .file = pdf});
    add({.title = u"no date"_s, .gross = u"5"_s, .file = pdf, .date = u""_s});
    add({.title = u"image"_s, .gross = u"5"_s, .file = "jpeg bytes", .ext = u"jpg"_s, .uti = u"public.jpeg"_s});

    const QString archive = out(QStringLiteral("DATEV.zip"));
    QStringList missing;
    // Leaving out documents that cannot be booked is not reported: the missing list stays empty.
    ASSERT_TRUE(QVExportDATEV::write(m_library->exportDocuments(), archive, &missing));
    EXPECT_TRUE(missing.isEmpty());
    const QDir package(unpack(archive, out(QStringLiteral("unpacked"))));
    const QStringList pdfs = package.entryList({QStringLiteral("*.pdf")}, QDir::Files);
    QStringList ledgers = package.entryList({QStringLiteral("*.xml")}, QDir::Files);
    // The index must exist. Removing it leaves only the per-document ledgers in the list.
    ASSERT_TRUE(ledgers.removeOne(QStringLiteral("document.xml")));
    EXPECT_EQ(pdfs.size(), 2) << "only the expense and the income can be booked";
    // The pattern gives every PDF the name "document". The one that would be document.pdf must
    // take another name, or its ledger would overwrite the index.
    EXPECT_FALSE(pdfs.contains(QStringLiteral("document.pdf"))) << "its ledger would take the index's name";
    // completeBaseName drops only the last suffix, so each PDF needs a ledger whose name differs
    // from it only by ".xml".
    for (const QString &pdf : pdfs)
        EXPECT_TRUE(ledgers.contains(QFileInfo(pdf).completeBaseName() + QStringLiteral(".xml")));
    // The index and the ledgers each have their own schema of the subset that is written.
    EXPECT_TRUE(valid(package.filePath(QStringLiteral("document.xml")), QStringLiteral("document-subset.xsd")));
    for (const QString &ledger : std::as_const(ledgers))
        EXPECT_TRUE(valid(package.filePath(ledger), QStringLiteral("ledger-subset.xsd"))) << ledger.toStdString();

    QFile indexFile(package.filePath(QStringLiteral("document.xml")));
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    QDomDocument index;
    ASSERT_TRUE(index.setContent(&indexFile));
    const QDomNodeList extensions = index.elementsByTagName(QStringLiteral("extension"));
    // Two extension elements per booked document, ledger first and then its file: 2 × 2 = 4. The
    // loop below steps by two to pair them.
    ASSERT_EQ(extensions.size(), 4);
    // Each ledger belongs to the PDF named beside it in the same entry.
    for (int i = 0; i < 4; i += 2) {
        const QString ledger = extensions.at(i).toElement().attribute(QStringLiteral("datafile"));
        const QString file = extensions.at(i + 1).toElement().attribute(QStringLiteral("name"));
        EXPECT_EQ(QFileInfo(ledger).completeBaseName(), QFileInfo(file).completeBaseName());
    }
    // The entries follow the order of the documents: the expense with a payable ledger, then the
    // income with a receivable one.
    EXPECT_EQ(extensions.at(0).toElement().attribute(QStringLiteral("xsi:type")),
              QStringLiteral("accountsPayableLedger"));
    EXPECT_EQ(extensions.at(2).toElement().attribute(QStringLiteral("xsi:type")),
              QStringLiteral("accountsReceivableLedger"));
    // The income's ledger is found through the datafile attribute of the index, not by guessing
    // its name.
    const QString income =
        exporttest::readText(package.filePath(extensions.at(2).toElement().attribute(QStringLiteral("datafile"))));
    EXPECT_TRUE(income.contains(QStringLiteral("<customerName>Client</customerName>"))) << income.toStdString();
    EXPECT_TRUE(income.contains(QStringLiteral("<amount>595.00</amount>")));
}

} // namespace

// A contact name or reference with a control character: the ledger drops what XML 1.0 cannot hold and stays
// readable, instead of a file every reader refuses behind a reported success.
TEST_F(ExportDATEVTest, ControlCharactersInNamesNeverReachTheLedger)
{
    const QByteArray pdf = exporttest::textPDF({QStringLiteral("page")});
    // U+0001, U+001B and the noncharacter U+FFFF are all outside what XML 1.0 allows. Both the
    // contact and the reference carry some of them.
    add({.title = u"expense"_s,
         .sender = QStringLiteral("AC") + QChar(0x01) + QStringLiteral("ME") + QChar(0xFFFF),
         .gross = u"119.00"_s,
         .tax = u"19.00"_s,
         .rate = u"19"_s,
         .file = pdf,
         .reference = QStringLiteral("RE") + QChar(0x1B) + QStringLiteral("7")});
    const QString archive = out(QStringLiteral("DATEV.zip"));
    QStringList missing;
    ASSERT_TRUE(QVExportDATEV::write(m_library->exportDocuments(), archive, &missing));
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('|')).toStdString();
    const QDir package(unpack(archive, out(QStringLiteral("unpacked"))));
    QStringList ledgers = package.entryList({QStringLiteral("*.xml")}, QDir::Files);
    ASSERT_TRUE(ledgers.removeOne(QStringLiteral("document.xml")));
    // One document, so exactly one ledger beside the index.
    ASSERT_EQ(ledgers.size(), 1);
    // Passing the schema shows the ledger still parses as XML.
    EXPECT_TRUE(valid(package.filePath(ledgers.first()), QStringLiteral("ledger-subset.xsd")));
    const QString ledger = exporttest::readText(package.filePath(ledgers.first()));
    EXPECT_TRUE(ledger.contains(QStringLiteral("<supplierName>ACME</supplierName>"))) << ledger.toStdString();
    // With the control character dropped, "RE7" is short enough that the twelve-character limit
    // cuts nothing.
    EXPECT_TRUE(ledger.contains(QStringLiteral("<invoiceId>RE7</invoiceId>"))) << ledger.toStdString();
}
