// PDF preview benchmark. (1) First paint: a page view 1400 px wide is given an invoice and timed until its
// first page shows its final picture, beside `pdftoppm -r DPI -f 1 -l 1` writing the same page at the same
// width (a whole process, as the preview's first paint is the user's whole wait). (2) Per-page render: every
// page rendered at 1400 px wide as the view's lane renders it, beside one `pdftoppm -r DPI` over all pages.
// (3) Scrolling: a 200-page PDF scrolled from top to bottom, a step every 16 ms, with the main thread's longest
// turn recorded (goal: under 50 ms), beside pdftoppm rendering those 200 pages (what the scroll would cost if
// the view drew every page). (4) The overlay pass: 100, 1,000 and 5,000 overlay items set and painted with the
// pointer over the view (inactive items shown too), against the 16 ms of one frame.
// Usage: pdfview_bench [invoice.pdf]   (--help prints this)

#include "tests/support/PdfFixtures.h"

#include "window/pdfview/QVPDFView.h"

#include "bench/support/BenchClock.h"
#include "bench/support/BenchProcess.h"
#include "bench/support/StallMeter.h"

#include "platform/pdf/PdfDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using benchsupport::msSince;

constexpr int kWidth = 1400;

bool waitUntil(const std::function<bool()> &done, int ms = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// An invoice-like page: a heading, an address block, twenty item lines and the totals.
pdffixture::Page invoicePage(int number)
{
    pdffixture::Page page;
    page.words = {{QStringLiteral("Invoice 2026-%1").arg(number), 72, 770, 22},
                  {QStringLiteral("Example Supplies Ltd, 12 Harbour Street, Portsmouth"), 72, 740, 10},
                  {QStringLiteral("Date 13.12.2026   Customer 4711   Page %1").arg(number), 72, 720, 10}};
    for (int line = 0; line < 20; ++line)
        page.words.append({QStringLiteral("%1  Item number %2 with a long description   2 x 19.99   39.98")
                               .arg(line + 1)
                               .arg(1000 + line),
                           72, 680.0 - line * 18, 10});
    page.words.append({QStringLiteral("Net 671.60   VAT 19% 127.60   Total 799.20 EUR"), 72, 280, 12});
    return page;
}

QByteArray invoicePdf(int pages)
{
    QList<pdffixture::Page> list;
    for (int i = 1; i <= pages; ++i)
        list.append(invoicePage(i));
    return pdffixture::makePdf(list);
}

QString writeTemp(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// The resolution at which pdftoppm makes the page `kWidth` pixels wide.
QString dpiFor(const PdfDocument &document)
{
    const double points = document.shownPageSize(0).width();
    return QString::number(kWidth * 72.0 / points, 'f', 3);
}

void row(const char *step, double ours, double reference, const char *unit = "ms")
{
    std::printf("%-44s %10.2f %s %10.2f %s %8.2fx\n", step, ours, unit, reference, unit,
                reference > 0 ? ours / reference : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--help") {
        std::printf("Usage: pdfview_bench [invoice.pdf]\n"
                    "Times the PDF preview's page view 1400 px wide against pdftoppm making the same pictures:\n"
                    "  first paint   the view shown with the invoice until its first page has its final picture;\n"
                    "                reference: pdftoppm -r DPI -f 1 -l 1 (page 1 at 1400 px, a whole process)\n"
                    "  per page      every page rendered at 1400 px as the view's render lane does it;\n"
                    "                reference: pdftoppm -r DPI over all pages, per page\n"
                    "  scroll        a generated 200-page PDF scrolled top to bottom, a step each 16 ms: the main\n"
                    "                thread's longest turn (goal < 50 ms); reference: pdftoppm rendering all 200\n"
                    "                pages at the view's width, which a view drawing every page would wait for\n"
                    "  overlays      100, 1000 and 5000 overlay items set and the view painted once with the\n"
                    "                pointer over it (inactive items shown too); reference: the 16 ms of one frame\n"
                    "Without a file a generated one-page invoice is used. The figures are wall times of this run.\n");
        return 0;
    }
    QTemporaryDir dir;
    QString invoice = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (invoice.isEmpty())
        invoice = writeTemp(dir, QStringLiteral("invoice.pdf"), invoicePdf(1));
    const auto document = PdfDocument::openFile(invoice);
    if (!document) {
        std::fprintf(stderr, "pdfview_bench: %s is no PDF\n", qPrintable(invoice));
        return 1;
    }
    const QString ppmPrefix = dir.filePath(QStringLiteral("page"));
    std::printf("%-44s %13s %13s %9s\n", "step", "ours", "pdftoppm", "ratio");

    // (1) First paint, three times.
    for (int run = 0; run < 3; ++run) {
        QVPDFView view;
        view.setRemembersSettings(false);
        view.setAutoScales(false);
        view.setScaleFactor(double(kWidth) / document->shownPageSize(0).width());
        view.resize(kWidth + 40, 900);
        view.show();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        view.setDocumentFile(invoice);
        waitUntil([&] { return view.isIdle(); });
        view.viewport()->repaint();
        const double ours = msSince(t);
        const auto reference = benchsupport::runProcess(
            {QStringLiteral("pdftoppm"), QStringLiteral("-r"), dpiFor(*document), QStringLiteral("-f"),
             QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), invoice, ppmPrefix});
        row("first paint, page 1 at 1400 px", ours, reference.seconds * 1000);
    }

    // (2) Per page, every page of the file.
    {
        const int pages = document->pageCount();
        QElapsedTimer t;
        t.start();
        for (int page = 0; page < pages; ++page) {
            const QSizeF points = document->shownPageSize(page);
            document->renderPage(page, QSize(kWidth, int(points.height() * kWidth / points.width())));
        }
        const double ours = msSince(t) / pages;
        const auto reference = benchsupport::runProcess(
            {QStringLiteral("pdftoppm"), QStringLiteral("-r"), dpiFor(*document), invoice, ppmPrefix});
        row("render per page at 1400 px", ours, reference.seconds * 1000 / pages);
    }

    // (3) Scrolling 200 pages.
    {
        const QString longPdf = writeTemp(dir, QStringLiteral("long.pdf"), invoicePdf(200));
        QVPDFView view;
        view.setRemembersSettings(false);
        view.setDisplayMode(QVPDFView::SinglePageContinuous);
        view.setAutoScales(true);
        view.resize(900, 1000);
        view.show();
        view.setDocumentFile(longPdf);
        waitUntil([&] { return view.isIdle(); });
        int rendered = 0;
        QObject::connect(&view, &QVPDFView::pageRendered, &view, [&] { ++rendered; });
        QScrollBar *bar = view.verticalScrollBar();
        QTimer scroll;
        scroll.setInterval(16);
        const int step = std::max(1, bar->pageStep() / 3);
        QObject::connect(&scroll, &QTimer::timeout, [&] {
            bar->setValue(bar->value() + step);
            if (bar->value() >= bar->maximum())
                scroll.stop();
        });
        QElapsedTimer t;
        t.start();
        benchsupport::StallMeter probe;
        scroll.start();
        waitUntil([&] { return !scroll.isActive(); });
        waitUntil([&] { return view.isIdle(); });
        const double longest = probe.stop();
        const double scrolled = msSince(t);
        const auto reference = benchsupport::runProcess(
            {QStringLiteral("pdftoppm"), QStringLiteral("-r"),
             QString::number(view.scaleFactor() * 72.0 * view.devicePixelRatioF(), 'f', 3), longPdf, ppmPrefix});
        row("scroll 200 pages, longest main-thread turn", longest, 50.0);
        std::printf("%-44s %10.2f ms %10.2f ms %8.2fx   (%d pages rendered on the way)\n",
                    "scroll 200 pages, whole scroll", scrolled, reference.seconds * 1000,
                    scrolled / (reference.seconds * 1000), rendered);
    }

    // (4) Overlay pass.
    {
        QVPDFView view;
        view.setRemembersSettings(false);
        view.setAutoScales(true);
        view.resize(900, 1200);
        view.show();
        view.setDocumentFile(invoice);
        waitUntil([&] { return view.isIdle(); });
        // The pointer over the view: the inactive marks show too, the most there is to paint.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(view.viewport(), &enter);
        const QSizeF page = document->shownPageSize(0);
        for (const int count : {100, 1000, 5000}) {
            QList<PdfOverlayItem> items;
            items.reserve(count);
            for (int i = 0; i < count; ++i) {
                PdfOverlayItem item;
                item.page = 0;
                item.box =
                    QRectF(20 + (i * 37) % int(page.width() - 80), 20 + (i * 13) % int(page.height() - 40), 48, 10);
                item.color = i % 3 ? QColor(0x2a, 0x7f, 0xff) : QColor(0xff, 0x9f, 0x0a);
                item.active = i % 4 == 0;
                items.append(item);
            }
            double best = 1e9;
            for (int run = 0; run < 5; ++run) {
                QElapsedTimer t;
                t.start();
                view.setOverlays(items);
                view.viewport()->repaint();
                best = std::min(best, msSince(t));
            }
            const QByteArray label = QStringLiteral("overlay pass, %1 items (best of 5)").arg(count).toUtf8();
            row(label.constData(), best, 16.0);
        }
    }
    return 0;
}
