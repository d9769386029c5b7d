// The OCR engine driver and the OCR processor on page images drawn by the test. Each recognition costs
// about half a second, so the cases share recognitions where they can.

#include "OcrPageImages.h"
#include "tests/support/TestSupport.h"

#include "kit/Log.h"
#include "kit/QVLocalize.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfScanWriter.h"
#include "recognition/OCRPDFWriter.h"
#include "recognition/OcrBitmap.h"
#include "recognition/QVPDFDocument.h"
#include "recognition/QVProcessOCR.h"
#include "recognition/QVProcessOCRProtocol.h"
#include "recognition/QVTesseract.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdlib>

namespace {

// The log is locked because messages also arrive from the worker threads runJob starts.
QMutex s_logMutex;
QStringList s_log;

void collectLog(qv::log::Level, const char *, const QString &message)
{
    QMutexLocker locker(&s_logMutex);
    s_log.append(message);
}

QStringList takeLog()
{
    QMutexLocker locker(&s_logMutex);
    // Takes the messages and leaves the log empty in one locked step, so a test sees only what its
    // own step logged.
    return std::exchange(s_log, {});
}

// Records each progress call. With cancelAfter above 0, isCancelled answers true once that many
// calls have arrived. abortInProgress aborts on the next call, once.
class Recorder : public QVProcessOCRProtocol {
public:
    QList<QVOCRProgressInfo> calls;
    int cancelAfter = 0;
    bool abortInProgress = false;
    void progressCallbackFunction(const QVOCRProgressInfo &info) override
    {
        calls.append(info);
        if (abortInProgress) {
            // The flag is cleared before the abort, so a later progress call does not abort again.
            abortInProgress = false;
            std::abort(); // as an engine assertion would, on the recognising thread
        }
    }
    bool isCancelled() override { return cancelAfter > 0 && calls.size() >= cancelAfter; }
};

QList<QVTesseractResult> words(const QVTesseract &driver)
{
    QList<QVTesseractResult> list;
    driver.forEachWord([&list](const QVTesseractResult &word) { list.append(word); });
    return list;
}

QStringList texts(const QList<QVTesseractResult> &list)
{
    QStringList out;
    for (const auto &word : list)
        out.append(word.text);
    return out;
}

// Encodes to PNG in memory, as an imported file would arrive.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs a job off the main thread, as imports do.
std::optional<QByteArray> runJob(QVProcessOCR &job, const QByteArray &data, const QString &uti,
                                 QVProcessOCRProtocol *delegate = nullptr, QVError *error = nullptr)
{
    // The thread is started and waited for at once, so the references the lambda captures stay
    // valid. The result stays nullopt when performWithData answers nothing.
    std::optional<QByteArray> result;
    std::unique_ptr<QThread> worker(QThread::create([&] { result = job.performWithData(data, uti, delegate, error); }));
    worker->start();
    worker->wait();
    return result;
}

class OCRTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine is set up before each test, and messages from earlier setup are dropped.
        QVTesseract::initialize();
        qv::log::setSink(collectLog);
        takeLog();
    }
    void TearDown() override { qv::log::setSink(nullptr); }
};

} // namespace

TEST_F(OCRTest, DriverReadsWordsWithBoxesFromTheBottomLeftAndKeepsOutCharactersNotListed)
{
    // The default page is 1400 × 700 pixels with the four default lines.
    const QImage page = ocrtest::pageImage();
    QVTesseract driver;
    ASSERT_TRUE(driver.isValid()) << driver.dataPath().toStdString();
    driver.setBitmapImageRep(page, 300);
    ASSERT_TRUE(driver.recognize());
    const auto found = words(driver);
    const QStringList text = texts(found);
    for (const char *expected : {"Invoice", "Number", "4711", "Hardware", "Berlin", "123.45", "EUR"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected)))
            << expected << " in " << text.join(u' ').toStdString();
    // The fourth line's ";", "&" and "_" never appear in a word, and no empty word is reported.
    for (const QString &word : text) {
        EXPECT_FALSE(word.contains(u';') || word.contains(u'&') || word.contains(u'_') || word.contains(u'"'))
            << word.toStdString();
        EXPECT_FALSE(word.isEmpty());
    }
    // "Invoice" stands on the first line, drawn with its baseline 120 px below the top of a 700 px page.
    const auto invoice = std::find_if(found.begin(), found.end(), [](const auto &w) { return w.text == u"Invoice"; });
    ASSERT_NE(invoice, found.end());
    EXPECT_NEAR(invoice->frame.x(), 100, 8);
    // The frame's y is the bottom of the word's box, measured from the image's bottom edge: about
    // 121 px from the top is 700 − 121 = 579 from the bottom, within 8.
    EXPECT_NEAR(invoice->frame.y(), 700 - 121, 8); // bottom of the box, counted from the image's bottom
    EXPECT_GT(invoice->frame.height(), 30);
    EXPECT_EQ(invoice->fontID, -1); // the LSTM recogniser has no font information
    EXPECT_GT(invoice->confidence, 50);
}

TEST_F(OCRTest, DeadlineCancelAndAbortFailOnlyTheirRecognition)
{
    // The engine's recogniser reports once per text line: five lines give five progress calls.
    const QStringList lines = {QStringLiteral("Deadline one"), QStringLiteral("Cancel two"),
                               QStringLiteral("Abort three"), QStringLiteral("Fourth line"),
                               QStringLiteral("Fifth line")};
    // Five lines at 110 px spacing end at baseline 560, inside the 650-pixel height.
    const QImage page = ocrtest::pageImage(lines, QSize(1000, 650));
    QVTesseract driver;
    ASSERT_TRUE(driver.isValid());
    Recorder recorder;
    driver.setDelegate(&recorder);

    // A passed deadline: the recognition fails, and its words are not walked.
    driver.setDeadlineMilliseconds(1);
    // A deadline of 1 ms has passed before recognition ends.
    driver.setBitmapImageRep(page, 300);
    EXPECT_FALSE(driver.recognize());
    EXPECT_TRUE(words(driver).isEmpty());
    // The default deadline comes back so that the cancel and abort steps fail for their own reason
    // only.
    driver.setDeadlineMilliseconds(QVTesseract::kDefaultDeadlineMilliseconds);
    recorder.calls.clear();

    // The delegate cancels at its third progress call.
    recorder.cancelAfter = 3;
    // The driver stops at the third call, the first one after which isCancelled answers true; the
    // progress values up to there never fall.
    EXPECT_FALSE(driver.recognize());
    EXPECT_EQ(recorder.calls.size(), 3);
    for (qsizetype i = 1; i < recorder.calls.size(); ++i)
        EXPECT_GE(recorder.calls.at(i).progress, recorder.calls.at(i - 1).progress);

    // An abort inside the recognition fails it, leaves the process running and gives the handler back.
    struct sigaction before = {};
    // The SIGABRT handler is read before the recognition and compared after it. Equality shows
    // that the driver's own handling of the abort is removed again.
    sigaction(SIGABRT, nullptr, &before);
    recorder.cancelAfter = 0;
    recorder.calls.clear();
    recorder.abortInProgress = true;
    takeLog();
    EXPECT_FALSE(driver.recognize());
    const QStringList log = takeLog();
    // The driver logs that it skipped the signal and that the recognition aborted; the test
    // process itself keeps running.
    EXPECT_TRUE(log.contains(QStringLiteral("Skipping SIGABRT"))) << log.join(u'|').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Aborted!")));
    struct sigaction after = {};
    sigaction(SIGABRT, nullptr, &after);
    EXPECT_EQ(reinterpret_cast<void *>(after.sa_handler), reinterpret_cast<void *>(before.sa_handler));

    // The next recognition of a fresh driver succeeds, with a rising progress call per line.
    QVTesseract next;
    // The fresh driver reads all five lines in order, with one progress call per line starting at
    // 0.
    Recorder quiet;
    next.setDelegate(&quiet);
    next.setBitmapImageRep(page, 300);
    ASSERT_TRUE(next.recognize());
    EXPECT_EQ(texts(words(next)).join(u' '), lines.join(u' '));
    ASSERT_EQ(quiet.calls.size(), lines.size());
    EXPECT_EQ(quiet.calls.first().progress, 0);
    EXPECT_GT(quiet.calls.last().progress, quiet.calls.at(1).progress);
}

TEST_F(OCRTest, ImageBecomesSearchablePdfThatReadsBackOneWordPerRun)
{
    QTemporaryDir dir;
    QVProcessOCR job;
    job.fileName = dir.filePath(QStringLiteral("out.pdf"));
    // Transparent background: without flattening on white the whole page would read as black.
    const auto result = runJob(job, png(ocrtest::pageImage(ocrtest::defaultLines(), QSize(1400, 700), true)),
                               QStringLiteral("public.png"));
    // On failure the collected log explains why no PDF came back.
    ASSERT_TRUE(result.has_value()) << takeLog().join(u'|').toStdString();
    // The creator combines the product name and build number macros with " (OCR)".
    EXPECT_EQ(job.pdfCreator, QStringLiteral(ORDALO_PRODUCT_NAME "/" ORDALO_BUILD_NUMBER " (OCR)"));
    EXPECT_TRUE(job.pdfTitle.startsWith(QStringLiteral("Ordalo - ")));

    QVError error;
    const auto pdf = PdfDocument::openData(*result, &error);
    ASSERT_TRUE(pdf) << error.toString().toStdString();
    // The written PDF carries the creator mark, and isOCRCreatorProducer recognises it from the
    // creator and producer.
    EXPECT_EQ(pdf->creator(), QVProcessOCR::creatorMark());
    EXPECT_TRUE(QVPDFDocument::isOCRCreatorProducer(pdf->creator(), pdf->producer()));
    ASSERT_EQ(pdf->pageCount(), 1);
    // 1400 × 700 pixels at 300 dpi: 336 × 168 points.
    EXPECT_NEAR(pdf->pageInfo(0).mediaBox.width(), 336, 0.01);
    EXPECT_NEAR(pdf->pageInfo(0).mediaBox.height(), 168, 0.01);
    QStringList read;
    for (const PdfWord &word : pdf->pageText(0).words)
        read.append(word.text);
    for (const char *expected : {"Invoice", "Number", "4711", "Hardware", "Store", "Berlin", "123.45", "EUR"})
        EXPECT_TRUE(read.contains(QString::fromLatin1(expected)))
            << expected << " in " << read.join(u' ').toStdString();
    // Each run covers its word: "Invoice" starts at the drawn text's left edge (100 px = 24 pt).
    const auto words = pdf->pageText(0).words;
    // 100 px at 300 dpi is 100 × 72 / 300 = 24 points; the tolerance of 2.5 allows for the
    // engine's box.
    const auto invoice =
        std::find_if(words.begin(), words.end(), [](const PdfWord &w) { return w.text == u"Invoice"; });
    ASSERT_NE(invoice, words.end());
    EXPECT_NEAR(invoice->box.left(), 24, 2.5);

    int exitCode = -1;
    // pdftotext must be on the PATH. It reading the first line's words in order shows that the
    // text layer lies in reading order.
    const QByteArray text =
        testsupport::runCommand(QStringLiteral("pdftotext"), {job.fileName, QStringLiteral("-")}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(text.contains("Invoice Number 4711")) << text.toStdString();
    // A model opened from the written file counts it as an OCR document.
    const auto model = QVPDFDocument::initWithURL(job.fileName);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->isOCRDocument());
}

TEST_F(OCRTest, ImageOnlyPdfKeepsItsPagesAndAFailedLaterPageLeavesNoFile)
{
    const QImage first = ocrtest::pageImage({QStringLiteral("First page words")}, QSize(1200, 400));
    const QImage second = ocrtest::pageImage({QStringLiteral("Second page words")}, QSize(1200, 400));
    const QByteArray input = ocrtest::imageOnlyPdf({first, second});
    // The input carries no text of its own, so any text found later comes from recognition.
    ASSERT_FALSE(PdfDocument::openData(input)->pageText(0).text.contains(QStringLiteral("First")));

    QTemporaryDir dir;
    QVProcessOCR job;
    job.fileName = dir.filePath(QStringLiteral("two.pdf"));
    const auto result = runJob(job, input, QStringLiteral("com.adobe.pdf"));
    ASSERT_TRUE(result.has_value());
    const auto pdf = PdfDocument::openData(*result);
    ASSERT_EQ(pdf->pageCount(), 2);
    EXPECT_TRUE(pdf->pageText(0).text.contains(QStringLiteral("First page words")));
    EXPECT_TRUE(pdf->pageText(1).text.contains(QStringLiteral("Second page words")));
    // 288 × 96 points rendered at 300 dpi, then the first page box widened to whole points.
    EXPECT_DOUBLE_EQ(job.imageDPI(), 300);
    // 1200 × 400 pixels at 300 dpi give 288 × 96 points. At 1800 pixels over 4 inches the rate
    // would be 450 dpi, so the 300-dpi cap decides.
    EXPECT_NEAR(pdf->pageInfo(0).mediaBox.width(), 288, 0.01);
    EXPECT_NEAR(pdf->pageInfo(1).mediaBox.height(), 96, 0.01);

    // Cancelled on the second page (one line a page, one progress call a line): no answer and no file.
    Recorder cancel;
    // One line per page gives one progress call per page, so the cancel falls on the second page
    // after the first page is done.
    cancel.cancelAfter = 2;
    QVProcessOCR failing;
    failing.fileName = dir.filePath(QStringLiteral("failed.pdf"));
    takeLog();
    // The job answers nothing, leaves no file at its path, and logs "Fail recognize".
    EXPECT_FALSE(runJob(failing, input, QStringLiteral("com.adobe.pdf"), &cancel).has_value());
    EXPECT_EQ(cancel.calls.size(), 2);
    EXPECT_FALSE(QFile::exists(failing.fileName));
    EXPECT_TRUE(takeLog().contains(QStringLiteral("Fail recognize")));
}

// A blank 10,000-page PDF kept an import lane busy for 37 minutes: a PDF beyond the page limit is refused before
// its first page is rendered.
TEST_F(OCRTest, APdfOfTooManyPagesIsRefusedBeforeAnyPageIsRendered)
{
    // The painter opens the first page and the loop adds kMaximumPages more, one page beyond the
    // limit. The expected text "501 pages" names that count.
    QByteArray pdf;
    {
        // The inner scope ends the painter and the writer, which finishes the PDF in `pdf` before
        // the job reads it.
        QBuffer buffer(&pdf);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        for (int page = 1; page < QVProcessOCR::kMaximumPages + 1; ++page)
            writer.newPage();
    }
    QVProcessOCR job;
    QVError error;
    EXPECT_FALSE(runJob(job, pdf, QStringLiteral("com.adobe.pdf"), nullptr, &error).has_value());
    EXPECT_EQ(error.code(), QVProcessOCR::TooManyPages);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("501 pages"))) << error.toString().toStdString();
    // An empty colour image shows that the refusal came before any page was rendered.
    EXPECT_TRUE(job.colorImageRep().isNull()) << "no page was rendered";
}

// A PDF locked by a password was reported as "PDF corrupt!", which sends the user looking for damage.
TEST_F(OCRTest, APdfLockedByAPasswordSaysSo)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    {
        // The scope closes the writer, so the file is complete before qpdf reads it. qpdf must be
        // on the PATH and encrypts with a user and an owner password at 256 bits.
        QPdfWriter writer(plain);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("secret"));
    }
    int status = -1;
    testsupport::runCommand(QStringLiteral("qpdf"),
                            {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                             QStringLiteral("256"), QStringLiteral("--"), plain, locked},
                            &status);
    ASSERT_EQ(status, 0);
    QFile file(locked);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QVProcessOCR job;
    QVError error;
    EXPECT_FALSE(runJob(job, file.readAll(), QStringLiteral("com.adobe.pdf"), nullptr, &error).has_value());
    EXPECT_EQ(error.code(), QVProcessOCR::PDFLocked);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("password"))) << error.toString().toStdString();
}

TEST_F(OCRTest, InputFaultsAnswerNothing)
{
    struct Case {
        const char *name;
        QByteArray data;
        QString uti;
        int code; // 0: recognition fails without an input error code
    };
    const QList<Case> cases = {
        {"no bytes", QByteArray(), QStringLiteral("public.png"), QVProcessOCR::DataRequired},
        {"PDF that is not one", QByteArrayLiteral("%PDF-1.4 garbage"), QStringLiteral("com.adobe.pdf"),
         QVProcessOCR::PDFCorrupt},
        {"no type", png(ocrtest::pageImage({QStringLiteral("x")}, QSize(200, 200))), QString(),
         QVProcessOCR::RecognitionFailed},
        {"undecodable image", QByteArrayLiteral("not an image"), QStringLiteral("public.png"),
         QVProcessOCR::RecognitionFailed},
    };
    // A new job and error per case, and the log emptied first, so one case's state cannot pass for
    // another's.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVProcessOCR job;
        QVError error;
        takeLog();
        EXPECT_FALSE(runJob(job, c.data, c.uti, nullptr, &error).has_value());
        EXPECT_EQ(error.code(), c.code);
        if (c.code == QVProcessOCR::DataRequired) {
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("Data required!"));
        }
        if (c.code == QVProcessOCR::PDFCorrupt) {
            EXPECT_EQ(error.userInfo().value(QStringLiteral("name")).toString(), QStringLiteral("PDF corrupt"));
        }
        if (c.code == QVProcessOCR::RecognitionFailed) {
            EXPECT_TRUE(takeLog().contains(QStringLiteral("Fail recognize")));
            // The user reads what went wrong, never the log's words.
            EXPECT_TRUE(error.localizedDescription().startsWith(c.uti.isEmpty()
                                                                    ? QStringLiteral("Text recognition (OCR) did fail")
                                                                    : QStringLiteral("The image could not be read: ")))
                << error.localizedDescription().toStdString();
        }
    }

    // The import shows the reason after the file's name: in German in the German program.
    ASSERT_TRUE(qv::setLocalizationLanguage(QStringLiteral("de_DE")));
    // The language is switched back before the checks, so a failing expectation does not leave
    // German for later tests.
    QVProcessOCR job;
    QVError error;
    EXPECT_FALSE(runJob(job, QByteArrayLiteral("%PDF-1.4 garbage"), QStringLiteral("com.adobe.pdf"), nullptr, &error)
                     .has_value());
    qv::setLocalizationLanguage(QStringLiteral("en"));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("PDF beschädigt!"));
    // Only the localized description is translated; the "name" in userInfo stays the same in every
    // language.
    EXPECT_EQ(error.userInfo().value(QStringLiteral("name")).toString(), QStringLiteral("PDF corrupt"));
}

TEST(OCRGeometry, PdfPagesRenderAtMost300DpiAndAt1800PixelsOnTheLongerSide)
{
    struct Case {
        const char *name;
        QSizeF points;
        QSize pixels;
        double dpi;
    };
    // The longer side gets 1800 px unless that means more than 300 dpi. A4: 842 pt is 11.69 in,
    // 1800 / 11.69 = 153.92 dpi, and 595 pt gives 1272 px. The strip's 600 pt is 8.33 in, which
    // gives 216 dpi. The label's 144 pt is 2 in, and 900 dpi is capped at 300, giving 600 × 300
    // px.
    for (const Case &c :
         {Case{"A4", {595, 842}, {1272, 1800}, 153.92}, Case{"tall strip", {200, 600}, {600, 1800}, 216},
          Case{"small label", {144, 72}, {600, 300}, 300}}) {
        SCOPED_TRACE(c.name);
        double dpi = 0;
        EXPECT_EQ(QVProcessOCR::renderSize(c.points, &dpi), c.pixels);
        EXPECT_NEAR(dpi, c.dpi, 0.01);
        const QRectF box = QVProcessOCR::pageBox(c.pixels, dpi, false);
        // Converting back to points lands within 0.6 of the page size, because the pixel counts
        // are whole numbers.
        EXPECT_NEAR(box.width(), c.points.width(), 0.6);
        EXPECT_NEAR(box.height(), c.points.height(), 0.6);
    }
    // A 300-dpi scan keeps its pixels; its first page is widened to whole points.
    EXPECT_EQ(QVProcessOCR::pageBox({2480, 3508}, 300, false), QRectF(0, 0, 595.2, 841.92));
    // 2480 and 3508 px at 300 dpi are 595.2 × 841.92 points; the first-page form rounds both up,
    // to 596 × 842.
    EXPECT_EQ(QVProcessOCR::pageBox({2480, 3508}, 300, true), QRectF(0, 0, 596, 842));
    double a4 = 0;
    const QSize a4Pixels = QVProcessOCR::renderSize({595, 842}, &a4);
    // A4 rendered at 153.92 dpi and widened comes to the same 596 × 842.
    EXPECT_EQ(QVProcessOCR::pageBox(a4Pixels, a4, true), QRectF(0, 0, 596, 842));
}

TEST(OCRGeometry, LargeScansAreScaledOnReadingAndHugeOnesRefused)
{
    // A 600-dpi A4 scan in colour: over Qt's default decoding limit of 128 MB.
    QImage scan(4960, 7016, QImage::Format_RGB32);
    // 4960 × 7016 pixels at 4 bytes each is about 139 MB.
    scan.fill(Qt::white);
    scan.setDotsPerMeterX(23622); // 600 dpi
    scan.setDotsPerMeterY(23622);
    QVError error;
    const QVImage read = QVProcessOCR::readImage(png(scan), &error);
    ASSERT_FALSE(read.isNull()) << error.localizedDescription().toStdString();
    // The image is scaled until its longer side is kMaximumImageSide. size() still gives the
    // scan's own size in points, 4960 / 600 × 72 = 595.2 by 841.92.
    EXPECT_EQ(std::max(read.image().width(), read.image().height()), QVProcessOCR::kMaximumImageSide);
    EXPECT_NEAR(read.size().width(), 595.2, 0.1);
    EXPECT_NEAR(read.size().height(), 841.92, 0.1);

    // A 300-dpi scan stays whole.
    QImage a4(2480, 3508, QImage::Format_Grayscale8);
    // Grayscale at 300 dpi is far below the limit and keeps every pixel.
    a4.fill(255);
    a4.setDotsPerMeterX(11811);
    a4.setDotsPerMeterY(11811);
    EXPECT_EQ(QVProcessOCR::readImage(png(a4)).image().size(), QSize(2480, 3508));

    // Beyond the pixel bound the image is refused before decoding, with a reason, its numbers as the locale writes
    // them.
    QImage huge(15000, 15000, QImage::Format_Mono);
    // The refusal message shows the pixel size in the locale's number format, so the expected text
    // is built with QLocale rather than written out.
    huge.fill(1);
    error = QVError();
    EXPECT_TRUE(QVProcessOCR::readImage(png(huge), &error).isNull());
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("%1 × %1").arg(QLocale().toString(15000))))
        << error.toString().toStdString();
}

TEST(OCRGeometry, PageImageEncodingTakesTheShorterAndPngOnATie)
{
    using Kind = OCRPageImage::Kind;
    struct Case {
        const char *name;
        qsizetype png, jpeg;
        Kind kind;
    };
    for (const Case &c : {Case{"tie", 100, 100, Kind::PNG}, Case{"png longer", 101, 100, Kind::JPEG},
                          Case{"png shorter", 99, 100, Kind::PNG}, Case{"only jpeg", -1, 100, Kind::JPEG},
                          Case{"only png", 100, -1, Kind::PNG}, Case{"neither", -1, -1, Kind::None}}) {
        SCOPED_TRACE(c.name);
        // The shorter encoding wins, PNG wins a tie, a size of -1 means that encoding is not
        // available, and with neither available the kind is None.
        EXPECT_EQ(OCRPageImage::choose(c.png, c.jpeg), c.kind);
    }
    // A drawn text page is smaller as PNG, a noisy photo as JPEG; both stay gray or colour as they were.
    const OCRPageImage text = OCRPageImage::encode(ocrtest::pageImage());
    // The drawn page is dark gray on white, so it stays gray and compresses better as PNG.
    EXPECT_EQ(text.kind, Kind::PNG);
    EXPECT_TRUE(text.gray);
    QImage noise(400, 400, QImage::Format_RGB32);
    // A fixed seed makes the same noise every run. The top four bits minus 8 give a grain from -8
    // to 7.
    quint32 seed = 1;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            // Gradients differ in each channel, so the photo stays in colour, and the grain makes
            // PNG larger than JPEG.
            noise.setPixel(
                x, y, qRgb(qBound(0, x / 2 + grain, 255), qBound(0, y / 2 - grain, 255), qBound(0, 128 + grain, 255)));
        }
    const OCRPageImage photo = OCRPageImage::encode(noise);
    EXPECT_EQ(photo.kind, Kind::JPEG);
    EXPECT_FALSE(photo.gray);
}

TEST(OCRGeometry, WordRunSpansItsBoxAndColoursConvert)
{
    QVTesseractResult word;
    word.frame = QRectF(10, 20, 100, 30);
    word.text = QStringLiteral("  Hello ");
    const OCRWordLayout layout = OCRWordLayout::forWord(word);
    // Surrounding spaces are trimmed from the run's text, and text of only whitespace gives an
    // empty run.
    EXPECT_EQ(layout.text, QStringLiteral("Hello"));
    EXPECT_EQ(layout.referenceSize, 350);
    QFont font(QStringLiteral("Times"));
    font.setPixelSize(1000);
    font.setHintingPreference(QFont::PreferNoHinting);
    // The font size is chosen so that the trimmed word, set in Times, is as wide as its 100-point
    // box, within 0.5; the run starts at the box's left edge.
    EXPECT_NEAR(QFontMetricsF(font).horizontalAdvance(layout.text) * layout.fontSize / 1000, 100, 0.5);
    EXPECT_DOUBLE_EQ(layout.origin.x(), 10);
    word.text = QStringLiteral(" \n ");
    EXPECT_TRUE(OCRWordLayout::forWord(word).text.isEmpty());

    // Characters with a Windows-1252 byte map to it (€ to 0x80, Œ to 0x8C, ’ to 0x92); a character
    // without one, such as this Cyrillic letter, becomes "?".
    EXPECT_EQ(PdfScanWriter::winAnsiBytes(QStringLiteral("5€ Œuvre’s")), QByteArray("5\x80 \x8Cuvre\x92s"));
    EXPECT_EQ(PdfScanWriter::winAnsiBytes(QStringLiteral("a\u0416b")), QByteArray("a?b"));

    QImage gray(10, 1, QImage::Format_Grayscale8);
    for (int x = 0; x < 10; ++x)
        gray.scanLine(0)[x] = x < 5 ? 127 : 128;
    // Gray 128 and above gives a set bit and 127 a clear one. Pixels 5 to 7 fill the low bits of
    // the first byte (0x07), counted from its most significant bit, and pixels 8 and 9 fill the
    // top bits of the second (0xC0).
    const QImage binary = qv::binaryRepresentationFromGray(gray);
    EXPECT_EQ(binary.constScanLine(0)[0], 0x07); // pixels 5, 6, 7 set, from the most significant bit
    EXPECT_EQ(binary.constScanLine(0)[1], 0xC0);
    QImage clear(4, 4, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    // A fully transparent pixel becomes white, not black, in the gray form.
    EXPECT_EQ(qGray(qv::grayRepresentation(clear).pixel(1, 1)), 255);
}

TEST(OCRGeometry, WriterEscapesWordTextAndLeavesNoFileWhenAbandoned)
{
    QTemporaryDir dir;
    const auto word = [](const QString &text, double x) {
        QVTesseractResult result;
        result.frame = QRectF(x, 100, 120, 30);
        result.text = text;
        return result;
    };
    OCRPDFWriter writer;
    writer.setCreator(QVProcessOCR::creatorMark());
    // Parentheses, a backslash and a euro sign test the escaping of the PDF string. An empty page
    // image at 72 dpi gives a page holding only the text.
    writer.addPage(
        QRectF(0, 0, 600, 300), OCRPageImage(), 72,
        {word(QStringLiteral("(Total)"), 20), word(QStringLiteral("a\\b"), 200), word(QStringLiteral("5€"), 400)});
    const QString path = dir.filePath(QStringLiteral("words.pdf"));
    // close() writes the file and leaves the writer closed.
    ASSERT_TRUE(writer.close(path));
    EXPECT_FALSE(writer.isOpen());
    const auto pdf = PdfDocument::openFile(path);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->creator(), QVProcessOCR::creatorMark());
    QStringList read;
    for (const PdfWord &w : pdf->pageText(0).words)
        read.append(w.text);
    EXPECT_EQ(read, QStringList({QStringLiteral("(Total)"), QStringLiteral("a\\b"), QStringLiteral("5€")}));

    OCRPDFWriter abandoned;
    abandoned.addPage(QRectF(0, 0, 100, 100), OCRPageImage(), 72, {});
    // After abandon(), close() answers false and writes no file at the given path.
    abandoned.abandon();
    EXPECT_FALSE(abandoned.close(dir.filePath(QStringLiteral("abandoned.pdf"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("abandoned.pdf"))));
}
