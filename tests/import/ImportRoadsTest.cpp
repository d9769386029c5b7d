// The conversion roads of the import: images by OCR, mail messages (.eml and .emlx, PDF attachment or rendered
// body), web addresses from a local server (PDF, image, page, and the failures), HTML bytes, and document objects
// with their stored files.
#include "tests/support/HostilePdf.h"
#include "tests/support/ImportTestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/StandInPrinter.h"

#include "import/ImportObjectOperation.h"
#include "import/QVProcessFile.h"

#include "model/DocumentObject.h"
#include "model/FileReferenceEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/OrdaloModel.h"

#include "platform/mail/MailMessage.h"
#include "platform/pdf/PdfDocument.h"

#include "platform/html/QVProcessHTML.h"
#include "platform/types/QVTypeIdentifier.h"

#include "kit/Digest.h"
#include "kit/QVLocalize.h"

#include <QBuffer>
#include <QScopeGuard>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The comma expression makes QVProcessHTML::prepareApplication() run while this namespace-scope
// constant is initialised, which is before main and so before any test; the flag itself is never
// read, hence [[maybe_unused]].
[[maybe_unused]] const bool s_prepared = (QVProcessHTML::prepareApplication(), true);

using importtest::ImportTest;
using Outcome = QVImportOperation::Outcome;

// Returns the image encoded in the given format, written into memory rather than to a file; if the
// format cannot be written, QImage::save returns false and the bytes stay empty.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    // The buffer writes into bytes, so bytes is declared first and outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Writes the invoice lines as a text PDF named attachment.pdf in the folder and returns its bytes;
// every call rewrites the same file, and tests compare stored digests against these returned
// bytes.
QByteArray invoicePDF(const QString &folder)
{
    const QString path = folder + QStringLiteral("/attachment.pdf");
    importtest::writeTextPDF(path, importtest::invoiceLines());
    return importtest::readAll(path);
}

// A message with the headers and one body or a mixed body whose parts are given whole.
QByteArray message(const QString &subject, const QByteArray &body, const QList<QByteArray> &parts = {})
{
    QByteArray text = "From: Shop <shop@example.com>\r\nTo: me@example.com\r\nSubject: " + subject.toUtf8() +
                      "\r\nDate: Mon, 15 Jan 2024 09:05:00 +0100\r\nMessage-Id: <a.b-42@example.com>\r\n"
                      "MIME-Version: 1.0\r\n";
    // Without parts the message is a single UTF-8 text body; the soft-breaks case later rewrites
    // exactly this charset line.
    if (parts.isEmpty())
        return text + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body;
    // A mixed body with boundary b1 whose first part is the text body; each following part must
    // carry its own headers and the blank line after them, as pdfPart builds them.
    text += "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\n" + body;
    for (const QByteArray &part : parts)
        text += "\r\n--b1\r\n" + part;
    // The closing delimiter ends the multipart after the last part, or after the text body alone
    // when the list is empty.
    return text + "\r\n--b1--\r\n";
}

// The headers passed in must each end in CRLF; this adds the base64 transfer encoding, the blank
// line that closes the part's headers, and the PDF as one unbroken base64 line.
QByteArray pdfPart(const QByteArray &pdf, const QByteArray &headers)
{
    return headers + "Content-Transfer-Encoding: base64\r\n\r\n" + pdf.toBase64() + "\r\n";
}

TEST_F(ImportTest, ImagesAreRecognisedByOCRAndKeptAsReceived)
{
    const QImage page = importtest::textImage(importtest::invoiceLines());
    const QList<QPair<QString, const char *>> rows{{QStringLiteral("scan.png"), "PNG"},
                                                   {QStringLiteral("scan.jpg"), "JPEG"},
                                                   {QStringLiteral("scan.tiff"), "TIFF"}};
    // Each format gets its own file and its own run, so a failure names the format that broke
    // through the streamed name.
    for (const auto &[name, format] : rows) {
        importtest::writeBytes(item(name), encoded(page, format));
        const auto operation = runFile(item(name));
        ASSERT_EQ(operation->outcome(), Outcome::Imported) << name.toStdString();
        DocumentEntity *document = documentOf(operation);
        EXPECT_TRUE(document->value(QStringLiteral("ocr")).toBool()) << name.toStdString();
        // The gross 119 from the invoice lines has to come out of the recognised text for every
        // format, not from any text layer.
        EXPECT_EQ(document->gross(), QVDecimal::fromString(QStringLiteral("119"))) << name.toStdString();
        ASSERT_TRUE(document->originalFile());
        // The original keeps the type detected from the file and the digest of the bytes on disk,
        // so it is kept as received rather than re-encoded.
        EXPECT_EQ(document->originalFile()->storage()->uti(), QVTypeIdentifier::typeOfFile(item(name)));
        EXPECT_EQ(document->originalFile()->storage()->md5(), qv::md5HexString(importtest::readAll(item(name))));
    }
}

TEST_F(ImportTest, AMailGivesItsFirstPDFAttachmentOrItsRenderedBody)
{
    const QByteArray pdf = invoicePDF(m_dir.path());
    // The second attachment gets one more trailing line, so its digest differs from the first; the
    // stored file matching pdf then shows that the first attachment was taken.
    QByteArray other = pdf;
    other.append("% second\n");
    // "Erste.PDF" is inline and of a generic type: a leaf part with a file name is an attachment all the same.
    const QByteArray withAttachments =
        message(QStringLiteral("Beleg aus Mail"), "Beleg anbei.",
                {pdfPart(pdf, "Content-Type: application/octet-stream\r\nContent-Disposition: inline; "
                              "filename=\"Erste.PDF\"\r\n"),
                 pdfPart(other, "Content-Type: application/pdf; name=\"zweite.pdf\"\r\n")});
    importtest::writeBytes(item(QStringLiteral("beleg.eml")), withAttachments);
    // The .emlx form: the message's byte count on a line, the message itself, then a property list
    // after it.
    QByteArray emlx = QByteArray::number(withAttachments.size()) + "\n" + withAttachments +
                      "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict/></plist>\n";
    // The .emlx wrapper: count line, message, property list.
    importtest::writeBytes(item(QStringLiteral("beleg.emlx")), emlx);
    // The leading "From " separator line comes before the headers, and the subject is still
    // expected as the title; this mail has no parts, so its rendered body is what gets imported.
    importtest::writeBytes(item(QStringLiteral("plain.eml")),
                           "From shop@example.com Mon Jan 15 09:05:00 2024\n" +
                               message(QStringLiteral("Ihre Bestellung"),
                                       "Vielen Dank.\r\nGesamtbetrag 59,90 EUR\r\ninkl. MwSt 19% 9,56 EUR\r\n"));

    // The same message goes through both wrappers in turn, with the temporary duplicate list
    // emptied before each run.
    for (const QString &name : {QStringLiteral("beleg.eml"), QStringLiteral("beleg.emlx")}) {
        m_library->tempDuplicates().removeAllObjects();
        const auto operation = runFile(item(name));
        ASSERT_EQ(operation->outcome(), Outcome::Imported)
            << name.toStdString() << operation->errorMessage().toStdString();
        DocumentEntity *document = documentOf(operation);
        EXPECT_EQ(document->title(), QStringLiteral("Beleg aus Mail"));
        EXPECT_EQ(document->value(QStringLiteral("urlString")).toString(),
                  QStringLiteral("message://%3ca.b-42@example.com%3e"));
        EXPECT_EQ(document->date().toLocalTime().date(), QDate(2024, 1, 15));
        EXPECT_EQ(document->gross(), QVDecimal::fromString(QStringLiteral("119")));
        // The first attachment is the stored PDF; the message as received is kept beside it.
        EXPECT_EQ(document->documentFile()->storage()->md5(), qv::md5HexString(pdf));
        ASSERT_TRUE(document->originalFile());
        // The original is the file as on disk, so for .emlx it includes the count line and the
        // property list, not only the message.
        EXPECT_EQ(document->originalFile()->storage()->md5(), qv::md5HexString(importtest::readAll(item(name))));
    }

    const auto plain = runFile(item(QStringLiteral("plain.eml")));
    ASSERT_EQ(plain->outcome(), Outcome::Imported) << plain->errorMessage().toStdString();
    DocumentEntity *document = documentOf(plain);
    EXPECT_EQ(document->title(), QStringLiteral("Ihre Bestellung"));
    // The body writes the amount as 59,90; the expected gross is 59.9.
    EXPECT_EQ(document->gross(), QVDecimal::fromString(QStringLiteral("59.9")));
    // The body text is kept as the document's content.
    EXPECT_TRUE(document->value(QStringLiteral("content")).toString().contains(QStringLiteral("Vielen Dank")));
}

TEST_F(ImportTest, WebAddressesAreDownloadedWithinLimitsAndFailuresAreMessages)
{
    testsupport::LocalHttpServer server;
    const QByteArray pdf = invoicePDF(m_dir.path());
    // Each answer maps a path to a status and a body; paths without one, such as /missing.pdf, are
    // expected to come back as 404.
    server.answers.insert(QStringLiteral("/x.pdf"), {200, pdf});
    server.answers.insert(QStringLiteral("/scan.png"),
                          {200, encoded(importtest::textImage(importtest::invoiceLines()), "PNG")});
    server.answers.insert(QStringLiteral("/receipt"),
                          {200, "<html><body><p>Quittung vom 03.02.2024</p><p>Gesamtbetrag 42,00 EUR</p>"
                                "<p>enthaltene MwSt 19% 6,71 EUR</p></body></html>"});
    // A 200 with no bytes, so this failure comes from empty content rather than from the status.
    server.answers.insert(QStringLiteral("/empty.pdf"), {200, QByteArray()});
    // Builds one operation for a path on the local server. The address policy lets this server's
    // address through; the language test shows that, without it, such an address is refused.
    const auto web = [&](const QString &path, const std::shared_ptr<QVImportSession> &session) {
        auto operation = std::make_shared<QVImportOperation>();
        operation->setLibrary(m_library);
        operation->setImportSession(session);
        operation->setURL(QUrl(server.address().toString() + path));
        operation->setAddressPolicy(importtest::alsoFrom(server.address()));
        return operation;
    };
    // One session for all five, so its error messages collect the failures of the whole batch.
    auto session = std::make_shared<QVImportSession>();
    const auto asPDF = web(QStringLiteral("/x.pdf"), session);
    const auto asImage = web(QStringLiteral("/scan.png"), session);
    const auto asPage = web(QStringLiteral("/receipt"), session);
    const auto missing = web(QStringLiteral("/missing.pdf"), session);
    const auto empty = web(QStringLiteral("/empty.pdf"), session);
    run({asPDF, asImage, asPage, missing, empty});

    ASSERT_EQ(asPDF->outcome(), Outcome::Imported) << asPDF->errorMessage().toStdString();
    DocumentEntity *document = documentOf(asPDF);
    EXPECT_EQ(document->value(QStringLiteral("urlString")).toString(),
              server.address().toString() + QStringLiteral("/x.pdf"));
    EXPECT_EQ(document->documentFile()->storage()->md5(), qv::md5HexString(pdf));
    EXPECT_TRUE(document->documentFile()->references().isEmpty());

    ASSERT_EQ(asImage->outcome(), Outcome::Imported) << asImage->errorMessage().toStdString();
    EXPECT_TRUE(documentOf(asImage)->value(QStringLiteral("ocr")).toBool());
    EXPECT_TRUE(documentOf(asImage)->originalFile());

    ASSERT_EQ(asPage->outcome(), Outcome::Imported) << asPage->errorMessage().toStdString();
    EXPECT_EQ(documentOf(asPage)->gross(), QVDecimal::fromString(QStringLiteral("42")));
    // The page is kept only as its conversion: unlike the downloaded image, it has no original
    // file.
    EXPECT_FALSE(documentOf(asPage)->originalFile());

    // A failed download is the item's message, never an empty document.
    EXPECT_EQ(missing->outcome(), Outcome::Failed);
    EXPECT_EQ(empty->outcome(), Outcome::Failed);
    // Three documents come from the PDF, the image and the page; the two failures add none.
    EXPECT_EQ(documents().size(), 3);
    QStringList messages = session->errorMessages();
    // Sorting removes any dependence on the order in which the operations finished; messages start
    // with the last path segment, so "empty.pdf" comes before "missing.pdf".
    messages.sort();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("empty.pdf: ")) && messages[0].contains(QStringLiteral("empty")))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("missing.pdf: ")) && messages[1].contains(QStringLiteral("404")))
        << messages[1].toStdString();

    // The same address again: a duplicate by what it delivers.
    m_library->tempDuplicates().removeAllObjects();
    // A fresh operation on the same path in the same session; asPDF's document with the same bytes
    // is already in the library.
    const auto again = web(QStringLiteral("/x.pdf"), session);
    run({again});
    EXPECT_EQ(again->outcome(), Outcome::Duplicate);
}

// What the import tells of a failed item is in the program's language, numbers as the user's locale writes them:
// a download's failure, an image too large to recognise or not readable, an address of this machine.
TEST_F(ImportTest, FailuresAreToldInTheProgramsLanguage)
{
    testsupport::LocalHttpServer server;
    server.answers.insert(QStringLiteral("/empty.pdf"), {200, QByteArray()});
    const QString address = server.address().toString();
    // A picture's header announcing 30,000 by 20,000 pixels, which is refused before any of them is read.
    importtest::writeBytes(item(QStringLiteral("huge.png")), "P6\n30000 20000\n255\n");
    // Its expected message is compared only as a prefix, since the reader's own reason follows the
    // colon.
    importtest::writeBytes(item(QStringLiteral("broken.png")), "\x89PNG\r\n\x1a\n but nothing else");
    // Each case pairs the program's language with the process locale for numbers: 30,000 under
    // en_US, 30.000 under de_DE. The messages are in the order sorting gives: broken, empty, huge,
    // missing, trap.
    const struct {
        const char *language;
        const char *locale;
        QStringList messages; // sorted, each starting with its item's name
    } cases[] = {
        {"en",
         "en_US",
         {u"broken.png: The image could not be read: "_s,
          u"empty.pdf: The download of %1/empty.pdf is empty"_s.arg(address),
          u"huge.png: The image is too large for text recognition (30,000 × 20,000 pixels)."_s,
          u"missing.pdf: The download of %1/missing.pdf failed with HTTP status 404"_s.arg(address),
          u"trap.pdf: %1/trap.pdf is an address of this machine or its local network"_s.arg(address)}},
        {"de_DE",
         "de_DE",
         {u"broken.png: Das Bild konnte nicht gelesen werden: "_s,
          u"empty.pdf: Der Download von %1/empty.pdf ist leer"_s.arg(address),
          u"huge.png: Das Bild ist für die Texterkennung zu groß (30.000 × 20.000 Pixel)."_s,
          u"missing.pdf: Der Download von %1/missing.pdf ist mit dem HTTP-Status 404 fehlgeschlagen"_s.arg(address),
          u"trap.pdf: %1/trap.pdf ist eine Adresse dieses Rechners oder seines lokalen Netzes"_s.arg(address)}},
    };
    // Puts the language back to English when the test leaves, including after a failed ASSERT
    // inside the loop.
    const auto english = qScopeGuard([] { qv::setLocalizationLanguage(QStringLiteral("en")); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        // English has no table: its texts are the program's own.
        ASSERT_EQ(qv::setLocalizationLanguage(QString::fromLatin1(c.language)), qstrcmp(c.language, "en") != 0);
        // The locale is held for one pass of the loop, which is the scope of this object.
        testsupport::LocaleScope locale(c.locale);
        // A new session per case, so each case's messages are its own.
        auto session = std::make_shared<QVImportSession>();
        // For trap.pdf no policy is set, and its expected message is the refusal of a local
        // address rather than the 404 that missing.pdf gets.
        const auto web = [&](const QString &path, bool allowed) {
            auto operation = std::make_shared<QVImportOperation>();
            operation->setLibrary(m_library);
            operation->setImportSession(session);
            operation->setURL(QUrl(address + path));
            if (allowed)
                operation->setAddressPolicy(importtest::alsoFrom(server.address()));
            return operation;
        };
        run({web(QStringLiteral("/missing.pdf"), true), web(QStringLiteral("/empty.pdf"), true),
             web(QStringLiteral("/trap.pdf"), false), fileOperation(item(QStringLiteral("huge.png")), session),
             fileOperation(item(QStringLiteral("broken.png")), session)});
        QStringList messages = session->errorMessages();
        messages.sort();
        ASSERT_EQ(messages.size(), c.messages.size()) << messages.join(u'\n').toStdString();
        // A prefix match, because broken.png's message ends with whatever the image reader
        // reports.
        for (qsizetype i = 0; i < messages.size(); ++i)
            EXPECT_TRUE(messages[i].startsWith(c.messages[i])) << messages[i].toStdString();
        // None of the five items yields a document, in either language.
        EXPECT_TRUE(documents().isEmpty());
    }
}

// A mail reaches the import unseen and a package brings PDFs: a mail whose header is beyond its limit is refused naming
// the limit, a subject within it becomes a title cut to its length, a mail of more parts than its limit is read up to
// it, and a PDF page beyond a limit (its forms drawn many times over, too) leaves the document with what could be read,
// its file as received, told at the batch's end; a scan's text layer is read all the same, and a text of many
// quoted-printable soft line breaks reads as one.
TEST_F(ImportTest, OutsideInputBeyondItsLimitsIsRefusedOrKeptWithWhatCouldBeRead)
{
    const MailMessage::Limits mailLimits = MailMessage::limits();
    const PdfDocument::Limits pdfLimits = PdfDocument::limits();
    // Restores both sets of limits however the test ends, so the lowered values cannot reach other
    // tests.
    const auto restore = qScopeGuard([&] {
        MailMessage::setLimits(mailLimits);
        PdfDocument::setLimits(pdfLimits);
    });
    // 4096 is the header line limit that the refusal reports as 4 kB, and 3 is the part limit the
    // partly-read note names; the message size is left as it was.
    MailMessage::setLimits({mailLimits.messageBytes, 4096, 16384, 3});
    // 1024 * 1024 is the 1 MB that the unpack messages report; the page time limit is left as it
    // was.
    PdfDocument::setLimits({1024 * 1024, 512 * 1024, pdfLimits.pageMilliseconds});
    // The messages' numbers follow the process locale: English here.
    testsupport::LocaleScope locale("en_US");

    // A 10,000-character subject makes a header line beyond the 4096 set above, so this mail is
    // refused outright.
    importtest::writeBytes(item(QStringLiteral("huge-header.eml")),
                           message(QString(10000, u's'), "Gesamtbetrag 119,00 EUR\r\n"));
    // 3,000 characters stay under the header limit, so the mail is read and the title is cut to
    // the model's maximum length.
    importtest::writeBytes(item(QStringLiteral("long-subject.eml")),
                           message(QString(3000, u's'), "Gesamtbetrag 119,00 EUR\r\n"));
    // The expected note for this file is the 1 MB unpack limit set above; the document is still
    // kept, without a gross, and its stored file is exactly these bytes.
    const QByteArray flate = hostilepdf::makePdf({importtest::invoiceLines(), 2 * 1024 * 1024});
    importtest::writeBytes(item(QStringLiteral("flate.pdf")), flate);
    // Image-only pages of 1,000 by 1,000 pixels. image.pdf has no text and is expected to be
    // reported as too large to render; scan.pdf carries the invoice as text and is not in the
    // partly-read list.
    importtest::writeBytes(item(QStringLiteral("image.pdf")), hostilepdf::makePdf({{}, 0, 1000, 1000}));
    importtest::writeBytes(item(QStringLiteral("scan.pdf")),
                           hostilepdf::makePdf({importtest::invoiceLines(), 0, 1000, 1000}));
    // Five forms each drawing the next ten times: a few hundred bytes once each, 2 MB drawn.
    importtest::writeBytes(item(QStringLiteral("nested.pdf")),
                           hostilepdf::makeNestedFormsPdf(1, 5, 10, importtest::invoiceLines().first()));
    // Five text parts follow the body, more than the limit of 3; the note for this mail is headed
    // by its subject, "Parts", not by its file name.
    importtest::writeBytes(item(QStringLiteral("many-parts.eml")),
                           message(QStringLiteral("Parts"), "Gesamtbetrag 119,00 EUR\r\n",
                                   QList<QByteArray>(5, "Content-Type: text/plain\r\n\r\n")));
    QByteArray softBreaks;
    // Each character is followed by a quoted-printable soft line break, so decoding joins them
    // back into one line with the amount 119,00.
    for (const char c : QByteArray("Gesamtbetrag 119,00 EUR"))
        softBreaks += QByteArray(1, c) + "=\r\n";
    // 100,000 further soft breaks with nothing between them, which must decode to nothing and
    // leave the amount readable.
    softBreaks += QByteArray("=\r\n").repeated(100000) + "\r\n";
    // Inserts the transfer encoding header right after the charset line that message() writes for
    // a body without parts.
    importtest::writeBytes(item(QStringLiteral("soft-breaks.eml")),
                           message(QStringLiteral("Soft"), softBreaks)
                               .replace("charset=utf-8\r\n", "charset=utf-8\r\nContent-Transfer-Encoding: "
                                                             "quoted-printable\r\n"));

    auto session = std::make_shared<QVImportSession>();
    QList<std::shared_ptr<QVImportOperation>> operations;
    for (const char *name : {"huge-header.eml", "long-subject.eml", "flate.pdf", "image.pdf", "scan.pdf", "nested.pdf",
                             "many-parts.eml", "soft-breaks.eml"})
        operations.append(fileOperation(item(QString::fromLatin1(name)), session));
    // All eight items share one session, so both the failure list and the partly-read list cover
    // the whole batch.
    run(operations);

    // Only the oversized header is a failure; the 4 kB in the text is the 4096 set above.
    EXPECT_EQ(session->errorMessages(),
              QStringList{u"huge-header.eml: The mail message has a header line longer than 4 kB, the longest that is "
                          u"read."_s});
    EXPECT_EQ(operations[0]->outcome(), Outcome::Failed);
    QStringList partly = session->partlyRead();
    // The sort compares code points, so the capitalised "Parts" note comes before the lower-case
    // file names.
    partly.sort();
    EXPECT_EQ(partly,
              (QStringList{u"Parts: The mail message has more than 3 parts: those after the first 3 were not read."_s,
                           u"flate.pdf: Page 1 is too large to read (its content unpacks to more than 1 MB)."_s,
                           u"image.pdf: Page 1 is too large to render (an image of 1,000 × 1,000 pixels)."_s,
                           u"nested.pdf: Page 1 is too large to read (its content unpacks to more than 1 MB)."_s}));
    // From the second item on, every operation is imported, including the four that were only
    // partly read.
    for (qsizetype i = 1; i < operations.size(); ++i)
        ASSERT_EQ(operations[i]->outcome(), Outcome::Imported) << i;
    EXPECT_EQ(documentOf(operations[1])->title(), QString(OrdaloModel::kMaxTitleLength, u's'));
    DocumentEntity *kept = documentOf(operations[2]);
    EXPECT_FALSE(kept->gross().has_value());
    EXPECT_EQ(kept->documentFile()->storage()->md5(), qv::md5HexString(flate));
    // The file in the store is read back and must equal the bytes as received.
    EXPECT_EQ(importtest::readAll(storedPath(kept->documentFile())), flate);
    // The page that was too large to render leaves no recognised text.
    EXPECT_FALSE(documentOf(operations[3])->value(QStringLiteral("ocr")).toBool());
    // The scan's text layer still gives the gross, though its image has the same size as
    // image.pdf's.
    EXPECT_EQ(documentOf(operations[4])->gross(), QVDecimal::fromString(QStringLiteral("119")));
    EXPECT_FALSE(documentOf(operations[5])->gross().has_value());
    EXPECT_EQ(documentOf(operations[6])->title(), QStringLiteral("Parts"));
    // The soft-broken text reads as one line and gives its amount.
    EXPECT_EQ(documentOf(operations[7])->gross(), QVDecimal::fromString(QStringLiteral("119")));
}

// What goes to the web engine is bounded before the engine sees it: a page too large, too deep or too long is refused
// with a message, a plain mail too long is printed up to a cut with a note, and a print that does not end in time ends
// its item with a message (the limits lowered, so that small pages show each).
TEST_F(ImportTest, PagesBeyondThePrintersLimitsOrWhosePrintFailsEndTheirItemWithAMessage)
{
    const QVProcessHTML::Limits limits = QVProcessHTML::limits();
    const QStringList types = QVImportOperation::supportedFileTypes();
    const auto restore = qScopeGuard([&] {
        QVProcessHTML::setLimits(limits);
        QVImportOperation::setSupportedFileTypes(types);
    });
    // HTML files as the command line's import takes them.
    QVImportOperation::setSupportedFileTypes(types + QStringList{QVTypeIdentifier::HTML});
    // The fields are the HTML byte count, the nesting depth, the line count and the print timeout.
    // The file types are widened to HTML just before; the guard restores both.
    QVProcessHTML::setLimits({4096, 8, 40, limits.printTimeoutMs});
    const QByteArray invoice = "<p>Quittung</p><p>Gesamtbetrag 42,00 EUR</p>";
    // The invoice plus 5,000 filler bytes is above 4096.
    importtest::writeBytes(item(QStringLiteral("large.html")), invoice + QByteArray(5000, 'x'));
    // Nine nested divs is one level more than the 8 allowed.
    importtest::writeBytes(item(QStringLiteral("deep.html")),
                           "<div><div><div><div><div><div><div><div><div>" + invoice);
    // Fifty line breaks on top of the invoice is above the 40 lines allowed.
    importtest::writeBytes(item(QStringLiteral("long.html")), invoice + QByteArray("<br>").repeated(50));
    QByteArray lines;
    // A hundred numbered lines in a plain mail: this is not refused but printed up to the line
    // limit with a note.
    for (int line = 0; line < 100; ++line)
        lines += "Zeile " + QByteArray::number(line) + "\r\n";
    importtest::writeBytes(item(QStringLiteral("long.eml")),
                           message(QStringLiteral("Lang"), "Gesamtbetrag 59,90 EUR\r\n" + lines));

    auto session = std::make_shared<QVImportSession>();
    QList<std::shared_ptr<QVImportOperation>> operations;
    for (const char *name : {"large.html", "deep.html", "long.html", "long.eml"})
        operations.append(fileOperation(item(QString::fromLatin1(name)), session));
    run(operations);
    QStringList errors = session->errorMessages();
    errors.sort();
    // Three errors, one for each HTML file; long.eml is not among them because it is imported.
    ASSERT_EQ(errors.size(), 3) << errors.join(u'\n').toStdString();
    EXPECT_EQ(errors[0], u"deep.html: HTML to PDF conversion did fail: The page is nested too deeply to print: more "
                         u"than 8 levels."_s);
    EXPECT_TRUE(errors[1].startsWith(u"large.html: HTML to PDF conversion did fail: The page is too large to print: "
                                     u"more than 4"_s))
        << errors[1].toStdString();
    EXPECT_EQ(errors[2],
              u"long.html: HTML to PDF conversion did fail: The page is too long to print: more than 40 lines."_s);
    ASSERT_EQ(operations[3]->outcome(), Outcome::Imported) << operations[3]->errorMessage().toStdString();
    const QString content = documentOf(operations[3])->value(QStringLiteral("content")).toString().simplified();
    // Content from before the cut is present, content from after it is absent, and the printed
    // note saying the text was too long is in the content too.
    EXPECT_TRUE(content.contains(QStringLiteral("Zeile 10"))) << content.toStdString();
    EXPECT_FALSE(content.contains(QStringLiteral("Zeile 90"))) << content.toStdString();
    EXPECT_TRUE(content.contains(QStringLiteral("too long to print"))) << content.toStdString();

    // A print that does not end in time: the page is left alone, the item ends with a message.
    QVProcessHTML::setLimits({limits.htmlBytes, limits.nesting, limits.lines, 0});
    // With the print timeout now 0 seconds, both the page and the mail's rendered body are
    // expected to fail printing.
    importtest::writeBytes(item(QStringLiteral("page.html")), invoice);
    importtest::writeBytes(item(QStringLiteral("plain.eml")),
                           message(QStringLiteral("Kurz"), "Gesamtbetrag 9,90 EUR\r\n"));
    // A new session, so only these two items' messages are compared.
    auto failing = std::make_shared<QVImportSession>();
    QList<std::shared_ptr<QVImportOperation>> unprinted;
    for (const char *name : {"page.html", "plain.eml"})
        unprinted.append(fileOperation(item(QString::fromLatin1(name)), failing));
    run(unprinted);
    QStringList failed = failing->errorMessages();
    failed.sort();
    // The mail's failure is headed by its subject, "Kurz", and the page's by its file name.
    EXPECT_EQ(failed, (QStringList{u"Kurz: HTML to PDF conversion did fail: The page did not print within 0 seconds."_s,
                                   u"page.html: HTML to PDF conversion did fail: The page did not print within 0 "
                                   u"seconds."_s}));
}

// A printer process that dies under a page (its renderer out of memory, a crash) ends that item with a message; the
// import, and the rest of its batch, go on.
TEST_F(ImportTest, APageWhosePrinterDiesEndsItsItemWithAMessageAndTheBatchGoesOn)
{
    const QStringList types = QVImportOperation::supportedFileTypes();
    const auto restore = qScopeGuard([&] { QVImportOperation::setSupportedFileTypes(types); });
    QVImportOperation::setSupportedFileTypes(types + QStringList{QVTypeIdentifier::HTML});
    importtest::writeBytes(item(QStringLiteral("page.html")), "<p>Quittung</p><p>Gesamtbetrag 42,00 EUR</p>");
    importtest::writeBytes(item(QStringLiteral("plain.eml")),
                           message(QStringLiteral("Kurz"), "Gesamtbetrag 9,90 EUR\r\n"));
    importtest::writeBytes(item(QStringLiteral("invoice.pdf")), invoicePDF(m_dir.path()));
    // With this printer in place, both items that need printing are expected to fail with "the
    // printer ended unexpectedly".
    const testsupport::StandInPrinter printer("segv");
    auto session = std::make_shared<QVImportSession>();
    QList<std::shared_ptr<QVImportOperation>> operations;
    for (const char *name : {"page.html", "plain.eml", "invoice.pdf"})
        operations.append(fileOperation(item(QString::fromLatin1(name)), session));
    run(operations);
    QStringList errors = session->errorMessages();
    errors.sort();
    EXPECT_EQ(errors, (QStringList{u"Kurz: HTML to PDF conversion did fail: The page could not be printed: the printer "
                                   u"ended unexpectedly."_s,
                                   u"page.html: HTML to PDF conversion did fail: The page could not be printed: the "
                                   u"printer ended unexpectedly."_s}));
    // The PDF in the same batch is still imported after the two printing failures.
    EXPECT_EQ(operations[2]->outcome(), Outcome::Imported) << operations[2]->errorMessage().toStdString();
}

TEST_F(ImportTest, DocumentObjectsReadTheirFilesOnlyFromBesideThemOrAnotherLibrarysStore)
{
    const QByteArray pdf = invoicePDF(m_dir.path());
    // A second library folder with its own database file and Documents store; secret/loose.pdf is
    // outside any store.
    const QString other = m_dir.filePath(QStringLiteral("Other.ordalo"));
    importtest::writeBytes(other + QStringLiteral("/Database.sqlite"), "store");
    importtest::writeBytes(other + QStringLiteral("/Documents/0a.pdf"), pdf);
    importtest::writeBytes(m_dir.filePath(QStringLiteral("secret/loose.pdf")), pdf);
    // Builds a document object whose asset points at the given path and claims a digest and a size
    // of 3; the title carries the first four characters of the id.
    const auto object = [&](const QString &id, const QString &assetPath) {
        return QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("title"), QStringLiteral("Beleg ") + id.left(4)},
                           {QStringLiteral("asset"),
                            QVariantMap{{QStringLiteral("url"), QUrl::fromLocalFile(assetPath).toString()},
                                        {QStringLiteral("md5"), QStringLiteral("00000000000000000000000000000000")},
                                        {QStringLiteral("size"), 3}}}};
    };
    const QString fromStore = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString fromElsewhere = QStringLiteral("fedcba9876543210fedcba9876543210");
    auto session = std::make_shared<QVImportSession>();
    auto first = std::make_shared<ImportObjectOperation>(
        m_library, object(fromStore, other + QStringLiteral("/Documents/0a.pdf")), itemsPath(), session);
    auto second = std::make_shared<ImportObjectOperation>(
        m_library, object(fromElsewhere, m_dir.filePath(QStringLiteral("secret/loose.pdf"))), itemsPath(), session);
    m_queue.addOperation(first);
    m_queue.addOperation(second);
    // Waits up to 60 seconds until the queue has run both operations.
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_queue.operationCount() == 0; }, 60000));

    auto *stored = dynamic_cast<DocumentEntity *>(m_library->moc()->existingObject(first->documentID()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->uid(), fromStore);
    // The import group date is the session's date.
    EXPECT_EQ(stored->value(QStringLiteral("importGroupDate")).toDateTime(), session->date());
    ASSERT_TRUE(stored->documentFile());
    // Digest and size of the bytes stored, not those the object claims.
    EXPECT_EQ(stored->documentFile()->storage()->md5(), qv::md5HexString(pdf));
    // The size is the PDF's own size rather than the 3 the object claims.
    EXPECT_EQ(stored->documentFile()->storage()->size().toLongLong(), pdf.size());
    auto *withoutFile = dynamic_cast<DocumentEntity *>(m_library->moc()->existingObject(second->documentID()));
    ASSERT_TRUE(withoutFile);
    // The object with a file outside any store is still imported, only without its file.
    EXPECT_FALSE(withoutFile->documentFile());
    // Neither object counts towards the session's import count.
    EXPECT_EQ(session->importCount(), 0);

    // An object whose id is in the library already is skipped.
    auto repeated = std::make_shared<ImportObjectOperation>(
        m_library, object(fromStore, other + QStringLiteral("/Documents/0a.pdf")), itemsPath(), session);
    m_queue.addOperation(repeated);
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_queue.operationCount() == 0; }, 60000));
    // No document id is recorded for the skipped object, and the library still holds only the two
    // documents.
    EXPECT_FALSE(repeated->documentID().isValid());
    EXPECT_EQ(documents().size(), 2);
}

// A document object whose gross or tax is no number, its own or a tax line's rate or amount: the store kept no value
// in its place and the document dropped out of the sums and the VAT return without a word. It is not imported, and
// the batch names it; a blank tax is no tax.
TEST_F(ImportTest, ADocumentObjectWhoseGrossOrTaxIsNoNumberIsNamedAndNotImported)
{
    // One tax line with the given rate and amount.
    const auto line = [](const QVariant &percent, const QVariant &value) {
        return QVariantList{QVariantMap{{QStringLiteral("percent"), percent}, {QStringLiteral("value"), value}}};
    };
    const struct {
        const char *title;
        QVariant gross;
        QVariant tax;
        QVariantList lines;
        // Each case gives the title that also heads its batch message and the exact error
        // expected; a null error means the object must be imported.
        const char *named; // null: imported
    } cases[] = {
        {"gross NaN", QStringLiteral("NaN"), 19, {}, "The gross “NaN” is not a number."},
        {"gross 1e308", QStringLiteral("1e308"), 19, {}, "The gross “1e308” is not a number."},
        {"gross -1e308", QStringLiteral("-1e308"), 19, {}, "The gross “-1e308” is not a number."},
        {"gross number 1e308", 1e308, 19, {}, "The gross “1e+308” is not a number."},
        {"tax NaN", 119, QStringLiteral("NaN"), {}, "The tax “NaN” is not a number."},
        {"tax inf", 119, QStringLiteral("inf"), line(19, 19), "The tax “inf” is not a number."},
        {"line amount NaN", 119, 19, line(19, QStringLiteral("NaN")),
         "The amount “NaN” of a tax line is not a number."},
        {"line amount 1e308", 119, 19, line(19, 1e308), "The amount “1e+308” of a tax line is not a number."},
        {"line rate inf", 119, 19, line(QStringLiteral("inf"), 19), "The rate “inf” of a tax line is not a number."},
        {"blank tax", 119, QStringLiteral(" "), line(QVariant(), 19), nullptr},
    };
    auto session = std::make_shared<QVImportSession>();
    QList<std::shared_ptr<ImportObjectOperation>> operations;
    for (const auto &c : cases) {
        const QVariantMap object{
            {QStringLiteral("title"), QString::fromUtf8(c.title)},
            {QStringLiteral("isCredit"), true},
            {QStringLiteral("amountsOriginal"), QVariantMap{{QStringLiteral("gross"), c.gross},
                                                            {QStringLiteral("tax"), c.tax},
                                                            {QStringLiteral("taxDetails"), c.lines}}}};
        // Every case goes into the same session and onto the same queue before anything is waited
        // for.
        operations.append(std::make_shared<ImportObjectOperation>(m_library, object, itemsPath(), session));
        m_queue.addOperation(operations.last());
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_queue.operationCount() == 0; }, 60000));
    QStringList named;
    for (qsizetype i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(cases[i].title);
        // A valid document id is expected exactly when no error is expected.
        EXPECT_EQ(operations[i]->documentID().isValid(), !cases[i].named);
        EXPECT_EQ(operations[i]->errorMessage(), QString::fromUtf8(cases[i].named ? cases[i].named : ""));
        if (cases[i].named)
            named.append(
                QStringLiteral("%1: %2").arg(QString::fromUtf8(cases[i].title), QString::fromUtf8(cases[i].named)));
    }
    QStringList messages = session->errorMessages();
    messages.sort();
    named.sort();
    EXPECT_EQ(messages, named);
    // Only the blank-tax case gives a document, and that document has no tax.
    ASSERT_EQ(documents().size(), 1);
    EXPECT_FALSE(documents().first()->tax());
}

// The per-file processor's older whole-import operations, each on the import's own road: a PDF file with its
// values into a document and the duplicate test by digest, a mail's PDF attachment, an image by OCR, a file of
// another type refused.
TEST_F(ImportTest, TheProcessorsOlderOperationsTakeTheImportsRoads)
{
    const QString pdfPath = item(QStringLiteral("invoice.pdf"));
    importtest::writeTextPDF(pdfPath, importtest::invoiceLines());
    const QByteArray pdf = invoicePDF(m_dir.path());
    const QByteArray mail = message(QStringLiteral("Beleg aus Mail"), "Beleg anbei.",
                                    {pdfPart(pdf, "Content-Type: application/pdf; name=\"beleg.pdf\"\r\n")});
    importtest::writeBytes(item(QStringLiteral("scan.png")),
                           encoded(importtest::textImage(importtest::invoiceLines()), "PNG"));
    importtest::writeBytes(item(QStringLiteral("notes.txt")), "just words");

    // Four processors for four roads: the PDF file, a mail held as bytes, an image held as bytes,
    // and a text file of a type that is not imported.
    QVProcessFile file, email, image, other;
    for (QVProcessFile *process : {&file, &email, &image, &other})
        process->setLibrary(m_library);
    email.setData(mail);
    email.setUti(QVTypeIdentifier::MailEmail);
    image.setData(importtest::readAll(item(QStringLiteral("scan.png"))));
    image.setUti(QVTypeIdentifier::typeOfFile(item(QStringLiteral("scan.png"))));
    QString fileFailure, mailFailure, imageFailure;
    // A non-null start value, so a null result afterwards shows that loadFileURL returned nothing.
    QByteArray otherBytes = "unset";
    // Written on the worker thread and read by the waiting loop on this one, so it is atomic.
    std::atomic<bool> done{false};
    // On a thread of their own, as the import runs them.
    std::thread worker([&] {
        // The four calls run in sequence on the worker thread, each filling its own processor and
        // its own result variable.
        fileFailure = file.analyzeURL(QUrl::fromLocalFile(pdfPath));
        mailFailure = email.analyzeEmail();
        imageFailure = image.analyzeImage();
        otherBytes = other.loadFileURL(QUrl::fromLocalFile(item(QStringLiteral("notes.txt"))));
        done = true;
    });
    // The outcome of the wait is saved first and the thread is joined before the ASSERT, because
    // returning while the thread is still joinable would end the process through std::terminate.
    const bool finished = testsupport::waitUntil([&] { return done.load(); }, 300000);
    worker.join();
    ASSERT_TRUE(finished);

    // A null failure string means the analysis succeeded.
    EXPECT_TRUE(fileFailure.isNull()) << qPrintable(fileFailure);
    EXPECT_EQ(file.originalFilePath(), pdfPath);
    EXPECT_EQ(file.uti(), QVTypeIdentifier::PDF);
    EXPECT_TRUE(file.isValidForType(QVTypeIdentifier::PDF));
    EXPECT_FALSE(file.isValidForType(QVTypeIdentifier::Image));
    ASSERT_TRUE(file.result());
    auto *document = qv::makeWithMOC<DocumentEntity>(*m_library->moc());
    // Values go from the analysis into a new document in the library's context, then the file is
    // stored and the context saved, so the duplicate checks below can find it.
    EXPECT_TRUE(file.storeAnalyzeValuesForDocumentEntity(*document));
    EXPECT_EQ(document->gross(), QVDecimal::fromString(QStringLiteral("119")));
    EXPECT_TRUE(document->value(QStringLiteral("content")).toString().contains(QStringLiteral("Rechnung")));
    EXPECT_TRUE(file.storeFileForDocumentEntity(*document));
    ASSERT_TRUE(qv::saveAndHandleError(*m_library->moc()));
    QVProcessFile again;
    again.setData(importtest::readAll(pdfPath));
    // The same bytes find the saved document; different bytes find none.
    EXPECT_EQ(again.checkForDuplicateWithMOC(*m_library->moc()), document);
    again.setData("other bytes");
    EXPECT_EQ(again.checkForDuplicateWithMOC(*m_library->moc()), nullptr);
    // Analysing the original again after the file was stored leaves no result.
    file.analyzeOriginal();
    EXPECT_FALSE(file.result());

    EXPECT_TRUE(mailFailure.isNull()) << qPrintable(mailFailure);
    EXPECT_EQ(email.title(), QStringLiteral("Beleg aus Mail"));
    EXPECT_EQ(email.originalReference(), QStringLiteral("message://%3ca.b-42@example.com%3e"));
    EXPECT_EQ(email.date().toLocalTime().date(), QDate(2024, 1, 15));
    // The mail's data is replaced by its PDF attachment.
    EXPECT_EQ(email.data(), pdf);
    ASSERT_TRUE(email.result());

    EXPECT_TRUE(imageFailure.isNull()) << qPrintable(imageFailure);
    // The image comes back as PDF data, with the recognised text in the result.
    EXPECT_TRUE(image.data().startsWith("%PDF"));
    ASSERT_TRUE(image.result());
    EXPECT_TRUE(image.result()->text.contains(QStringLiteral("119")));

    EXPECT_TRUE(otherBytes.isNull()) << "a file of a type that is not imported";
    // The refused text file leaves no original file path.
    EXPECT_TRUE(other.originalFilePath().isEmpty());
}

} // namespace
