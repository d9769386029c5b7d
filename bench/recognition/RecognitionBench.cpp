// recognition_bench [FOLDER] [--currency EUR] [--taxes 19,7]
// Recognises every PDF under FOLDER (default /usr/share/doc; "*.pdf" and gzip-compressed "*.pdf.gz", the latter
// unpacked into a private temporary folder first) and runs `pdftotext FILE -` over the same files, in one run,
// and prints both times and their ratio, and a digest of every recognition result, so that two builds can be shown
// to recognise alike. Unpacking is not timed.

#include "recognition/RecognitionJson.h"
#include "recognition/Recognizer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
// A file of this many pages or more is reported on its own.
constexpr int kLongPages = 20;
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString folder = QStringLiteral("/usr/share/doc");
    Recognizer::Options options;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--help") || args.at(i) == QLatin1String("-h")) {
            std::printf("usage: recognition_bench [FOLDER] [--currency EUR] [--taxes 19,7]\n"
                        "Recognises every PDF (and .pdf.gz) under FOLDER (default /usr/share/doc) and reads the same "
                        "files with pdftotext, file by file; prints both times, their ratio and a digest of the "
                        "recognition results. Files of 20 pages or more are also reported one by one, each against "
                        "pdftotext of\n"
                        "the same file (goal: at most 2 times).\n");
            return 0;
        }
        if (args.at(i) == QLatin1String("--currency") && i + 1 < args.size())
            options.defaultCurrency = args.at(++i);
        else if (args.at(i) == QLatin1String("--taxes") && i + 1 < args.size())
            options.taxes = Recognizer::parseTaxes(args.at(++i)).value_or(options.taxes);
        else
            folder = args.at(i);
    }

    QTemporaryDir unpacked;
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.pdf"), QStringLiteral("*.pdf.gz")}, QDir::Files | QDir::Readable,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1String(".gz"))) {
            files.append(path);
            continue;
        }
        QProcess gunzip;
        gunzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
        gunzip.waitForFinished(-1);
        const QString target =
            unpacked.filePath(QStringLiteral("%1-%2").arg(files.size()).arg(it.fileName().chopped(3)));
        QFile out(target);
        if (gunzip.exitCode() == 0 && out.open(QIODevice::WriteOnly) && out.write(gunzip.readAllStandardOutput()) > 0)
            files.append(target);
    }
    files.sort();
    if (files.isEmpty()) {
        std::fprintf(stderr, "no PDF under %s\n", qPrintable(folder));
        return 1;
    }

    // File by file, each recognised and then read by pdftotext, so that a changing machine load falls on both
    // alike.
    QElapsedTimer timer;
    qint64 ours = 0;
    qint64 reference = 0;
    int recognised = 0;
    int extracted = 0;
    qint64 numbers = 0;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    struct LongFile {
        QString name;
        qsizetype pages;
        qint64 oursNs;
        qint64 referenceNs;
    };
    QList<LongFile> longFiles;
    for (const QString &file : std::as_const(files)) {
        timer.start();
        const auto result = Recognizer::recognizeFile(file, options);
        const qint64 recognisedNs = timer.nsecsElapsed();
        ours += recognisedNs;
        if (result) {
            ++recognised;
            numbers += result->value(QStringLiteral("numbers")).toList().size();
            digest.addData(QJsonDocument(qv::recognitionJsonObject(*result)).toJson(QJsonDocument::Compact));
        }

        timer.start();
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-q"), file, QStringLiteral("-")});
        pdftotext.waitForFinished(-1);
        const qint64 readNs = timer.nsecsElapsed();
        reference += readNs;
        // pdftotext ends every page with a form feed.
        const qsizetype pages = pdftotext.readAllStandardOutput().count('\f');
        if (pdftotext.exitCode() == 0)
            ++extracted;
        if (pages >= kLongPages)
            longFiles.append({QFileInfo(file).fileName(), pages, recognisedNs, readNs});
    }
    ours /= 1000000;
    reference /= 1000000;

    std::printf("files: %lld (recognised %d, pdftotext read %d), amounts found: %lld\n", qlonglong(files.size()),
                recognised, extracted, qlonglong(numbers));
    std::printf("results digest: %s\n", digest.result().toHex().left(16).constData());
    std::printf("recognition: %lld ms, pdftotext: %lld ms, ratio recognition/pdftotext: %.2f\n", qlonglong(ours),
                qlonglong(reference), reference > 0 ? double(ours) / double(reference) : 0.0);
    // Long files on their own: in the sum above the many short ones hide them.
    double worst = 0;
    for (const LongFile &f : std::as_const(longFiles)) {
        const double ratio = f.referenceNs > 0 ? double(f.oursNs) / double(f.referenceNs) : 0.0;
        worst = std::max(worst, ratio);
        std::printf("long file %-32s %5lld pages: recognition %7.1f ms, pdftotext %7.1f ms, ratio %.2f\n",
                    qPrintable(f.name), qlonglong(f.pages), double(f.oursNs) / 1e6, double(f.referenceNs) / 1e6, ratio);
    }
    if (!longFiles.isEmpty())
        std::printf("long files (%d pages or more): worst ratio %.2f (goal: at most 2: %s)\n", kLongPages, worst,
                    worst <= 2 ? "met" : "MISSED");
    return 0;
}
