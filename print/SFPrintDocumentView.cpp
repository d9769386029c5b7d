/*
 * Stacks the pages of all of a document's sections into one tall view and paints the part of that
 * view that is visible. The render call records the sections and their values in a job and starts
 * a thread. That thread makes one page at a time by calling back to the main thread and waiting,
 * so pages are built and placed only there. Each page is added below the previous one, centred on
 * the widest page, and the view's frame grows as pages arrive. A finishing step on the main thread
 * marks the view and the document complete and notifies the delegate and the sections.
 */
#include "print/SFPrintDocumentView.h"

#include "print/PrintMainThread_p.h"
#include "print/SFPrintDocument.h"
#include "print/SFPrintDocumentDelegate.h"
#include "print/SFPrintDocumentSection.h"
#include "print/SFPrintDocument_p.h"
#include "print/SFPrintPageView.h"

#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <cmath>
#include <vector>

class SFPrintDocumentViewPrivate {
public:
    SFPrintDocument *document = nullptr;
    // Owns the pages in order of addition; pageList holds the same pointers in the form pages()
    // returns.
    std::vector<std::unique_ptr<SFPrintPageView>> pages;
    QList<SFPrintPageView *> pageList;
    // completed reports whether the rendering has finished; rendered keeps render from ever
    // starting a second time.
    bool completed = false;
    bool rendered = false;
    double pageWidth = 0;
    QRectF frame;
};

// One rendering: holds the document and the view until it ends.
struct PrintRenderJob {
    std::shared_ptr<SFPrintDocument> document;
    std::shared_ptr<SFPrintDocumentView> view;
    QList<std::shared_ptr<SFPrintDocumentSection>> sections;
    QList<QList<QVariantMap>> values;
    int pageCounter = 0;
};

// Runs on the rendering thread. Each page and each section's end is handled in a main-thread call
// that this thread waits for. If that call returns false, or the check finds the rendering stale,
// the function returns and never reaches the completion step.
void SFPrintDocumentView::runRendering(const std::shared_ptr<PrintRenderJob> &job)
{
    SFPrintDocument *document = job->document.get();
    SFPrintDocumentView *view = job->view.get();
    // Main thread. A rendering whose view was replaced or whose document was cancelled stops, so it never
    // touches a newer view's pages nor releases the operations that wait for the newer one.
    const auto isCurrent = [document, job] { return !document->isCancelled() && document->d->view == job->view; };
    for (qsizetype s = 0; s < job->sections.size(); ++s) {
        SFPrintDocumentSection *section = job->sections.at(s).get();
        const QList<QVariantMap> &values = job->values.at(s);
        // Index of the next value of this section that no page has taken yet; each page starts
        // there.
        qsizetype next = 0;
        while (next < values.size()) {
            bool stop = false;
            const bool ran = pagewell::runOnMainThreadAndWait([&] {
                if (!isCurrent()) {
                    stop = true;
                    return;
                }
                SFPrintPageView *page = view->addPage(section);
                section->appendPage(page);
                const qsizetype left = page->addValues(values, next);
                // Every page takes or drops a row; this only guards against a hook that breaks the rule.
                next = left > next ? left : next + 1;
                section->didAddPageView(document, page);
                // Resizes the view after each of the first five pages and then after every 25th,
                // so early pages appear quickly and long documents emit fewer frame signals.
                if (job->pageCounter < 5 || job->pageCounter % 25 == 0)
                    view->refreshFrame();
                ++job->pageCounter;
            });
            if (!ran || stop)
                return;
        }
        bool stop = false;
        // After the section's last page, the document delegate hears that the section is done, but
        // only while this rendering is still current.
        const bool ran = pagewell::runOnMainThreadAndWait([&] {
            if (!isCurrent()) {
                stop = true;
                return;
            }
            if (SFPrintDocumentDelegate *delegate = document->delegate())
                delegate->didAddSection(document, section);
        });
        if (!ran || stop)
            return;
    }
    // Completion runs once, after every section: it marks the view and the document complete, lets
    // the delegate and then each section see the full page list, and signals the end.
    pagewell::runOnMainThreadAndWait([&] {
        if (!isCurrent())
            return;
        view->d->completed = true;
        view->refreshFrame();
        document->d->setCompleted(true);
        const QList<SFPrintPageView *> pages = view->pages();
        if (SFPrintDocumentDelegate *delegate = document->delegate())
            delegate->didFinishRenderingPages(document, pages);
        for (const std::shared_ptr<SFPrintDocumentSection> &section : std::as_const(job->sections))
            section->didFinishRenderingPages(document, pages);
        emit view->renderingFinished();
    });
}

// Before any page exists the frame is just the document margins, e.g. margins of 20 on every side
// give a 40 by 40 frame.
SFPrintDocumentView::SFPrintDocumentView(SFPrintDocument *document) : d(std::make_unique<SFPrintDocumentViewPrivate>())
{
    d->document = document;
    const SFPrintMargins m = document->documentMargins();
    d->frame = QRectF(0, 0, m.left() + m.right(), m.top() + m.bottom());
}

SFPrintDocumentView::~SFPrintDocumentView() = default;

SFPrintDocument *SFPrintDocumentView::document() const
{
    return d->document;
}
QList<SFPrintPageView *> SFPrintDocumentView::pages() const
{
    return d->pageList;
}
bool SFPrintDocumentView::isCompleted() const
{
    return d->completed;
}
double SFPrintDocumentView::pageWidth() const
{
    return d->pageWidth;
}
QRectF SFPrintDocumentView::frame() const
{
    return d->frame;
}

// Does nothing off the main thread or on a second call. It marks everything incomplete, then takes
// the sections and their values into a job that keeps the document and this view alive while the
// thread runs.
void SFPrintDocumentView::render()
{
    if (d->rendered || !pagewell::isMainThread())
        return;
    d->rendered = true;
    SFPrintDocument *document = d->document;
    d->completed = false;
    document->d->setCompleted(false);
    emit document->hasPagesChanged();

    auto job = std::make_shared<PrintRenderJob>();
    job->document = document->shared_from_this();
    job->view = document->d->view;
    job->sections = document->sections();
    // Each section drops its earlier pages, and pageWidth becomes the widest page size over all
    // sections, so addPage can centre every page on it.
    for (const std::shared_ptr<SFPrintDocumentSection> &section : std::as_const(job->sections)) {
        section->clearPages();
        job->values.append(section->values());
        d->pageWidth = qMax(d->pageWidth, section->pageSize().width());
    }
    // The thread deletes itself once runRendering returns.
    QThread *thread = QThread::create([job] { runRendering(job); });
    thread->setObjectName(QStringLiteral("renderQueue"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// Places the page below the last one with one top margin between them and centres it horizontally.
// Example: left margin 20, pageWidth 612, page width 595 gives left = floor(20 + 8.5) = 28. The
// view owns the page it returns.
SFPrintPageView *SFPrintDocumentView::addPage(SFPrintDocumentSection *section)
{
    const SFPrintMargins m = d->document->documentMargins();
    const QSizeF size = section->pageSize();
    const double top = d->pages.empty() ? m.top() : d->pages.back()->frame().bottom() + m.top();
    const double left = std::floor(m.left() + (d->pageWidth - size.width()) * 0.5);
    auto page = std::make_unique<SFPrintPageView>(d->document, section, QRectF(QPointF(left, top), size));
    page->setIndex(qsizetype(d->pages.size()));
    SFPrintPageView *added = page.get();
    d->pages.push_back(std::move(page));
    d->pageList.append(added);
    emit d->document->hasPagesChanged();
    emit pageAdded(added);
    return added;
}

// The frame keeps its origin and spans the widest page plus the side margins; its height reaches
// the last page's bottom plus the bottom margin, or is just the bottom margin when there are no
// pages.
void SFPrintDocumentView::refreshFrame()
{
    const SFPrintMargins m = d->document->documentMargins();
    const double bottom = d->pages.empty() ? m.bottom() : d->pages.back()->frame().bottom() + m.bottom();
    d->frame = QRectF(d->frame.topLeft(), QSizeF(d->pageWidth + m.left() + m.right(), bottom));
    emit frameRefreshed(d->frame);
}

void SFPrintDocumentView::paint(QPainter *painter, const QRectF &visible) const
{
    painter->fillRect(visible, d->document->backgroundColor());
    // Only the visible pages: they lie in order, so the walk stops at the first one below the area.
    QList<const SFPrintPageView *> shown;
    // Pages are added top to bottom, so once a visible page has been found, the first page that
    // misses the area ends the walk.
    for (const std::unique_ptr<SFPrintPageView> &page : d->pages) {
        if (page->frame().intersects(visible))
            shown.append(page.get());
        else if (!shown.isEmpty())
            break;
    }
    if (shown.isEmpty())
        return;
    const PrintShadow shadow = d->document->documentShadow();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // A soft shadow from a few widening translucent sheets.
    const int steps = qMax(1, int(std::ceil(shadow.blurRadius)));
    for (int step = steps; step >= 1; --step) {
        QColor color = shadow.color;
        color.setAlphaF(shadow.color.alphaF() / (steps + 1));
        painter->setBrush(color);
        for (const SFPrintPageView *page : shown)
            painter->drawRoundedRect(page->frame().translated(shadow.offset).adjusted(-step, -step, step, step), step,
                                     step);
    }
    painter->restore();
    for (const SFPrintPageView *page : shown) {
        painter->save();
        // Each page paints in its own coordinates, with its top-left corner as the origin.
        painter->translate(page->frame().topLeft());
        page->paint(painter);
        painter->restore();
    }
}

// Example: a visible width of 800 and a document width of 600 give floor(-100) = -100; a visible
// width of 801 gives floor(-100.5) = -101.
double centeredCoordinateUnitWithProposedContentViewBoundsDimensionAndDocumentViewFrameDimension(double proposed,
                                                                                                 double document)
{
    return std::floor((proposed - document) * -0.5);
}
