// Hostile input benchmark: files from outside that set their own size, imported by `ordalo-tool import` into a fresh
// library each, one process per import measured by its wall time and peak memory:
//   huge-header.eml   one Subject line of 60 MB (62 MB in all)
//   many-headers.eml  2,000,000 header lines (16 MB)
//   flate-1g.pdf      one page whose one content stream unpacks to 1 GB of blanks (about 1 MB)
//   flate-4g.pdf      the same with 4 GB (about 4 MB)
//   huge-image.pdf    one page drawing a 60,000 x 60,000 gray image (about 3.5 MB)
//   nested-forms.pdf  ten pages, each drawing the first of eight forms ten times, each form the next ten times
//                     (10^8 draws of a word a page, 4 KB)
//   soft-8m.eml       a quoted-printable body of 8 Mi soft line breaks (24 MB)
//   soft-20m.eml      the same with 20 Mi (60 MB)
//   parts-6m.eml      a mixed body of 6,000,000 empty parts (42 MB)
//   short-lines.html  1,000,000 short lines of HTML (47 MB)
//   nested-divs.html  200,000 nested <div>s (2.2 MB)
//   plain-60m.eml     a plain-text mail of 60 MB in 2 million lines, under the mail cap
// Beside each, in the same run: the import of a one-page text PDF (the best of three) and the read of the file once
// (`cat FILE`). Goal: each import within twice the text PDF's import plus the read (the nested forms and the last four
// mails within ten times), and below 300 MB at its peak. Then `ordalo-tool inspector` over 40 imported documents, 20 of
// them with an info file of a 60 MB text (goal: below 500 MB at its peak). Every input is made in a temporary folder
// (--keep FOLDER makes them there and keeps them). Usage: hostile_input_bench [--keep FOLDER]

#include "bench/support/BenchProcess.h"

#include "platform/plist/QVKeyedArchiver.h"

#include "tests/support/HostilePdf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <zlib.h>

namespace {

using benchsupport::Measure;
using benchsupport::runProcess;

constexpr qint64 kMB = 1024 * 1024;

void writeTextPdf(const QString &path, int number)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    const QStringList lines{
        QStringLiteral("Hardware Store Berlin GmbH"), QStringLiteral("Rechnung Nr. 2024-%1").arg(number),
        QStringLiteral("Datum: 12.03.2024"),          QStringLiteral("Nettobetrag 100,00 EUR"),
        QStringLiteral("MwSt 19% 19,00 EUR"),         QStringLiteral("Gesamtbetrag %1,00 EUR").arg(119 + number)};
    int y = 80;
    for (const QString &line : lines) {
        painter.drawText(60, y, line);
        y += 18;
    }
}

// A mail with the header lines given by `header`, called until it answers false, and a short body.
bool writeMail(const QString &path, const std::function<bool(QFile &)> &header)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("From: Shop <shop@example.com>\r\nTo: me@example.com\r\nDate: Mon, 15 Jan 2024 09:05:00 +0100\r\n"
               "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n");
    while (header(file)) {
    }
    file.write("\r\nGesamtbetrag 119,00 EUR\r\n");
    return file.error() == QFileDevice::NoError;
}

// `count` copies of `byte` and then `tail`, Flate-packed into the file a piece at a time; the packed size.
qint64 writeDeflated(QFile &file, qint64 count, char byte, const QByteArray &tail)
{
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const QByteArray chunk(4 * kMB, byte);
    QByteArray out(256 * 1024, Qt::Uninitialized);
    qint64 packed = 0;
    const auto feed = [&](const QByteArray &bytes, qsizetype size, int flush) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
        stream.avail_in = uInt(size);
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            const qint64 produced = out.size() - qint64(stream.avail_out);
            file.write(out.constData(), produced);
            packed += produced;
        } while (stream.avail_out == 0);
    };
    for (qint64 left = count; left > 0; left -= chunk.size())
        feed(chunk, qsizetype(std::min<qint64>(left, chunk.size())), Z_NO_FLUSH);
    feed(tail, tail.size(), Z_FINISH);
    deflateEnd(&stream);
    return packed;
}

// One A4 page: a content stream of `blanks` blanks and a line of text, and, with a size, a white gray image of that
// many pixels drawn over the page.
bool writeHostilePdf(const QString &path, qint64 blanks, qint64 imageSide)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QList<qint64> offsets;
    const auto object = [&](const QByteArray &body) {
        offsets.append(file.pos());
        file.write(QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n");
    };
    file.write("%PDF-1.4\n");
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 5 0 R /Resources << /Font << /F1 4 0 R >> "
           "/XObject << /Im1 7 0 R >> >> >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    offsets.append(file.pos());
    file.write("5 0 obj\n<< /Length 6 0 R /Filter /FlateDecode >>\nstream\n");
    const QByteArray text = QByteArray(imageSide > 0 ? "\nq 595 0 0 842 0 0 cm /Im1 Do Q\n" : "\n") +
                            "BT /F1 14 Tf 60 780 Td (Gesamtbetrag 119,00 EUR) Tj ET\n";
    const qint64 contentLength = writeDeflated(file, blanks, ' ', text);
    file.write("\nendstream\nendobj\n");
    object(QByteArray::number(contentLength));
    offsets.append(file.pos());
    const qint64 side = std::max<qint64>(imageSide, 1);
    file.write("7 0 obj\n<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(side) + " /Height " +
               QByteArray::number(side) +
               " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 8 0 R /Filter /FlateDecode >>\nstream\n");
    const qint64 imageLength = writeDeflated(file, side * side, char(0xff), {});
    file.write("\nendstream\nendobj\n");
    object(QByteArray::number(imageLength));
    const qint64 xref = file.pos();
    file.write("xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n");
    for (const qint64 offset : offsets)
        file.write(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
    file.write("trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
               QByteArray::number(xref) + "\n%%EOF\n");
    return file.error() == QFileDevice::NoError;
}

// A mail of the header lines given, then `count` copies of `piece` after `first`, and `last`.
bool writeRepeatedMail(const QString &path, const QByteArray &header, const QByteArray &first, const QByteArray &piece,
                       qint64 count, const QByteArray &last)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("From: Shop <shop@example.com>\r\nTo: me@example.com\r\nDate: Mon, 15 Jan 2024 09:05:00 +0100\r\n"
               "MIME-Version: 1.0\r\n" +
               header + "\r\n" + first);
    const qint64 perBlock = std::max<qint64>(1, kMB / piece.size());
    const QByteArray block = piece.repeated(perBlock);
    for (qint64 left = count; left > 0; left -= perBlock)
        file.write(left >= perBlock ? block : piece.repeated(left));
    file.write(last);
    return file.error() == QFileDevice::NoError;
}

double megabytes(long kib)
{
    return kib / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("OMP_THREAD_LIMIT", "1");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString keep;
    if (args.size() == 2 && args[0] == QLatin1String("--keep")) {
        keep = args[1];
    } else if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: hostile_input_bench [--keep FOLDER]\n");
        return 2;
    }
    QTemporaryDir temporary;
    const QDir folder(keep.isEmpty() ? temporary.path() : keep);
    QDir().mkpath(folder.path());
    const QString tool = QDir(app.applicationDirPath()).filePath(QStringLiteral("../bin/ordalo-tool"));
    const auto in = [&folder](const QString &name) { return folder.filePath(name); };

    std::printf("making the inputs in %s\n", qPrintable(folder.path()));
    std::fflush(stdout);
    writeTextPdf(in(QStringLiteral("text.pdf")), 0);
    writeMail(in(QStringLiteral("huge-header.eml")), [done = false](QFile &file) mutable {
        if (done)
            return false;
        file.write("Subject: ");
        const QByteArray piece(kMB, 's');
        for (int i = 0; i < 60; ++i)
            file.write(piece);
        file.write("\r\n");
        return !(done = true);
    });
    writeMail(in(QStringLiteral("many-headers.eml")), [lines = 0](QFile &file) mutable {
        QByteArray block;
        for (int i = 0; i < 10000; ++i)
            block += "X-A: b\r\n";
        file.write(block);
        lines += 10000;
        return lines < 2000000;
    });
    writeHostilePdf(in(QStringLiteral("flate-1g.pdf")), 1024 * kMB, 0);
    writeHostilePdf(in(QStringLiteral("flate-4g.pdf")), 4096 * kMB, 0);
    writeHostilePdf(in(QStringLiteral("huge-image.pdf")), 0, 60000);
    {
        QFile nested(in(QStringLiteral("nested-forms.pdf")));
        if (nested.open(QIODevice::WriteOnly))
            nested.write(hostilepdf::makeNestedFormsPdf(10, 8, 10, QStringLiteral("Gesamtbetrag 119,00 EUR")));
    }
    const QByteArray quotedPrintable("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
                                     "quoted-printable\r\n");
    writeRepeatedMail(in(QStringLiteral("soft-8m.eml")), quotedPrintable, "Gesamtbetrag 119,00 EUR=\r\n", "=\r\n",
                      8 * kMB, "\r\n");
    writeRepeatedMail(in(QStringLiteral("soft-20m.eml")), quotedPrintable, "Gesamtbetrag 119,00 EUR=\r\n", "=\r\n",
                      20 * kMB, "\r\n");
    writeRepeatedMail(in(QStringLiteral("parts-6m.eml")), "Content-Type: multipart/mixed; boundary=\"b\"\r\n",
                      "--b\r\nContent-Type: text/plain\r\n\r\nGesamtbetrag 119,00 EUR\r\n", "--b\r\n\r\n", 6000000,
                      "--b--\r\n");
    {
        QFile file(in(QStringLiteral("short-lines.html")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write("<html><body>\n");
            for (int line = 0; line < 1000000; ++line)
                file.write(QByteArray("<p>Zeile ") + QByteArray::number(line).rightJustified(7, '0') +
                           " mit etwas mehr Text hier.</p>\n");
            file.write("</body></html>\n");
        }
    }
    {
        QFile file(in(QStringLiteral("nested-divs.html")));
        if (file.open(QIODevice::WriteOnly))
            file.write("<html><body>" + QByteArray("<div>").repeated(200000) + "x" +
                       QByteArray("</div>").repeated(200000) + "</body></html>");
    }
    {
        QFile file(in(QStringLiteral("plain-60m.eml")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write("From: Shop <shop@example.com>\r\nTo: me@example.com\r\nSubject: Lang\r\n"
                       "Date: Mon, 15 Jan 2024 09:05:00 +0100\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: text/plain; charset=utf-8\r\n\r\n");
            const QByteArray line = "Gesamtbetrag 119,00 EUR Zeile\r\n";
            const QByteArray block = line.repeated(int(kMB / line.size()));
            for (int i = 0; i < 60; ++i)
                file.write(block);
        }
    }

    int library = 0;
    const auto import = [&](const QString &file) {
        const QString package = in(QStringLiteral("L%1.ordalo").arg(++library));
        return runProcess({tool, QStringLiteral("import"), package, file}, true);
    };
    Measure reference = import(in(QStringLiteral("text.pdf")));
    for (int round = 0; round < 2; ++round) {
        const Measure again = import(in(QStringLiteral("text.pdf")));
        if (again.seconds < reference.seconds)
            reference = again;
    }
    std::printf("\nimport of a one-page text PDF (best of 3): %.3f s, peak %.0f MB\n\n", reference.seconds,
                megabytes(reference.peakKiB));
    std::printf("%-18s %9s %8s %9s %9s %9s %7s %7s\n", "input", "file MB", "read s", "import s", "budget s", "peak MB",
                "status", "within");
    bool allWithin = true;
    const QStringList withinTenTimes{QStringLiteral("nested-forms.pdf"), QStringLiteral("soft-8m.eml"),
                                     QStringLiteral("soft-20m.eml"), QStringLiteral("parts-6m.eml"),
                                     QStringLiteral("plain-60m.eml")};
    for (const char *name :
         {"huge-header.eml", "many-headers.eml", "flate-1g.pdf", "flate-4g.pdf", "huge-image.pdf", "nested-forms.pdf",
          "soft-8m.eml", "soft-20m.eml", "parts-6m.eml", "short-lines.html", "nested-divs.html", "plain-60m.eml"}) {
        const QString file = in(QString::fromLatin1(name));
        const Measure read = runProcess({QStringLiteral("cat"), file});
        const Measure imported = import(file);
        const double budget =
            (withinTenTimes.contains(QString::fromLatin1(name)) ? 10 : 2) * reference.seconds + read.seconds;
        // A refused mail ends the import with a failure (status 1): within is about time and memory.
        const bool within = imported.status >= 0 && imported.seconds <= budget && imported.peakKiB < 300 * 1024;
        allWithin = allWithin && within;
        std::printf("%-18s %9.1f %8.3f %9.3f %9.3f %9.0f %7d %7s\n", name, QFileInfo(file).size() / double(kMB),
                    read.seconds, imported.seconds, budget, megabytes(imported.peakKiB), imported.status,
                    within ? "yes" : "NO");
        std::fflush(stdout);
    }

    // 40 documents, 20 of them given an info file whose text is 60 MB.
    QStringList pdfs;
    for (int i = 1; i <= 40; ++i) {
        pdfs.append(in(QStringLiteral("invoice-%1.pdf").arg(i)));
        writeTextPdf(pdfs.last(), i);
    }
    const QString package = in(QStringLiteral("Inspected.ordalo"));
    if (runProcess(QStringList{tool, QStringLiteral("import"), package} + pdfs, true).status != 0) {
        std::fprintf(stderr, "the 40 documents were not imported\n");
        return 1;
    }
    QStringList uids = QDir(package + QStringLiteral("/Infos")).entryList({QStringLiteral("*.plist")}, QDir::Files);
    for (QString &uid : uids)
        uid.chop(6);
    const QByteArray oversized = QVKeyedArchiver::archivedData(
        QVariantMap{{QStringLiteral("info"), QVariantMap{{QStringLiteral("text"), QString(60 * kMB, u'x')}}}});
    for (qsizetype i = 0; i < 20 && i < uids.size(); ++i) {
        QFile info(package + QStringLiteral("/Infos/") + uids[i] + QStringLiteral(".plist"));
        if (info.open(QIODevice::WriteOnly | QIODevice::Truncate))
            info.write(oversized);
    }
    const Measure inspected = runProcess({tool, QStringLiteral("inspector"), QStringLiteral("--library"), package,
                                          QStringLiteral("--uid"), uids.join(QLatin1Char(','))},
                                         true);
    const bool inspectorWithin = inspected.status == 0 && inspected.peakKiB < 500 * 1024;
    std::printf("\ninspector over %d documents, 20 with an info file of %.0f MB: %.3f s, peak %.0f MB (goal below "
                "500 MB): %s\n",
                int(uids.size()), oversized.size() / double(kMB), inspected.seconds, megabytes(inspected.peakKiB),
                inspectorWithin ? "yes" : "NO");
    return allWithin && inspectorWithin ? 0 : 1;
}
