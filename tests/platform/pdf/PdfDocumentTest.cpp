// The PDF access layer on PDFs made here: word boxes against pdftotext -bbox-layout (within half a point)
// upright, rotated and with an offset crop box; links; Creator and Producer; text assembly; bad input.

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfInfoWriter.h"

#include "tests/support/HostilePdf.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <atomic>
#include <fcntl.h>
#include <future>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

#include <GfxState.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

namespace {

// A two-page document: an invoice-like page in several fonts and sizes and a second page of one line.
void writeSample(const QString &path)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("Sample Writer"));
    QPainter painter(&writer);
    QFont regular(QStringLiteral("Helvetica"));
    regular.setPixelSize(10);
    QFont bold(QStringLiteral("Helvetica"));
    bold.setPixelSize(14);
    bold.setBold(true);
    painter.setFont(regular);
    painter.drawText(QPointF(60, 80), QStringLiteral("Rechnung Nr. 4711 vom 12.03.2018"));
    painter.drawText(QPointF(60, 100), QStringLiteral("Musterstraße 12, 10115 Berlin"));
    painter.drawText(QPointF(60, 300), QStringLiteral("Nettobetrag"));
    painter.drawText(QPointF(450, 300), QStringLiteral("100,00 EUR"));
    painter.setFont(bold);
    painter.drawText(QPointF(60, 330), QStringLiteral("Gesamtbetrag"));
    painter.drawText(QPointF(430, 330), QStringLiteral("119,00 EUR"));
    writer.newPage();
    painter.setFont(regular);
    painter.drawText(QPointF(100, 200), QStringLiteral("Second page"));
}

// Rotates page 1 and gives it an offset crop box, adds a link annotation to page 1, writes `out`.
void transform(const QString &in, const QString &out, int rotation, bool crop)
{
    QPDF pdf;
    pdf.processFile(in.toLocal8Bit().constData());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    QPDFObjectHandle page = pages.at(0).getObjectHandle();
    if (rotation)
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotation));
    if (crop)
        page.replaceKey("/CropBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(30, 40, 560, 800)));
    QPDFObjectHandle action = QPDFObjectHandle::parse("<< /S /URI /URI (https://Example.com/Pay) >>");
    QPDFObjectHandle annotation = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [ 60 500 200 520 ] /Border [ 0 0 0 ] >>"));
    annotation.replaceKey("/A", action);
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{annotation}));
    // The writer keeps the name and opens the file in write(): the bytes must outlive it.
    const QByteArray outName = out.toLocal8Bit();
    QPDFWriter writer(pdf, outName.constData());
    writer.write();
}

// The PDF encrypted with AES-256, opened without a password.
QByteArray encryptedPdf(const QByteArray &bytes)
{
    QPDF pdf;
    pdf.processMemoryFile("plain.pdf", bytes.constData(), size_t(bytes.size()));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

struct OracleWord {
    QString text;
    QRectF box;
};

// The words of one page as pdftotext -bbox-layout reports them (media box, rotation applied, top-left origin).
QList<OracleWord> pdftotextWords(const QString &path, int page)
{
    int exitCode = -1;
    const QByteArray html =
        testsupport::runCommand(QStringLiteral("pdftotext"),
                                {QStringLiteral("-bbox-layout"), QStringLiteral("-f"), QString::number(page + 1),
                                 QStringLiteral("-l"), QString::number(page + 1), path, QStringLiteral("-")},
                                &exitCode);
    EXPECT_EQ(exitCode, 0);
    QList<OracleWord> words;
    static const QRegularExpression rx(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    auto it = rx.globalMatch(QString::fromUtf8(html));
    while (it.hasNext()) {
        const auto m = it.next();
        words.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

void expectWordsAgreeWithPdftotext(const QString &path)
{
    auto pdf = PdfDocument::openFile(path);
    ASSERT_TRUE(pdf);
    for (int page = 0; page < pdf->pageCount(); ++page) {
        const PdfPageInfo info = pdf->pageInfo(page);
        const PdfPageGeometry mediaView(info.mediaBox, info.rotation);
        const PdfPageText text = pdf->pageText(page);
        const QList<OracleWord> oracle = pdftotextWords(path, page);
        ASSERT_EQ(text.words.size(), oracle.size()) << "page " << page;
        for (qsizetype i = 0; i < oracle.size(); ++i) {
            const QRectF view = mediaView.toView(text.words.at(i).box);
            EXPECT_EQ(text.words.at(i).text,
                      QString(oracle.at(i).text).replace(QStringLiteral("&amp;"), QStringLiteral("&")));
            EXPECT_NEAR(view.left(), oracle.at(i).box.left(), 0.5) << text.words.at(i).text.toStdString();
            EXPECT_NEAR(view.top(), oracle.at(i).box.top(), 0.5) << text.words.at(i).text.toStdString();
            EXPECT_NEAR(view.right(), oracle.at(i).box.right(), 0.5) << text.words.at(i).text.toStdString();
            EXPECT_NEAR(view.bottom(), oracle.at(i).box.bottom(), 0.5) << text.words.at(i).text.toStdString();
        }
    }
}

} // namespace

class PdfDocumentTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_sample = m_dir.filePath(QStringLiteral("sample.pdf"));
        writeSample(m_sample);
    }
    QTemporaryDir m_dir;
    QString m_sample;
};

TEST_F(PdfDocumentTest, WordBoxesAgreeWithPdftotext)
{
    expectWordsAgreeWithPdftotext(m_sample);
    for (const int rotation : {90, 180, 270}) {
        const QString rotated = m_dir.filePath(QStringLiteral("rotated-%1.pdf").arg(rotation));
        transform(m_sample, rotated, rotation, true);
        SCOPED_TRACE(rotation);
        expectWordsAgreeWithPdftotext(rotated);
    }
}

TEST_F(PdfDocumentTest, PageSpaceBoxesDoNotDependOnRotationOrCrop)
{
    const QString rotated = m_dir.filePath(QStringLiteral("rotated.pdf"));
    transform(m_sample, rotated, 90, true);
    auto upright = PdfDocument::openFile(m_sample);
    auto turned = PdfDocument::openFile(rotated);
    ASSERT_TRUE(upright && turned);
    const PdfPageText a = upright->pageText(0);
    const PdfPageText b = turned->pageText(0);
    ASSERT_EQ(a.words.size(), b.words.size());
    for (qsizetype i = 0; i < a.words.size(); ++i) {
        EXPECT_NEAR(a.words.at(i).box.x(), b.words.at(i).box.x(), 0.01);
        EXPECT_NEAR(a.words.at(i).box.y(), b.words.at(i).box.y(), 0.01);
    }
    EXPECT_EQ(turned->pageInfo(0).rotation, 90);
    EXPECT_EQ(turned->pageInfo(0).cropBox, QRectF(30, 40, 530, 760));
    EXPECT_EQ(turned->pageInfo(1).rotation, 0);
}

// Once a page's text was read, its info comes from the text reader's own copy of the document: it must say the same.
TEST_F(PdfDocumentTest, PageInfoIsTheSameBeforeAndAfterTheTextIsRead)
{
    for (const int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const QString path = m_dir.filePath(QStringLiteral("info-%1.pdf").arg(rotation));
        transform(m_sample, path, rotation, true);
        auto fresh = PdfDocument::openFile(path);
        auto read = PdfDocument::openFile(path);
        ASSERT_TRUE(fresh && read);
        for (int page = 0; page < read->pageCount(); ++page)
            read->pageText(page);
        for (int page = 0; page < fresh->pageCount(); ++page) {
            const PdfPageInfo before = fresh->pageInfo(page);
            const PdfPageInfo after = read->pageInfo(page);
            EXPECT_EQ(before.mediaBox, after.mediaBox);
            EXPECT_EQ(before.cropBox, after.cropBox);
            EXPECT_EQ(before.rotation, after.rotation);
        }
    }
}

TEST_F(PdfDocumentTest, TextLinesFontsAndCharacterBoxes)
{
    auto pdf = PdfDocument::openFile(m_sample);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->pageCount(), 2);
    EXPECT_EQ(pdf->creator(), QStringLiteral("Sample Writer"));
    EXPECT_TRUE(pdf->producer().startsWith(QLatin1String("Qt ")));
    const PdfPageInfo info = pdf->pageInfo(0);
    EXPECT_NEAR(info.mediaBox.width(), 595, 0.5);
    EXPECT_NEAR(info.mediaBox.height(), 842, 0.5);

    const PdfPageText text = pdf->pageText(0);
    const QStringList lines = text.text.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("Rechnung Nr. 4711 vom 12.03.2018"))) << text.text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Musterstraße 12, 10115 Berlin"))) << text.text.toStdString();
    EXPECT_EQ(text.unitBoxes.size(), text.text.size());
    EXPECT_EQ(text.unitFonts.size(), text.text.size());

    // "119,00": its characters lie inside its word box, in page space (y grows upward: the total is lower).
    const qsizetype at = text.text.indexOf(QStringLiteral("119,00"));
    ASSERT_GE(at, 0);
    const QRectF first = text.unitBoxes.at(at);
    const QRectF last = text.unitBoxes.at(at + 5);
    EXPECT_LT(first.x(), last.x());
    EXPECT_NEAR(first.y() + first.height(), 842 - 330 + 14, 6);
    const qint16 font = text.unitFonts.at(at);
    ASSERT_GE(font, 0);
    EXPECT_NEAR(text.fonts.at(font).pointSize, 14, 0.5);
    EXPECT_TRUE(text.fonts.at(font).name.contains(QLatin1String("Bold"), Qt::CaseInsensitive))
        << text.fonts.at(font).name.toStdString();
    EXPECT_EQ(text.unitFonts.at(text.text.indexOf(QLatin1Char('\n'))), -1);
}

TEST_F(PdfDocumentTest, LinksFromAnnotations)
{
    const QString linked = m_dir.filePath(QStringLiteral("linked.pdf"));
    transform(m_sample, linked, 0, false);
    auto pdf = PdfDocument::openFile(linked);
    ASSERT_TRUE(pdf);
    const QList<PdfLink> links = pdf->links(0);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().uri, QStringLiteral("https://Example.com/Pay"));
    EXPECT_EQ(links.first().rect, QRectF(60, 500, 140, 20));
    EXPECT_TRUE(pdf->links(1).isEmpty());
    EXPECT_TRUE(pdf->links(7).isEmpty());
}

// A rendered web page kept its file:// links in the stored PDF: they are dropped with the title written, web links
// stay.
TEST_F(PdfDocumentTest, FileLinksAreDroppedOnRequestWebLinksStay)
{
    QPDF pdf;
    pdf.processFile(m_sample.toLocal8Bit().constData());
    QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle();
    std::vector<QPDFObjectHandle> annotations;
    for (const char *uri : {"file:///home/anna/private.pdf", "https://example.org/pay", "FILE:/etc/passwd"}) {
        QPDFObjectHandle annotation = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [ 60 500 200 520 ] >>"));
        annotation.replaceKey("/A", QPDFObjectHandle::parse(std::string("<< /S /URI /URI (") + uri + ") >>"));
        annotations.push_back(annotation);
    }
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(annotations));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    const QByteArray linked(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));

    const auto uris = [](const QByteArray &bytes) {
        QStringList list;
        if (auto document = PdfDocument::openData(bytes))
            for (const PdfLink &link : document->links(0))
                list.append(link.uri);
        return list;
    };
    EXPECT_EQ(uris(PdfInfoWriter::withTitle(linked, QStringLiteral("Kept"))).size(), 3);
    const QByteArray stored = PdfInfoWriter::withTitle(linked, QStringLiteral("Page"), true);
    EXPECT_EQ(uris(stored), QStringList{QStringLiteral("https://example.org/pay")});
    EXPECT_EQ(PdfDocument::openData(stored)->title(), QStringLiteral("Page"));
}

TEST_F(PdfDocumentTest, BadInputGivesAnErrorNotACrash)
{
    QVError error;
    EXPECT_FALSE(PdfDocument::openFile(m_dir.filePath(QStringLiteral("missing.pdf")), &error));
    EXPECT_TRUE(error.isValid());
    error = QVError();
    EXPECT_FALSE(PdfDocument::openData(QByteArray("%PDF-1.4 garbage"), &error));
    EXPECT_TRUE(error.isValid());
    EXPECT_FALSE(PdfDocument::openData(QByteArray(), &error));

    // A truncated file: whatever poppler still reads, nothing crashes and missing pages answer empty.
    QFile file(m_sample);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray cut = file.readAll().left(int(file.size() * 2 / 3));
    auto pdf = PdfDocument::openData(cut);
    if (pdf) {
        for (int i = -1; i <= pdf->pageCount(); ++i) {
            pdf->pageText(i);
            pdf->links(i);
        }
    }
}

// A stored file replaced by a FIFO, a device or a link: the open answers at once with an error, and the reading thread
// is never held (a FIFO opened for reading waits for a writer). A link is followed only when asked, and only to a
// regular file.
TEST_F(PdfDocumentTest, OnlyRegularFilesAreOpenedAndNothingBlocks)
{
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linked = m_dir.filePath(QStringLiteral("linked.pdf"));
    ASSERT_TRUE(QFile::link(m_sample, linked));
    const QString toFifo = m_dir.filePath(QStringLiteral("to-fifo.pdf"));
    ASSERT_TRUE(QFile::link(fifo, toFifo));
    const struct {
        const char *name;
        QString path;
        qv::Links links;
        bool opens;
    } cases[] = {
        {"a FIFO", fifo, qv::Links::Refuse, false},
        {"a device", QStringLiteral("/dev/zero"), qv::Links::Refuse, false},
        {"a folder", m_dir.path(), qv::Links::Refuse, false},
        {"a link", linked, qv::Links::Refuse, false},
        {"a link followed", linked, qv::Links::Follow, true},
        {"a link followed to a FIFO", toFifo, qv::Links::Follow, false},
    };
    for (const auto &row : cases) {
        auto opened = std::async(std::launch::async, [&] {
            QVError error;
            const bool ok = PdfDocument::openFile(row.path, &error, row.links) != nullptr;
            return std::pair(ok, error.isValid());
        });
        if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Lets the held reader go, so the test ends.
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            ADD_FAILURE() << row.name << ": the open blocked";
            opened.wait();
            if (writer >= 0)
                ::close(writer);
            continue;
        }
        const auto [ok, failed] = opened.get();
        EXPECT_EQ(ok, row.opens) << row.name;
        EXPECT_NE(ok, failed) << row.name << ": a refusal says why";
    }
}

// poppler makes the colour profiles every page's graphics state shares with its first one, with no lock: lanes
// that read their first pages at once freed one twice. The open makes them, before any page is read.
TEST_F(PdfDocumentTest, TheSharedColourProfilesAreMadeBeforeAnyPageIsRead)
{
    ASSERT_NE(PdfDocument::openFile(m_sample), nullptr);
    EXPECT_NE(GfxState::sRGBProfile, nullptr);
}

TEST_F(PdfDocumentTest, EightThreadsReadTheirOwnDocuments)
{
    const QString linked = m_dir.filePath(QStringLiteral("threads.pdf"));
    transform(m_sample, linked, 90, true);
    const auto read = [&](int i) {
        auto pdf = PdfDocument::openFile(i % 2 ? linked : m_sample);
        QString all;
        for (int page = 0; page < pdf->pageCount(); ++page) {
            const PdfPageText text = pdf->pageText(page);
            all += text.text;
            for (const PdfWord &word : text.words)
                all += QStringLiteral("|%1,%2").arg(word.box.x(), 0, 'f', 2).arg(word.box.y(), 0, 'f', 2);
            all += QString::number(pdf->links(page).size());
        }
        return all;
    };
    const QStringList expected = {read(0), read(1)};
    QList<int> jobs(32);
    std::iota(jobs.begin(), jobs.end(), 0);
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    std::atomic<int> wrong{0};
    QtConcurrent::blockingMap(&pool, jobs, [&](int i) {
        if (read(i) != expected.at(i % 2))
            ++wrong;
    });
    EXPECT_EQ(wrong.load(), 0);
}

// A small file whose one content stream unpacks to gigabytes, or a page with an image of billions of pixels, held a
// lane for minutes: a page beyond a limit is not read (or not rendered) and says why; an image beyond its limit does
// not keep the page's text from being read; past the time limit the reading and the rendering stop.
TEST_F(PdfDocumentTest, APageBeyondALimitIsNotReadOrRenderedAndSaysWhy)
{
    const PdfDocument::Limits saved = PdfDocument::limits();
    const auto restore = qScopeGuard([&saved] { PdfDocument::setLimits(saved); });
    PdfDocument::setLimits({1024 * 1024, 512 * 1024, saved.pageMilliseconds});
    // The messages' numbers follow the process locale: English here.
    testsupport::LocaleScope locale("en_US");
    const QStringList lines{QStringLiteral("Gesamtbetrag 119,00 EUR")};
    struct Case {
        const char *name;
        hostilepdf::Page page;
        QString textRefusal;   // empty: the text is read
        QString renderRefusal; // empty: the page is rendered
        bool encrypted = false;
    };
    const QList<Case> cases = {
        {"a stream within the limit", {lines, 900 * 1024}, {}, {}},
        {"a stream beyond the limit",
         {lines, 2 * 1024 * 1024},
         QStringLiteral("Page 1 is too large to read (its content unpacks to more than 1 MB)."),
         QStringLiteral("Page 1 is too large to read (its content unpacks to more than 1 MB).")},
        {"a stream beyond the limit in an encrypted file",
         {lines, 2 * 1024 * 1024},
         QStringLiteral("Page 1 is too large to read (its content unpacks to more than 1 MB)."),
         QStringLiteral("Page 1 is too large to read (its content unpacks to more than 1 MB)."),
         true},
        {"an image within the limit", {lines, 0, 700, 700}, {}, {}},
        {"an image beyond the limit",
         {lines, 0, 1000, 1000},
         {},
         QStringLiteral("Page 1 is too large to render (an image of 1,000 × 1,000 pixels).")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = hostilepdf::makePdf(c.page);
        const auto pdf = PdfDocument::openData(c.encrypted ? encryptedPdf(bytes) : bytes);
        ASSERT_TRUE(pdf);
        const PdfPageText text = pdf->pageText(0);
        EXPECT_EQ(text.limitReached, c.textRefusal);
        EXPECT_EQ(text.text, c.textRefusal.isEmpty() ? lines.first() : QString());
        QString why;
        const QImage image = pdf->renderPage(0, QSize(119, 168), &why);
        EXPECT_EQ(why, c.renderRefusal);
        EXPECT_EQ(image.isNull(), !c.renderRefusal.isEmpty());
        EXPECT_EQ(pdf->renderPage(0, 10.0).isNull(), !c.renderRefusal.isEmpty());
        QStringList reached{c.textRefusal, c.renderRefusal};
        reached.removeAll(QString());
        reached.removeDuplicates();
        EXPECT_EQ(pdf->limitsReached(), reached);
    }

    // No time at all: poppler stops at its first check, the text read so far is the page's.
    PdfDocument::setLimits({saved.streamBytes, saved.imageBytes, -1});
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many.append(QStringLiteral("Line %1").arg(i));
    const auto slow = PdfDocument::openData(hostilepdf::makePdf({many}));
    ASSERT_TRUE(slow);
    const PdfPageText text = slow->pageText(0);
    EXPECT_EQ(text.limitReached, QStringLiteral("Page 1 took too long to read (more than 0 s)."));
    EXPECT_LT(text.text.count(QLatin1Char('\n')), 39);
    QString why;
    EXPECT_TRUE(slow->renderPage(0, QSize(119, 168), &why).isNull());
    EXPECT_EQ(why, QStringLiteral("Page 1 took too long to render (more than 0 s)."));
}

// Ten pages of a 4 KB file whose eight forms draw each other ten times each (10^8 draws a page) held a lane for 200 s,
// each page until its time limit: a form counts at every draw, nested draws multiplied out, so that such a page is
// refused before poppler sees it, where a form drawn a few times is read.
TEST_F(PdfDocumentTest, AFormCostsAtEveryDrawItsNestedDrawsMultipliedOut)
{
    const PdfDocument::Limits saved = PdfDocument::limits();
    const auto restore = qScopeGuard([&saved] { PdfDocument::setLimits(saved); });
    testsupport::LocaleScope locale("en_US");
    const QString line = QStringLiteral("Gesamtbetrag 119,00 EUR");
    const QString refused = QStringLiteral("Page %1 is too large to read (its content unpacks to more than %2 MB).");
    struct Case {
        const char *name;
        int pages, forms, fanOut;
        qint64 streamBytes;
        bool read;
        qsizetype blanks = 0; // before the page's content
    };
    // Three forms of ten draws each are a few hundred bytes once each, 28 kB drawn.
    const QList<Case> cases = {
        {"one form drawn ten times", 1, 1, 10, 4096, true},
        {"three forms nested ten times", 1, 3, 10, 4096, false},
        {"three forms nested ten times after a long run of blanks", 1, 3, 10, 4096, false, 1001},
        {"the file of ten pages and eight forms", 10, 8, 10, saved.streamBytes, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument::setLimits({c.streamBytes, saved.imageBytes, saved.pageMilliseconds});
        const auto pdf =
            PdfDocument::openData(hostilepdf::makeNestedFormsPdf(c.pages, c.forms, c.fanOut, line, c.blanks));
        ASSERT_TRUE(pdf);
        ASSERT_EQ(pdf->pageCount(), c.pages);
        QStringList expected;
        for (int page = 0; page < c.pages; ++page) {
            const PdfPageText text = pdf->pageText(page);
            if (c.read) {
                EXPECT_TRUE(text.text.contains(line)) << text.text.toStdString();
                EXPECT_TRUE(text.limitReached.isEmpty());
                continue;
            }
            const QString why = refused.arg(page + 1).arg((c.streamBytes + 1024 * 1024 - 1) / (1024 * 1024));
            EXPECT_EQ(text.limitReached, why);
            EXPECT_TRUE(text.text.isEmpty());
            QString renderWhy;
            EXPECT_TRUE(pdf->renderPage(page, QSize(119, 168), &renderWhy).isNull());
            EXPECT_EQ(renderWhy, why);
            expected.append(why);
        }
        EXPECT_EQ(pdf->limitsReached(), expected);
    }
}

// A refusal for the content is remembered for the process (an import reads a PDF's text, renders its page and reads
// it again, each time in a document of its own, and each count unpacked the stream up to the limit again): it holds
// for the same bytes at the same limit, never for other bytes of the same size or at another limit.
TEST_F(PdfDocumentTest, ARememberedRefusalHoldsOnlyForItsBytesAndItsLimit)
{
    const PdfDocument::Limits saved = PdfDocument::limits();
    const auto restore = qScopeGuard([&saved] { PdfDocument::setLimits(saved); });
    testsupport::LocaleScope locale("en_US");
    const qint64 mb = 1024 * 1024;
    const QByteArray refused = hostilepdf::makePdf({{QStringLiteral("Gesamtbetrag 119,00 EUR")}, 2 * mb});
    // The same page without content, in a file of the same size.
    QByteArray other = refused;
    other.replace("/Contents 4 0 R", "/Contents []   ");
    ASSERT_NE(other, refused);
    ASSERT_EQ(other.size(), refused.size());
    const QString why = QStringLiteral("Page 1 is too large to read (its content unpacks to more than 1 MB).");
    struct Case {
        const char *name;
        QByteArray bytes;
        qint64 streamBytes;
        QString refusal;
    };
    const QList<Case> cases = {
        {"the refused bytes", refused, mb, why},
        {"the same bytes again", refused, mb, why},
        {"other bytes of the same size", other, mb, {}},
        {"the same bytes at a higher limit", refused, 4 * mb, {}},
        {"the same bytes at the first limit again", refused, mb, why},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument::setLimits({c.streamBytes, saved.imageBytes, saved.pageMilliseconds});
        const auto pdf = PdfDocument::openData(c.bytes);
        ASSERT_TRUE(pdf);
        QString renderWhy;
        EXPECT_EQ(pdf->renderPage(0, QSize(119, 168), &renderWhy).isNull(), !c.refusal.isEmpty());
        EXPECT_EQ(renderWhy, c.refusal);
        EXPECT_EQ(pdf->pageText(0).limitReached, c.refusal);
    }
}

// A document has a time budget for reading its text besides each page's: once it is spent, the pages after are not
// read and say why, once for the document, and what was read before stays read.
TEST_F(PdfDocumentTest, ReadingADocumentStopsWhenItsTimeBudgetIsSpent)
{
    const PdfDocument::Limits saved = PdfDocument::limits();
    const auto restore = qScopeGuard([&saved] { PdfDocument::setLimits(saved); });
    testsupport::LocaleScope locale("en_US");
    const auto pdf = PdfDocument::openData(
        pdffixture::makePdf({pdffixture::markerPage(), pdffixture::markerPage(), pdffixture::markerPage()}));
    ASSERT_TRUE(pdf);
    const PdfPageText first = pdf->pageText(0);
    EXPECT_TRUE(first.text.startsWith(QStringLiteral("Marker")));
    EXPECT_TRUE(first.limitReached.isEmpty());
    // No time left: the budget is spent before the second page.
    PdfDocument::setLimits({saved.streamBytes, saved.imageBytes, saved.pageMilliseconds, -1});
    const QString why =
        QStringLiteral("The document took more than 0 s to read: its text from page 2 on was not read.");
    for (int page : {1, 2}) {
        const PdfPageText text = pdf->pageText(page);
        EXPECT_EQ(text.limitReached, why);
        EXPECT_TRUE(text.text.isEmpty());
    }
    EXPECT_EQ(pdf->limitsReached(), QStringList{why});
    // Rendering is not held to it: a page shown is drawn as before.
    EXPECT_FALSE(pdf->renderPage(1, 10.0).isNull());
}
