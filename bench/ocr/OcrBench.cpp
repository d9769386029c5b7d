// Times our OCR job on a 300-dpi A4 page image (or the images given) against `tesseract IMAGE OUT -l eng
// --oem 1 --psm 3 pdf` with the same character list, alternating runs, and prints the median times, their
// ratio (goal: at most 1.15), both output sizes and how many of tesseract's words our PDF also holds.
// Sets OMP_THREAD_LIMIT=1 for the command (our engine keeps to one thread by itself), and runs headless without a
// display.

#include "kit/QVFileManager.h"
#include "recognition/QVProcessOCR.h"
#include "recognition/QVTesseract.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// The characters tesseract may put out, passed to it through `-c tessedit_char_whitelist=` on
// every run; the bytes are UTF-8 and are read with `QString::fromUtf8`.
const char *kWhitelist =
    " 1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#().,?!*:'’/=-+%$€£¥@¿ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ"
    "ÐÑÒÓÔÕÖØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿŠšŒœŽžŸ";

// Draws a fixed invoice-like page and saves it as a PNG in `folder`, returning its path; it is
// used only when no images are given. 2480 × 3508 px at 11811 dots per metre (300 / 0.0254) is
// 8.27 × 11.69 inches, an A4 page at 300 dpi.
QString makeInvoicePage(const QString &folder)
{
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(42); // 10 pt at 300 dpi
    painter.setFont(font);
    painter.setPen(QColor(25, 25, 25));
    const QStringList head = {QStringLiteral("Hardware Store Berlin GmbH"),
                              QStringLiteral("Main Street 12, 10115 Berlin"),
                              QStringLiteral("Invoice Number 2018-4711"), QStringLiteral("Date 12.03.2018"), QString()};
    // Lines are 70 px apart. The five head lines (the empty one is a blank gap) end at y = 600,
    // the thirty items end at 2700, and the total is drawn at 2770, well inside the 3508 px page.
    int y = 250;
    for (const QString &line : head) {
        painter.drawText(200, y, line);
        y += 70;
    }
    for (int i = 1; i <= 30; ++i) {
        painter.drawText(200, y, QStringLiteral("%1  Screws and bolts, box of %2 pieces").arg(i).arg(i * 25));
        // The price column uses i·3 for the whole part and (i·7 mod 100) padded to two digits for
        // the cents. For example, i = 15 gives "45.05 EUR".
        painter.drawText(1900, y, QStringLiteral("%1.%2 EUR").arg(i * 3).arg(i * 7 % 100, 2, 10, QLatin1Char('0')));
        y += 70;
    }
    painter.drawText(200, y + 70, QStringLiteral("Total amount 1395.00 EUR, VAT 19% included"));
    // Ends painting before saving, so the saved image holds every drawn line.
    painter.end();
    const QString path = QDir(folder).filePath(QStringLiteral("invoice-a4-300dpi.png"));
    page.save(path);
    return path;
}

// Takes the list by value so the sort leaves the caller's list alone. For an even count it picks
// the upper of the two middle values, and for an empty list it returns 0. With three rounds it
// returns the element at index 1.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Runs pdftotext with "-" so the text comes on stdout, splits it on any whitespace and keeps each
// word once. If pdftotext cannot run or takes more than 60 s, the output is empty and so is the
// set.
QSet<QString> pdfWords(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    process.waitForFinished(60000);
    const QStringList words = QString::fromUtf8(process.readAllStandardOutput())
                                  .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return QSet<QString>(words.begin(), words.end());
}

} // namespace

int main(int argc, char **argv)
{
    // Headless by default, like the developer driver: benchmarks run in CI and over ssh without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before `QFont` and `QPainter` are used in
    // `makeInvoicePage`. It picks its platform at construction, so the variable above has to be
    // set first.
    QGuiApplication app(argc, argv);
    // Only warns; the value for this process is left as it is.
    if (qEnvironmentVariableIsSet("OMP_THREAD_LIMIT") && qEnvironmentVariable("OMP_THREAD_LIMIT") != QLatin1String("1"))
        std::printf("note: OMP_THREAD_LIMIT is not 1; our engine then runs slower\n");
    QVTesseract::initialize();
    // Holds the generated page and both PDFs, which are deleted when `dir` goes out of scope at
    // the end of `main`.
    QTemporaryDir dir;
    QStringList images = app.arguments().mid(1);
    if (images.isEmpty())
        images.append(makeInvoicePage(dir.path()));
    const int rounds = 3;

    std::printf("%-28s %9s %9s %6s %10s %10s %8s\n", "image", "ours s", "tess s", "ratio", "ours B", "tess B", "words");
    for (const QString &image : images) {
        QFile file(image);
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("%s: cannot read\n", qPrintable(image));
            continue;
        }
        const QByteArray data = file.readAll();
        QList<double> ours, theirs;
        // Both output paths are reused for every round and image, so the sizes and words compared
        // are those of the last round.
        QString ourPdf = dir.filePath(QStringLiteral("ours.pdf"));
        const QString theirBase = dir.filePath(QStringLiteral("tesseract"));
        for (int round = 0; round < rounds; ++round) {
            // Removes the previous round's file so the job writes a fresh one each time.
            QFile::remove(ourPdf);
            QVProcessOCR job;
            job.fileName = ourPdf;
            std::optional<QByteArray> result;
            QElapsedTimer timer;
            timer.start();
            // The job runs on a thread of its own while this thread waits on it. The lambda
            // captures `result`, `job` and `data` by reference, which is sound only because
            // `wait()` returns before they go out of scope. Thread start-up is inside the timed
            // span.
            QThread *worker =
                QThread::create([&] { result = job.performWithData(data, QStringLiteral("public.png"), nullptr); });
            worker->start();
            worker->wait();
            ours.append(timer.nsecsElapsed() / 1e9);
            delete worker;
            // One failed run ends the whole benchmark with exit code 1, including for the later
            // images.
            if (!result) {
                std::printf("%s: our OCR failed\n", qPrintable(image));
                return 1;
            }

            QProcess tesseract;
            // Copies this process's environment and forces a limit of one thread only for the
            // tesseract child.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
            tesseract.setProcessEnvironment(environment);
            timer.restart();
            tesseract.start(QStringLiteral("tesseract"),
                            {image, theirBase, QStringLiteral("-l"), QStringLiteral("eng"), QStringLiteral("--oem"),
                             QStringLiteral("1"), QStringLiteral("--psm"), QStringLiteral("3"), QStringLiteral("-c"),
                             QStringLiteral("tessedit_char_whitelist=") + QString::fromUtf8(kWhitelist),
                             QStringLiteral("pdf")});
            // The time includes starting the tesseract process.
            tesseract.waitForFinished(120000);
            theirs.append(timer.nsecsElapsed() / 1e9);
            if (tesseract.exitCode() != 0) {
                std::printf("tesseract failed: %s\n", tesseract.readAllStandardError().constData());
                return 1;
            }
        }
        // tesseract names its output after the base it was given, adding ".pdf".
        const QString theirPdf = theirBase + QStringLiteral(".pdf");
        const QSet<QString> theirWords = pdfWords(theirPdf);
        const QSet<QString> ourWords = pdfWords(ourPdf);
        // Divides median by median. For example, 2.30 s against 2.00 s gives 1.15, which still
        // meets the goal below.
        const double ratio = median(ours) / median(theirs);
        // The last column reads shared/tesseract words, e.g. 412/430. It intersects a copy because
        // `ourWords` is const.
        std::printf("%-28s %9.3f %9.3f %6.2f %10lld %10lld %3lld/%lld\n", qPrintable(QFileInfo(image).fileName()),
                    median(ours), median(theirs), ratio, QFileInfo(ourPdf).size(), QFileInfo(theirPdf).size(),
                    qlonglong(QSet<QString>(ourWords).intersect(theirWords).size()), qlonglong(theirWords.size()));
        std::printf("goal: ratio at most 1.15 -> %s\n", ratio <= 1.15 ? "met" : "NOT met");
    }
    return 0;
}
