// pdf-view [--mode N] [--width W] [--height H] [--page P] [--zoom S] [--search TEXT] [--drag P:X,Y,X,Y] IN.pdf
// OUT.png: the preview's page view drawn offscreen once every visible page is rendered, after an optional search
// and a mouse drag on page P from one point to another (points of the shown page, from its top left corner);
// prints {"visiblePages", "selection", "highlightRects", "pages", "scale"} with rectangles in view pixels.
#include "ToolCommand.h"

#include "window/pdfview/QVPDFView.h"

#include "gui/widgets/WidgetPalette.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>

namespace {
const QString kPdfViewUsage = QStringLiteral("pdf-view [--mode 0-3] [--width W] [--height H] [--page P] [--zoom SCALE] "
                                             "[--search TEXT] [--drag P:X,Y,X,Y] [--dark] IN.pdf OUT.png");

// Checks done after every pass of the event loop, each pass processing events for up to 20 ms.
// Returns false once ms milliseconds (30 s by default) have passed without done being true.
bool pdfViewWaitFor(const std::function<bool()> &done, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Each coordinate is rounded to one decimal. For example, 12.345 becomes 123.45, rounds to 123,
// then gives 12.3.
QJsonArray rectJson(const QRectF &rect)
{
    return {std::round(rect.x() * 10) / 10, std::round(rect.y() * 10) / 10, std::round(rect.width() * 10) / 10,
            std::round(rect.height() * 10) / 10};
}

// The event's own button is always the left one. The buttons argument is the set of buttons held,
// so a release passes Qt::NoButton.
void sendMouse(QWidget *target, QEvent::Type type, const QPointF &point, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, point, target->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

int runPdfView(const QStringList &args)
{
    // A mode of -1 and a zoom of 0 mean "keep the view's own setting"; see the checks after
    // loading.
    int mode = -1, width = 900, height = 1200, page = 0;
    double zoom = 0;
    QString search, drag;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        // ok stays true for options that parse no number. The range check below therefore runs
        // after every argument. --dark is applied at once rather than being stored.
        bool ok = true;
        if (arg == QLatin1String("--mode") && hasValue)
            mode = args.at(++i).toInt(&ok);
        else if (arg == QLatin1String("--width") && hasValue)
            width = args.at(++i).toInt(&ok);
        else if (arg == QLatin1String("--height") && hasValue)
            height = args.at(++i).toInt(&ok);
        else if (arg == QLatin1String("--page") && hasValue)
            page = args.at(++i).toInt(&ok);
        else if (arg == QLatin1String("--zoom") && hasValue)
            zoom = args.at(++i).toDouble(&ok);
        else if (arg == QLatin1String("--search") && hasValue)
            search = args.at(++i);
        else if (arg == QLatin1String("--drag") && hasValue)
            drag = args.at(++i);
        else if (arg == QLatin1String("--dark"))
            QApplication::setPalette(qv::darkDesktopPalette());
        else if (arg.startsWith(QLatin1String("--")))
            return tool::usageError(kPdfViewUsage);
        else
            files.append(arg);
        // Width and height must lie in 50..8000. A mode above 3 is refused. A negative mode passes
        // this check but is never applied.
        if (!ok || width < 50 || height < 50 || width > 8000 || height > 8000 || mode > 3)
            return tool::usageError(kPdfViewUsage);
    }
    if (files.size() != 2)
        return tool::usageError(kPdfViewUsage);
    QFile in(files.at(0));
    if (!in.open(QIODevice::ReadOnly)) {
        tool::err(QStringLiteral("cannot read %1: %2").arg(files.at(0), in.errorString()));
        return 1;
    }
    QVPDFView view;
    view.setRemembersSettings(false);
    if (mode >= 0)
        view.setDisplayMode(mode);
    if (zoom > 0)
        view.setScaleFactor(zoom);
    view.resize(width, height);
    view.show();
    view.setDocumentData(in.readAll());
    // A timeout while loading returns 1 with no message. A finished load in any state other than
    // Ready prints the view's message.
    if (!pdfViewWaitFor([&] { return view.state() != QVPDFView::State::Loading; }))
        return 1;
    if (view.state() != QVPDFView::State::Ready) {
        tool::err(view.message());
        return 1;
    }
    view.goToPage(page);
    if (!search.isEmpty()) {
        bool searched = false;
        // The handler is connected before the search starts, so a finish signalled during
        // setSearchString is still seen.
        QObject::connect(&view, &QVPDFView::searchFinished, &view, [&searched] { searched = true; });
        view.setSearchString(search);
        if (!pdfViewWaitFor([&] { return searched; }))
            return 1;
    }
    // Waits until the view is idle, so the visible pages are rendered before the drag and the
    // grab.
    if (!pdfViewWaitFor([&] { return view.isIdle(); }))
        return 1;
    if (!drag.isEmpty()) {
        // The drag text is "P:X,Y,X,Y", for example "1:10,20,200,40": page 1, from (10,20) to
        // (200,40) in page points.
        const QStringList parts = drag.split(QLatin1Char(':'));
        const QStringList numbers = parts.value(1).split(QLatin1Char(','));
        bool ok = parts.size() == 2 && numbers.size() == 4;
        const int dragPage = parts.value(0).toInt(&ok);
        double v[4] = {};
        // The loop stops at the first number that does not parse, and that ends in a usage error.
        for (int i = 0; ok && i < 4; ++i)
            v[i] = numbers.at(i).toDouble(&ok);
        if (!ok || dragPage < 0 || dragPage >= view.pageCount())
            return tool::usageError(kPdfViewUsage);
        view.goToPage(dragPage);
        // This wait's result is not checked; the drag goes ahead even after a timeout.
        pdfViewWaitFor([&] { return view.isIdle(); });
        const QRectF shown = view.pageRect(dragPage);
        const double scale = view.scaleFactor();
        // Page points become view pixels by scaling and then offsetting by the page's shown
        // rectangle. With scale 1.5 and a top left of (20,40), the point (10,20) becomes (35,70).
        const QPointF from = shown.topLeft() + QPointF(v[0], v[1]) * scale;
        const QPointF to = shown.topLeft() + QPointF(v[2], v[3]) * scale;
        QWidget *target = view.viewport();
        sendMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Eight moves, each one eighth further along. The eighth move lands exactly on to.
        for (int step = 1; step <= 8; ++step)
            sendMouse(target, QEvent::MouseMove, from + (to - from) * step / 8.0, Qt::LeftButton);
        sendMouse(target, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    QJsonArray visible, highlights, selection, pages;
    // Every visible page adds its rectangle. Its search hits, held in page coordinates, are
    // converted to view pixels.
    for (const int shownPage : view.visiblePages()) {
        visible.append(shownPage);
        pages.append(QJsonObject{{QStringLiteral("page"), shownPage},
                                 {QStringLiteral("rect"), rectJson(view.pageRect(shownPage))}});
        for (const QRectF &box : view.searchFound().value(shownPage))
            highlights.append(QJsonObject{{QStringLiteral("page"), shownPage},
                                          {QStringLiteral("rect"), rectJson(view.convertFromPage(shownPage, box))}});
    }
    for (const QRectF &rect : view.selectionRects())
        selection.append(rectJson(rect));
    const QJsonObject result{
        {QStringLiteral("visiblePages"), visible},
        {QStringLiteral("selection"),
         QJsonObject{{QStringLiteral("text"), view.normalizedSelectionString()}, {QStringLiteral("rects"), selection}}},
        {QStringLiteral("highlightRects"), highlights},
        {QStringLiteral("pages"), pages},
        {QStringLiteral("scale"), view.scaleFactor()}};
    // Only the viewport is grabbed. If saving fails, nothing is printed to standard output.
    if (!view.viewport()->grab().save(files.at(1))) {
        tool::err(QStringLiteral("cannot write %1").arg(files.at(1)));
        return 1;
    }
    tool::out(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
    return 0;
}
} // namespace

ORDALO_TOOL_COMMAND("pdf-view",
                    "pdf-view [--mode 0-3] [--width W] [--height H] [--page P] [--zoom SCALE] [--search TEXT] "
                    "[--drag P:X,Y,X,Y] [--dark] IN.pdf OUT.png",
                    ToolApp::Widgets, runPdfView);
