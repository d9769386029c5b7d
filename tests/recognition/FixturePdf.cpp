/*
 * Renders a fixture source file into a PDF, choosing the renderer by file extension. ".ms" files
 * go through the external groff command, ".html" files through QTextDocument onto an A4 page, and
 * any other file is read as a line layout. Every renderer reports failure by returning false with
 * a message in `*error`. The layout format has "@page w h" for a page in points, "@creator name",
 * "@font family size [bold]", and "x y text" to draw text at a point. Blank lines and lines
 * starting with "#" are skipped.
 */
#include "FixturePdf.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <memory>

namespace fixturepdf {

namespace {

bool renderLayout(const QString &source, const QString &pdfPath, QString *error)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QPdfWriter writer(pdfPath);
    // At 72 dots per inch, one painter unit is one point, so layout coordinates and page sizes
    // share the same unit.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    std::unique_ptr<QPainter> painter;
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(10);
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The size is set before the painter is created or `newPage()` is called, so the next page
        // takes it.
        if (parts.first() == QLatin1String("@page")) {
            writer.setPageSize(QPageSize(QSizeF(parts.value(1).toDouble(), parts.value(2).toDouble()), QPageSize::Point,
                                         QString(), QPageSize::ExactMatch));
            // The first page opens when the painter begins on the writer, so only later "@page"
            // lines call `newPage()`.
            if (!painter)
                painter = std::make_unique<QPainter>(&writer);
            else
                writer.newPage();
            // The font is set again on each page, after a "@font" line seen before the first
            // "@page".
            painter->setFont(font);
        } else if (parts.first() == QLatin1String("@creator")) {
            // `mid(9)` drops "@creator" and its blank, and keeps any blanks inside the name.
            writer.setCreator(line.mid(9));
        } else if (parts.first() == QLatin1String("@font")) {
            font = QFont(parts.value(1));
            font.setPixelSize(parts.value(2).toInt());
            font.setBold(parts.value(3) == QLatin1String("bold"));
            if (painter)
                painter->setFont(font);
        } else if (painter && parts.size() >= 3) {
            // The search starts after both coordinates, so the blanks inside the text survive. In
            // "10 20 Total  12,50" it starts at index 5, finds "Total" at 6, and draws "Total
            // 12,50".
            const qsizetype textStart = line.indexOf(parts.at(2), parts.at(0).size() + parts.at(1).size() + 1);
            painter->drawText(QPointF(parts.at(0).toDouble(), parts.at(1).toDouble()), line.mid(textStart));
        }
    }
    // Without a "@page" line, no painter was ever made and nothing was drawn.
    if (!painter) {
        *error = QStringLiteral("no @page in %1").arg(source);
        return false;
    }
    return painter->end();
}

// Runs groff with tables, the ms macros and letter paper, and takes its stdout as the PDF. A
// nonzero exit code or empty output counts as failure.
bool renderGroff(const QString &source, const QString &pdfPath, QString *error)
{
    int exitCode = -1;
    const QByteArray pdf =
        testsupport::runCommand(QStringLiteral("groff"),
                                {QStringLiteral("-t"), QStringLiteral("-ms"), QStringLiteral("-Tpdf"),
                                 QStringLiteral("-dpaper=letter"), QStringLiteral("-P-pletter"), source},
                                &exitCode);
    if (exitCode != 0 || pdf.isEmpty()) {
        *error = QStringLiteral("groff failed on %1").arg(source);
        return false;
    }
    QFile out(pdfPath);
    // Both an open error and a short write count as failure.
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

// Lays out the HTML on A4 with 40-point margins and lets `print()` paginate it. The result of
// printing is not checked; only the open can fail.
bool renderHtml(const QString &source, const QString &pdfPath, QString *error)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    QPdfWriter writer(pdfPath);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(40, 40, 40, 40), QPageLayout::Point);
    writer.setCreator(QStringLiteral("HTML invoice"));
    QTextDocument document;
    document.setHtml(QString::fromUtf8(file.readAll()));
    document.print(&writer);
    return true;
}

} // namespace

bool render(const QString &source, const QString &pdfPath, QString *error)
{
    if (source.endsWith(QLatin1String(".ms")))
        return renderGroff(source, pdfPath, error);
    if (source.endsWith(QLatin1String(".html")))
        return renderHtml(source, pdfPath, error);
    return renderLayout(source, pdfPath, error);
}

} // namespace fixturepdf
