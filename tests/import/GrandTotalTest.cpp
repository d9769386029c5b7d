// Invoice records of the invoicing application: a new invoice becomes a confirmed income document with the
// record's own values over the recognised ones (from a file and over http), an invoice imported again is listed
// again with refreshed values unless it is in the trash, a record whose PDF cannot be had leaves nothing, and the
// per-file processing it uses (short text, bytes that are no PDF). Asking the application by script is not
// possible here.
#include "ImportServiceSupport.h"

#include "import/QVImportGrandTotal.h"
#include "import/QVProcessFile.h"

#include "model/DocumentInfo.h"
#include "model/DocumentObject.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"
#include "model/TaxValueEntity.h"

#include "platform/plist/QVPropertyList.h"

#include "tests/support/LocalHttpServer.h"

#include <QHostInfo>

using namespace importtest;

using namespace Qt::StringLiterals;

namespace {

// Each test starts from the import-service fixture plus a small text PDF, "gt.pdf", among its
// items. Records point at that PDF either by file URL or through a local http server.
class GrandTotalTest : public ImportServiceTest {
protected:
    void SetUp() override
    {
        ImportServiceTest::SetUp();
        // The PDF's text holds "GT-17" and a total of 999,99, while the record says 1190.00. A
        // document whose gross is 1190 and whose content contains "GT-17" therefore shows that the
        // record's values won over the recognised ones.
        writeTextPDF(item(QStringLiteral("gt.pdf")), {QStringLiteral("Rechnung GT-17"), QStringLiteral("Kunde AG"),
                                                      QStringLiteral("Gesamtbetrag 999,99 EUR")});
    }
    // Builds one invoice record as an import list holds it. Of its three tax entries, 133.00 and
    // 7.00 add up to the expected tax of 140, and "n/a" is no number, so that entry is dropped.
    // The send time of 15:30 is later expected to come out as midnight of that day.
    QVariantMap record(const QString &uid, const QString &url) const
    {
        return {{QStringLiteral("uid"), uid},
                {QStringLiteral("url"), url},
                {QStringLiteral("name"), QStringLiteral("Invoice 2024-17")},
                {QStringLiteral("clientName"), QStringLiteral("Kunde AG")},
                {QStringLiteral("grossAsString"), QStringLiteral("1190.00")},
                {QStringLiteral("currency"), QStringLiteral("CHF")},
                {QStringLiteral("dateSent"), QDateTime(QDate(2024, 5, 2), QTime(15, 30))},
                {QStringLiteral("datePaid"), QDateTime(QDate(2024, 5, 20), QTime(9, 0))},
                {QStringLiteral("taxes"),
                 QVariantList{QVariantMap{{QStringLiteral("taxAsString"), QStringLiteral("133.00")},
                                          {QStringLiteral("rateAsString"), QStringLiteral("19")}},
                              QVariantMap{{QStringLiteral("taxAsString"), QStringLiteral("7.00")},
                                          {QStringLiteral("rateAsString"), QStringLiteral("7")}},
                              QVariantMap{{QStringLiteral("taxAsString"), QStringLiteral("n/a")},
                                          {QStringLiteral("rateAsString"), QStringLiteral("16")}}}}};
    }
    QString fileURL(const QString &name) const { return QUrl::fromLocalFile(item(name)).toString(); }
    // With no policy given, a default-constructed one is passed, and the last test shows it
    // refuses the local server. The call then drains, so the assertions that follow look at the
    // library only after the batch and drain() have both returned.
    void importRecords(const QVariantList &records, const OutsideAddress::Policy &policy = {})
    {
        service()->importFromGrandTotal(records, policy);
        drain();
    }
};

TEST_F(GrandTotalTest, ANewInvoiceIsAConfirmedIncomeWithTheRecordsValuesAndItsPDF)
{
    // The server answers only "/gt2.pdf", with the same bytes as the local file. That lets both
    // records be checked against one source.
    testsupport::LocalHttpServer server;
    server.answers.insert(QStringLiteral("/gt2.pdf"), {200, readAll(item(QStringLiteral("gt.pdf")))});
    // An import list file, as the program opens it.
    const QString list = item(QStringLiteral("invoices.ordaloimport"));
    // The list goes through the program's own reader, so records written as an XML property list
    // must come back as the same maps.
    ASSERT_TRUE(QVPropertyList::writeFile(
        list,
        QVariantList{record(QStringLiteral("GT-1"), fileURL(QStringLiteral("gt.pdf"))),
                     record(QStringLiteral("GT-2"), server.address().toString() + QStringLiteral("/gt2.pdf"))},
        QVPropertyList::Format::Xml));
    const auto records = QVImportGrandTotal::readImportList(list);
    ASSERT_TRUE(records);
    // alsoFrom lets this one local server address through, which the default policy would refuse.
    importRecords(*records, importtest::alsoFrom(server.address()));
    // Exactly one request is made: GT-1 is read from disk and only GT-2 is fetched over http.
    EXPECT_EQ(server.requests, QStringList{QStringLiteral("/gt2.pdf")});

    for (const QString &uid : {QStringLiteral("GT-1"), QStringLiteral("GT-2")}) {
        DocumentEntity *document = documentWithUid(uid);
        ASSERT_TRUE(document) << uid.toStdString();
        EXPECT_TRUE(document->credit());
        EXPECT_TRUE(document->value(QStringLiteral("confirmed")).toBool());
        EXPECT_EQ(document->value(QStringLiteral("title")).toString(), QStringLiteral("Invoice 2024-17"));
        EXPECT_EQ(document->tagsString(), QStringLiteral("GrandTotal"));
        ASSERT_TRUE(document->sender());
        EXPECT_EQ(document->sender()->title(), QStringLiteral("Kunde AG"));
        EXPECT_EQ(document->gross(), QVDecimal::fromString(u"1190"));
        EXPECT_EQ(document->currencyCode(), QStringLiteral("CHF"));
        // Only the day of dateSent survives. 15:30 on 2 May becomes 00:00 local time on that day,
        // while datePaid keeps its day.
        EXPECT_EQ(document->date().toLocalTime().date(), QDate(2024, 5, 2));
        EXPECT_EQ(document->date().toLocalTime().time(), QTime(0, 0));
        EXPECT_EQ(document->paymentDate().toLocalTime().date(), QDate(2024, 5, 20));
        // Two tax values; the one whose amount is no number is left out; the tax is their sum.
        EXPECT_EQ(document->taxValues().size(), 2);
        // 133 + 7 = 140; the "n/a" entry adds nothing.
        EXPECT_EQ(document->tax(), QVDecimal::fromString(u"140"));
        EXPECT_TRUE(document->value(QStringLiteral("content")).toString().contains(QStringLiteral("GT-17")));
        EXPECT_TRUE(DocumentInfo::infoObjectForKey(*document, QStringLiteral("info")).isValid());
        ASSERT_TRUE(document->documentFile() && document->documentFile()->storage());
        // The stored file must hold byte for byte what was fetched or read.
        EXPECT_EQ(readAll(document->documentFile()->storage()->path()), readAll(item(QStringLiteral("gt.pdf"))));
        EXPECT_FALSE(document->isBusy());
    }
}

// The first import makes two documents, and GT-2 is then put in the trash. A second import of
// both, with gross 2000 and no taxes, must create nothing new. It lists both again as duplicates
// in a later import group, but refreshes only GT-1.
TEST_F(GrandTotalTest, AnInvoiceImportedAgainIsListedAgainAndRefreshedUnlessTrashed)
{
    importRecords({record(QStringLiteral("GT-1"), fileURL(QStringLiteral("gt.pdf"))),
                   record(QStringLiteral("GT-2"), fileURL(QStringLiteral("gt.pdf")))});
    ASSERT_EQ(documents().size(), 2);
    const QDateTime firstGroup =
        documentWithUid(QStringLiteral("GT-1"))->value(QStringLiteral("importGroupDate")).toDateTime();
    documentWithUid(QStringLiteral("GT-2"))->setArchived(true);
    m_library->saveDocument();
    // Files on disk are recorded so that the second import can be shown to store no new PDF.
    const QStringList filesBefore = storedFiles();

    QVariantMap changed1 = record(QStringLiteral("GT-1"), fileURL(QStringLiteral("gt.pdf")));
    changed1.insert(QStringLiteral("grossAsString"), QStringLiteral("2000.00"));
    changed1.insert(QStringLiteral("taxes"), QVariantList{});
    QVariantMap changed2 = changed1;
    changed2.insert(QStringLiteral("uid"), QStringLiteral("GT-2"));
    importRecords({changed1, changed2});

    EXPECT_EQ(documents().size(), 2);
    EXPECT_EQ(storedFiles(), filesBefore);
    DocumentEntity *again = documentWithUid(QStringLiteral("GT-1"));
    DocumentEntity *trashed = documentWithUid(QStringLiteral("GT-2"));
    for (DocumentEntity *document : {again, trashed}) {
        EXPECT_EQ(document->value(QStringLiteral("statusCode")).toInt(), DocumentEntity::kDuplicateStatusCode);
        // A later import-group date is what lists the document again.
        EXPECT_GT(document->value(QStringLiteral("importGroupDate")).toDateTime(), firstGroup);
    }
    EXPECT_EQ(again->gross(), QVDecimal::fromString(u"2000"));
    EXPECT_TRUE(again->taxValues().isEmpty());
    // The trashed invoice keeps its old gross of 1190 and both tax values.
    EXPECT_EQ(trashed->gross(), QVDecimal::fromString(u"1190"));
    EXPECT_EQ(trashed->taxValues().size(), 2);
}

// Of five records, three make no document: a missing file, an ftp address and bytes that are no
// PDF. The blank PDF and the record without a uid do become documents.
TEST_F(GrandTotalTest, ARecordWithoutAReadablePDFLeavesNothing)
{
    writeBytes(item(QStringLiteral("notapdf.pdf")), "plain text, no PDF");
    // A single "1" is too little text to recognise, but it is still a readable PDF.
    writeTextPDF(item(QStringLiteral("blank.pdf")), {QStringLiteral("1")});
    QVariantMap withoutUid = record(QString(), fileURL(QStringLiteral("gt.pdf")));
    withoutUid.remove(QStringLiteral("uid"));
    importRecords({record(QStringLiteral("GT-missing"), fileURL(QStringLiteral("missing.pdf"))),
                   record(QStringLiteral("GT-ftp"), QStringLiteral("ftp://127.0.0.1/x.pdf")),
                   record(QStringLiteral("GT-bad"), fileURL(QStringLiteral("notapdf.pdf"))),
                   record(QStringLiteral("GT-blank"), fileURL(QStringLiteral("blank.pdf"))), withoutUid});
    EXPECT_FALSE(documentWithUid(QStringLiteral("GT-missing")));
    EXPECT_FALSE(documentWithUid(QStringLiteral("GT-ftp")));
    EXPECT_FALSE(documentWithUid(QStringLiteral("GT-bad")));
    // A PDF whose text is too short is stored, without text.
    DocumentEntity *blank = documentWithUid(QStringLiteral("GT-blank"));
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->value(QStringLiteral("content")).toString().isEmpty());
    EXPECT_TRUE(blank->documentFile());
    // A record without uid gets a uid of its own.
    ASSERT_EQ(documents().size(), 2);
    for (const DocumentEntity *document : documents()) {
        if (document != blank) {
            EXPECT_TRUE(DocumentObject::isShortUid(document->uid()));
        }
    }
    // Nothing was stored for the records that made no document.
    EXPECT_EQ(storedFiles().size(), 2);
    // The user is told of the three in one alert once the batch has run.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_presenter.alerts.isEmpty(); }));
    // One alert counts all three failures, and its informative text has one line per failure, each
    // starting with the record's name and then the reason.
    EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("3 entries failed to import.")});
    const QStringList lines = m_presenter.alerts[0].informativeText.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("Invoice 2024-17: Data not found")))
        << qPrintable(lines.value(0));
}

// importList checks every entry before anything is imported. One faulty entry rejects the whole
// list with zero new documents and an error whose details name each fault by 1-based entry number.
TEST_F(GrandTotalTest, AnImportListIsCheckedWholeBeforeAnythingIsImported)
{
    const QString good = fileURL(QStringLiteral("gt.pdf"));
    const QString missing = fileURL(QStringLiteral("missing.pdf"));
    // Writes the root value as an XML property list among the items and returns its path. A failed
    // write is recorded as a test failure but does not stop the loop.
    auto write = [&](const QString &name, const QVariant &root) {
        const QString path = item(name);
        EXPECT_TRUE(QVPropertyList::writeFile(path, root, QVPropertyList::Format::Xml));
        return path;
    };
    struct Case {
        const char *name;
        QString path;
        bool imported;
        qsizetype newDocuments;
        QStringList details; // texts the reason holds
    };
    // The cases run in order and share one library. "missing file of a known invoice" depends on
    // GT-1 having been imported by "good list" before it.
    const Case cases[] = {
        {"good list",
         write(QStringLiteral("good.ordaloimport"),
               QVariantList{record(QStringLiteral("GT-1"), good), record(QStringLiteral("GT-2"), good)}),
         true,
         2,
         {}},
        // A record imported before needs no file: it is only listed again.
        {"missing file of a known invoice",
         write(QStringLiteral("known.ordaloimport"), QVariantList{record(QStringLiteral("GT-1"), missing)}),
         true,
         0,
         {}},
        {"list with a missing file",
         write(QStringLiteral("missing.ordaloimport"),
               QVariantList{record(QStringLiteral("GT-3"), good), record(QStringLiteral("GT-4"), missing)}),
         false,
         0,
         {QStringLiteral("Entry 2: the PDF %1 is missing.").arg(item(QStringLiteral("missing.pdf")))}},
        {"malformed entries",
         write(QStringLiteral("malformed.ordaloimport"),
               QVariantList{record(QStringLiteral("GT-5"), good), QStringLiteral("GT-6"),
                            record(QStringLiteral("GT-7"), QString()),
                            record(QStringLiteral("GT-8"), QStringLiteral("ftp://127.0.0.1/x.pdf"))}),
         false,
         0,
         {QStringLiteral("Entry 2 is no invoice."),
          QStringLiteral("Entry 3 (Invoice 2024-17) has no address of its PDF."),
          QStringLiteral("Entry 4: ftp://127.0.0.1/x.pdf is no file or web address.")}},
        {"not a list",
         write(QStringLiteral("dict.ordaloimport"), QVariantMap{{QStringLiteral("uid"), QStringLiteral("GT-9")}}),
         false,
         0,
         {QStringLiteral("no list of invoices")}},
        {"empty list",
         write(QStringLiteral("empty.ordaloimport"), QVariantList{}),
         false,
         0,
         {QStringLiteral("no invoices")}},
        {"no property list", item(QStringLiteral("gt.pdf")), false, 0, {}},
        {"no file", item(QStringLiteral("gone.ordaloimport")), false, 0, {}},
    };
    for (const Case &c : cases) {
        // Counting before each case measures only what that case added.
        const qsizetype before = documents().size();
        QVError error;
        EXPECT_EQ(service()->importList(c.path, &error), c.imported) << c.name;
        drain();
        EXPECT_EQ(documents().size() - before, c.newDocuments) << c.name;
        if (c.imported)
            continue;
        // The top-level message names just the list's file name, not its full path.
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("The import list “%1” could not be imported.").arg(QFileInfo(c.path).fileName()))
            << c.name;
        const QString details = error.userInfo().value(QVImportGrandTotal::kErrorDetailsKey).toString();
        // Details must be present even for the cases that list no expected texts, such as a PDF
        // given as a list or a file that does not exist.
        EXPECT_FALSE(details.isEmpty()) << c.name;
        for (const QString &text : c.details)
            EXPECT_TRUE(details.contains(text)) << c.name << ": " << qPrintable(details);
    }
    EXPECT_TRUE(documentWithUid(QStringLiteral("GT-1")) && documentWithUid(QStringLiteral("GT-2")));
    // A rejected list is reported through the error only and never raises an alert.
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
}

// A list can come from anywhere: its PDFs are fetched only from hosts outside this machine and its network. An
// address of this machine makes the list faulty (nothing of it is imported); a name that resolves to this machine
// passes the list's check and is refused by the download.
TEST_F(GrandTotalTest, AListNeverMakesTheProgramCallThisMachineOrItsNetwork)
{
    // The three entries use this machine's server, a private-network address and IPv6 loopback.
    // Each must be named as "Entry n: " in the details.
    testsupport::LocalHttpServer server;
    server.answers.insert(QStringLiteral("/x.pdf"), {200, readAll(item(QStringLiteral("gt.pdf")))});
    const QString local = server.address().toString() + QStringLiteral("/x.pdf");
    const QString list = item(QStringLiteral("inside.ordaloimport"));
    ASSERT_TRUE(QVPropertyList::writeFile(list,
                                          QVariantList{record(QStringLiteral("GT-1"), local),
                                                       record(QStringLiteral("GT-2"), u"http://192.168.1.2/x.pdf"_s),
                                                       record(QStringLiteral("GT-3"), u"https://[::1]/x.pdf"_s)},
                                          QVPropertyList::Format::Xml));
    QVError error;
    EXPECT_FALSE(service()->importList(list, &error));
    const QString details = error.userInfo().value(QVImportGrandTotal::kErrorDetailsKey).toString();
    for (int entry = 1; entry <= 3; ++entry)
        EXPECT_TRUE(details.contains(u"Entry %1: "_s.arg(entry))) << qPrintable(details);
    EXPECT_TRUE(details.contains(u"is no web address outside this computer and its network"_s)) << qPrintable(details);

    const QString name = QHostInfo::localHostName();
    const QHostInfo resolved = QHostInfo::fromName(name);
    // This half runs only where the machine's host name resolves first to a loopback address. The
    // name passes the list check because it is no address, but the download then refuses it: no
    // document is made and a "failed to import" alert follows.
    if (!resolved.addresses().isEmpty() && resolved.addresses().constFirst().isLoopback()) {
        const QString byName = u"http://%1:%2/x.pdf"_s.arg(name).arg(server.address().port());
        ASSERT_TRUE(QVPropertyList::writeFile(list, QVariantList{record(QStringLiteral("GT-4"), byName)},
                                              QVPropertyList::Format::Xml));
        EXPECT_TRUE(service()->importList(list, &error)) << "the name passes the list's check";
        drain();
        EXPECT_FALSE(documentWithUid(QStringLiteral("GT-4")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !m_presenter.alerts.isEmpty(); }));
        EXPECT_TRUE(m_presenter.alerts.last().message.contains(u"failed to import"_s));
    }
    // In both halves the local server must never have been called.
    EXPECT_TRUE(server.requests.isEmpty()) << qPrintable(server.requests.join(u' '));
    EXPECT_TRUE(documents().isEmpty());
}

// A PDF with too little text is no error: analyzePDF and result() both come back false. Bytes that
// only start like a PDF throw ProcessFileError with the open-failure message.
TEST(ProcessFile, ShortTextIsNoFailureAndBytesThatAreNoPDFThrow)
{
    QTemporaryDir dir;
    const QString shortPDF = dir.filePath(QStringLiteral("short.pdf"));
    writeTextPDF(shortPDF, {QStringLiteral("Seite 1")});
    QVProcessFile process;
    process.setData(readAll(shortPDF));
    EXPECT_FALSE(process.analyzePDF());
    EXPECT_FALSE(process.result());
    process.setData("%PDF-1.4 broken");
    try {
        process.analyzePDF();
        // This line is reached only when analyzePDF returns instead of throwing.
        FAIL() << "no exception";
    } catch (const ProcessFileError &error) {
        EXPECT_STREQ(error.what(), "Could not open document");
    }
}

// Script access to the invoicing application is unavailable in this environment. canGetInvoices is
// false, and invoicesBetween yields an empty list for each status tried, including the empty one,
// across the whole range from 1980 to now.
TEST(GrandTotalScript, TheApplicationCannotBeAskedHere)
{
    EXPECT_FALSE(QVImportGrandTotal::canGetInvoices());
    EXPECT_EQ(QVImportGrandTotal::minimumVersionRequired(), QStringLiteral("4.3"));
    for (const char *status : {"paid", "sent", "due", "open", ""})
        EXPECT_TRUE(QVImportGrandTotal::invoicesBetween(QDateTime(QDate(1980, 1, 1), QTime(0, 0)),
                                                        QDateTime::currentDateTime(), QString::fromLatin1(status))
                        .isEmpty());
}

} // namespace
