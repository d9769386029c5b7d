// ordalo-tool text: the text of a PDF per page; with --boxes one JSON object with every word's box, font
// size, the page boxes, A4 and landscape flags, links, Creator, Producer and the OCR flag.

#include "ToolCommand.h"

#include "platform/pdf/PdfTextReport.h"
#include "recognition/QVPDFDocument.h"
#include "recognition/QVPDFPage.h"

#include <QJsonArray>
#include <QJsonDocument>

// Accepts one path and an optional --boxes in any order. A second path or any other option is a
// usage error.
ORDALO_TOOL_COMMAND("text", "text FILE.pdf [--boxes]", ToolApp::Core, [](const QStringList &args) {
    const QString usage = QStringLiteral("text FILE.pdf [--boxes]");
    QString path;
    bool boxes = false;
    for (const QString &arg : args) {
        if (arg == QLatin1String("--boxes"))
            boxes = true;
        else if (path.isEmpty() && !arg.startsWith(QLatin1String("--")))
            path = arg;
        else
            return tool::usageError(usage);
    }
    if (path.isEmpty())
        return tool::usageError(usage);
    QVError error;
    const auto document = QVPDFDocument::initWithURL(path, &error);
    if (!document) {
        tool::err(error.localizedDescription());
        return 1;
    }
    // In plain mode, pages are joined by form feeds, so three pages give two form feeds even when
    // a page has no text.
    if (!boxes) {
        QStringList pages;
        for (int i = 0; i < document->pageCount(); ++i)
            pages.append(document->pdf().pageText(i).text);
        tool::out(pages.join(QLatin1Char('\f')));
        return 0;
    }
    QJsonObject report = pdfTextReport(document->pdf());
    report.insert(QStringLiteral("ocr"), document->isOCRDocument());
    // The pages array is a copy of the report's value. Each page object gets a4 and landscape from
    // its media box, where landscape means width strictly greater than height, so a square page is
    // not landscape. It is written back into the copy, which then replaces the report's array.
    QJsonArray pages = report.value(QStringLiteral("pages")).toArray();
    for (qsizetype i = 0; i < pages.size(); ++i) {
        QJsonObject page = pages.at(i).toObject();
        const QSizeF size = document->mediaBoxForPage(int(i)).size();
        page.insert(QStringLiteral("a4"), QVPDFPage::isA4Size(size));
        page.insert(QStringLiteral("landscape"), size.width() > size.height());
        pages[i] = page;
    }
    report.insert(QStringLiteral("pages"), pages);
    tool::out(QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Indented)));
    return 0;
});
