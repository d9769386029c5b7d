/*
 * A scrolling page view of one PDF that lays the pages out in rows and paints the pages' pictures,
 * search hits, the text selection and coloured marks over found values. Pictures and page texts
 * come from the render lane m_lane in the background: a set… call resets the view and opens the
 * lane, handleOpened takes the page list, and relayout places every page and tells the lane
 * through updateWanted which pictures to make. handleRendered and textReady fill the caches that
 * paintEvent and the selection read. setOverlays gives marks that are hit-tested under the pointer
 * and reported by signal as entered, exited or clicked. A text selection runs from m_anchor to
 * m_head across pages, in the reading order of each page's text.
 */
#include "window/pdfview/QVPDFView.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/String.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Margin round the document and gap between pages and rows, both in view points; any zoom,
// automatic or asked for, is clamped between a tenth and eight times.
constexpr double kMargin = 8;
constexpr double kGap = 8;
constexpr double kMinScale = 0.1;
constexpr double kMaxScale = 8.0;
// Pictures kept beyond the visible ones, nearest first: enough to scroll back without a blank page.
constexpr int kCachedPages = 24;
// The most pixels a page's picture has, and the longest side: a page of 200 inches (the most a PDF allows) at the
// largest zoom asked the renderer for thirteen billion pixels, and the view waited for them for good. An A4 page
// at the largest zoom stays within both; a larger page's picture is drawn enlarged.
constexpr double kMaxRenderPixels = 36.0 * 1024 * 1024;
constexpr double kMaxRenderSide = 32767;

// User defaults for the automatic scale and the display mode, written only while
// m_remembersSettings is set and read back by configure.
const QString kAutoScalesKey = QStringLiteral("QVPDFAutoScales");
const QString kDisplayModeKey = QStringLiteral("QVPDFDisplayMode");

QVUserDefaults &defaults()
{
    return QVUserDefaults::standardUserDefaults();
}

} // namespace

QVPDFView::QVPDFView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("pdfView"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // Tracking lets mouseMoveEvent follow the pointer with no button held, which the hover over
    // marks depends on.
    viewport()->setMouseTracking(true);
    // paintEvent fills each dirty rectangle itself, so Qt need not clear the viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Ticks every 30 ms while a selection drag is held past the top or bottom edge; dragScrollStep
    // does the scrolling.
    m_dragScroll.setInterval(30);
    connect(&m_dragScroll, &QTimer::timeout, this, &QVPDFView::dragScrollStep);
    connect(&m_lane, &PdfRenderLane::opened, this, &QVPDFView::handleOpened);
    connect(&m_lane, &PdfRenderLane::rendered, this, &QVPDFView::handleRendered);
    // A page's text stays cached until reset; selection, double click and isIdle read it from
    // m_texts.
    connect(&m_lane, &PdfRenderLane::textReady, this,
            [this](int page, const PdfPageText &text) { m_texts.insert(page, text); });
    connect(&m_lane, &PdfRenderLane::searchFinished, this,
            [this](const QString &text, const QHash<int, QList<QRectF>> &found) {
                // A result for an older search string is dropped, since the string may have
                // changed while the lane worked.
                if (text != m_searchText)
                    return;
                m_found = found;
                viewport()->update();
                emit searchFinished();
            });
    // Reads the remembered mode and scaling before the first layout.
    configure();
}

QVPDFView::~QVPDFView() = default;

QColor QVPDFView::backgroundColor()
{
    return QColor::fromRgbF(0.901f, 0.911f, 0.924f);
}

QColor QVPDFView::searchHighlightColor()
{
    return QColor::fromRgbF(1.0f, 0.896f, 0.0f);
}

void QVPDFView::configure()
{
    // Registered values apply only while nothing is stored under a key.
    defaults().registerDefaults({{kAutoScalesKey, true}, {kDisplayModeKey, qlonglong(SinglePageContinuous)}});
    const qint64 mode = defaults().integerForKey(kDisplayModeKey);
    // A stored mode outside the known range falls back to single page continuous.
    m_displayMode = mode >= SinglePage && mode <= TwoUpContinuous ? int(mode) : SinglePageContinuous;
    m_autoScales = defaults().boolForKey(kAutoScalesKey);
    relayout();
}

void QVPDFView::reset()
{
    // Clears everything tied to the open document; the search string and the scale stay, so
    // handleOpened searches the new document again.
    m_pages.clear();
    m_rects.clear();
    m_images.clear();
    m_texts.clear();
    m_found.clear();
    m_overlays.clear();
    m_overlaysByPage.clear();
    m_rowStart = 0;
    m_hoverOverlay = -1;
    m_pressOverlay = -1;
    m_anchor = m_head = {};
    m_selecting = false;
    m_dragScroll.stop();
    m_lastVisible.clear();
}

void QVPDFView::setDocumentFile(const QString &path, const QString &message)
{
    reset();
    m_path = path;
    // An empty path closes the lane and shows the message in place of pages; otherwise the view
    // shows nothing until handleOpened reports.
    if (path.isEmpty()) {
        m_lane.close();
        m_state = State::Empty;
        m_message = message;
    } else {
        m_state = State::Loading;
        m_message.clear();
        m_lane.open(path);
    }
    relayout();
    viewport()->update();
}

void QVPDFView::setStoredFile(const StoredFile::Place &place)
{
    // An empty place takes the same path as an empty file path, so the lane is closed.
    if (place.isEmpty()) {
        setDocumentFile(QString());
        return;
    }
    reset();
    m_path = place.path();
    m_state = State::Loading;
    m_message.clear();
    m_lane.openStored(place);
    relayout();
    viewport()->update();
}

void QVPDFView::setDocumentData(const QByteArray &pdf)
{
    reset();
    // The pages come from memory, so there is no file path.
    m_path.clear();
    m_state = State::Loading;
    m_message.clear();
    m_lane.open(QString(), pdf);
    relayout();
}

void QVPDFView::handleOpened(const QList<PdfPageInfo> &pages, const QString &error)
{
    // A report that comes after the view stopped loading, for example after an empty path closed
    // the lane, is ignored.
    if (m_state != State::Loading)
        return;
    m_pages = pages;
    // An empty page list counts as failure; the lane's error is shown, or a general message when
    // it gave none.
    if (pages.isEmpty()) {
        m_state = State::Failed;
        m_message = error.isEmpty() ? tr("The PDF document cannot be shown.") : error;
    } else {
        m_state = State::Ready;
        m_message.clear();
    }
    relayout();
    // A new document starts at its top-left corner.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    // A search typed while the document was loading starts only now, since setSearchString sends
    // it only once the document is ready.
    if (!m_searchText.isEmpty())
        m_lane.search(m_searchText);
    updateWanted();
    viewport()->update();
    emit documentLoaded();
    emit visiblePagesChanged();
}

void QVPDFView::handleRendered(int page, const QSize &pixels, const QImage &image)
{
    // Pictures for pages that no longer exist, such as those from the previous document after
    // reset, are dropped.
    if (image.isNull() || page < 0 || page >= pageCount())
        return;
    QImage picture = image;
    // With the ratio set, the picture's device independent size is the page rect in points, which
    // the paint code compares against.
    picture.setDevicePixelRatio(devicePixelRatioF());
    m_images.insert(page, picture);
    Q_UNUSED(pixels);
    trimCache();
    // Only the page and two pixels round it, for the shadow, are painted again.
    viewport()->update(pageRect(page).toAlignedRect().adjusted(-2, -2, 2, 2));
    emit pageRendered(page);
}

void QVPDFView::trimCache()
{
    // The farthest pictures from the first visible page go first, and visible pages are never
    // dropped. With pictures of pages 0 to 29 and pages 10 and 11 visible, pages 29 down to 24
    // (distances 19 to 14) are removed, leaving 24.
    if (m_images.size() <= kCachedPages)
        return;
    const QList<int> visible = visiblePages();
    const int centre = visible.isEmpty() ? 0 : visible.first();
    QList<int> pages = m_images.keys();
    std::sort(pages.begin(), pages.end(),
              [centre](int a, int b) { return std::abs(a - centre) > std::abs(b - centre); });
    for (int page : pages) {
        if (m_images.size() <= kCachedPages)
            break;
        if (!visible.contains(page))
            m_images.remove(page);
    }
}

// Layout.

QList<int> QVPDFView::shownPages() const
{
    // Continuous modes lay out every page; the others lay out only the row that starts at
    // m_rowStart.
    QList<int> pages;
    if (isContinuous()) {
        for (int page = 0; page < pageCount(); ++page)
            pages.append(page);
    } else {
        for (int page = m_rowStart; page < pageCount() && page < m_rowStart + pagesPerRow(); ++page)
            pages.append(page);
    }
    return pages;
}

void QVPDFView::relayout()
{
    // One rect a page; pages outside the shown row keep an empty rect, which pageRect passes on as
    // empty.
    m_rects = QList<QRectF>(pageCount());
    const QList<int> pages = shownPages();
    const int perRow = pagesPerRow();
    // Row sizes in points first, for the automatic scale.
    double widestRow = 0, tallestRow = 0;
    // With no scale argument, geometry gives the sizes the automatic scale is worked out from.
    for (qsizetype i = 0; i < pages.size(); i += perRow) {
        double width = 0, height = 0;
        for (qsizetype j = i; j < i + perRow && j < pages.size(); ++j) {
            const QSizeF size = m_pages.at(pages.at(j)).geometry().viewSize();
            width += size.width();
            height = std::max(height, size.height());
        }
        widestRow = std::max(widestRow, width);
        tallestRow = std::max(tallestRow, height);
    }
    const double oldScale = m_scale;
    // Fits the widest row into the view's width, and in the one-row modes the tallest row into its
    // height too. A view 800 wide with two 595-point pages a row: (800 - 16 - 8) / 1190 gives a
    // scale of about 0.652.
    if (m_autoScales && widestRow > 0) {
        const QSize area = viewport()->size();
        const double gaps = kGap * (perRow - 1);
        double scale = (area.width() - 2 * kMargin - gaps) / widestRow;
        if (!isContinuous() && tallestRow > 0)
            scale = std::min(scale, (area.height() - 2 * kMargin) / tallestRow);
        m_scale = std::clamp(scale, kMinScale, kMaxScale);
    }
    double y = kMargin, documentWidth = 0;
    QList<double> rowWidths;
    // Row widths at the final scale, gaps included; the widest sets the document's width.
    for (qsizetype i = 0; i < pages.size(); i += perRow) {
        double width = 0;
        for (qsizetype j = i; j < i + perRow && j < pages.size(); ++j)
            width += m_pages.at(pages.at(j)).geometry(m_scale).viewSize().width() + (j > i ? kGap : 0);
        rowWidths.append(width);
        documentWidth = std::max(documentWidth, width);
    }
    for (qsizetype i = 0, row = 0; i < pages.size(); i += perRow, ++row) {
        // A narrower row, such as a last row holding one page where two fit, is centred within the
        // widest.
        double x = kMargin + (documentWidth - rowWidths.at(row)) / 2, height = 0;
        for (qsizetype j = i; j < i + perRow && j < pages.size(); ++j) {
            const QSizeF size = m_pages.at(pages.at(j)).geometry(m_scale).viewSize();
            m_rects[pages.at(j)] = QRectF(QPointF(x, y), size);
            x += size.width() + kGap;
            height = std::max(height, size.height());
        }
        y += height + kGap;
    }
    // The last row's gap is swapped for the bottom margin.
    m_documentSize = pages.isEmpty() ? QSizeF() : QSizeF(documentWidth + 2 * kMargin, y - kGap + kMargin);
    // Keep the point at the top of the view where it was when the scale changes.
    const double ratio = oldScale > 0 ? m_scale / oldScale : 1.0;
    const int top = verticalScrollBar()->value();
    updateScrollBars();
    // The ratio differs from 1 only when the automatic scale changed; setScaleFactor sets m_scale
    // before calling here, so it rescales the top itself.
    if (ratio != 1.0) {
        verticalScrollBar()->setValue(int(std::lround(top * ratio)));
        emit scaleChanged();
    }
    updateWanted();
    viewport()->update();
}

void QVPDFView::updateScrollBars()
{
    const QSize area = viewport()->size();
    // A fraction of a pixel over is rounding of the automatic scale, not a reason for a scroll bar.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::floor(m_documentSize.width() + 0.5)) - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, int(std::floor(m_documentSize.height() + 0.5)) - area.height()));
    verticalScrollBar()->setPageStep(area.height());
    verticalScrollBar()->setSingleStep(20);
}

QPointF QVPDFView::origin() const
{
    // A document narrower than the view is centred in it.
    const double free = viewport()->width() - m_documentSize.width();
    // Vertically the document always moves with the scroll bar; horizontally a narrow document
    // ignores it.
    return QPointF(free > 0 ? free / 2 : -horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

QRectF QVPDFView::pageRect(int page) const
{
    // Viewport coordinates; empty for an unknown page or one outside the shown row.
    if (page < 0 || page >= m_rects.size() || m_rects.at(page).isEmpty())
        return {};
    return m_rects.at(page).translated(origin());
}

QRectF QVPDFView::convertFromPage(int page, const QRectF &pageBox) const
{
    // A page that is not shown maps nothing, so callers get an empty rect.
    const QRectF shown = pageRect(page);
    if (shown.isEmpty())
        return {};
    return m_pages.at(page).geometry(m_scale).toView(pageBox).translated(shown.topLeft());
}

QPointF QVPDFView::convertToPage(int page, const QPointF &viewportPoint) const
{
    const QRectF shown = pageRect(page);
    if (page < 0 || page >= pageCount())
        return {};
    return m_pages.at(page).geometry(m_scale).toPage(viewportPoint - shown.topLeft());
}

int QVPDFView::pageAt(const QPointF &point, bool nearest) const
{
    // An exact hit wins at once; with nearest, the page with the least squared distance to its
    // edges does. A point 10 left of a page and 5 above it is 125 away. Returns -1 when nothing is
    // found.
    int best = -1;
    double bestDistance = 0;
    for (const int page : shownPages()) {
        const QRectF rect = pageRect(page);
        if (rect.contains(point))
            return page;
        if (!nearest)
            continue;
        const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
        const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
        const double distance = dx * dx + dy * dy;
        if (best < 0 || distance < bestDistance) {
            best = page;
            bestDistance = distance;
        }
    }
    return best;
}

QList<int> QVPDFView::visiblePages() const
{
    // In the order of shownPages, so the first entry is the topmost, leftmost page in view.
    QList<int> pages;
    const QRectF area(QPointF(0, 0), QSizeF(viewport()->size()));
    for (const int page : shownPages())
        if (pageRect(page).intersects(area))
            pages.append(page);
    return pages;
}

bool QVPDFView::isPageVisible(int page) const
{
    if (page < 0 || page >= pageCount())
        return false;
    // In continuous modes every page is laid out and counts, whether or not it is on screen.
    return isContinuous() || shownPages().contains(page);
}

int QVPDFView::currentPage() const
{
    const QList<int> visible = visiblePages();
    // With nothing in view, such as before any layout, the current row's start stands in.
    return visible.isEmpty() ? m_rowStart : visible.first();
}

void QVPDFView::goToPage(int page)
{
    if (page < 0 || page >= pageCount())
        return;
    // In the one-row modes the row start is the page rounded down to a whole row: with two a row,
    // page 5 gives row start 4. The layout is redone only when the row changes.
    if (!isContinuous()) {
        const int start = page - page % pagesPerRow();
        if (start != m_rowStart) {
            m_rowStart = start;
            relayout();
            verticalScrollBar()->setValue(0);
            emit visiblePagesChanged();
        }
        return;
    }
    // Puts the page's top a margin below the view's top.
    verticalScrollBar()->setValue(int(m_rects.at(page).top() - kMargin));
}

void QVPDFView::setDisplayMode(int mode)
{
    if (mode < SinglePage || mode > TwoUpContinuous)
        return;
    // Stored before the comparison, so asking for the current mode still records it.
    if (m_remembersSettings)
        defaults().setInteger(mode, kDisplayModeKey);
    if (mode == m_displayMode)
        return;
    // The page at the top is kept: its row start is worked out for the new row length, and
    // goToPage scrolls to it once laid out.
    const int page = currentPage();
    m_displayMode = mode;
    m_rowStart = page - page % pagesPerRow();
    relayout();
    goToPage(page);
    emit displayModeChanged(mode);
    emit visiblePagesChanged();
}

void QVPDFView::setAutoScales(bool on)
{
    if (m_remembersSettings)
        defaults().setBool(on, kAutoScalesKey);
    if (on == m_autoScales)
        return;
    m_autoScales = on;
    relayout();
}

void QVPDFView::setScaleFactor(double scale)
{
    // A scale asked for ends the automatic scale. m_scale is set before relayout, so relayout sees
    // no change and the top is rescaled here: top 1000 at scale 1 becomes 1250 at 1.25.
    scale = std::clamp(scale, kMinScale, kMaxScale);
    if (m_autoScales)
        setAutoScales(false);
    if (std::abs(scale - m_scale) < 1e-9)
        return;
    const double ratio = scale / m_scale;
    const int top = verticalScrollBar()->value();
    m_scale = scale;
    relayout();
    verticalScrollBar()->setValue(int(std::lround(top * ratio)));
    emit scaleChanged();
}

void QVPDFView::zoomIn()
{
    // Steps of a quarter; past eight times the clamp in setScaleFactor makes the step a no-op.
    setScaleFactor(m_scale * 1.25);
}

void QVPDFView::zoomOut()
{
    setScaleFactor(m_scale / 1.25);
}

void QVPDFView::stepRow(int delta)
{
    // A row before the first page or past the last is a no-op. Going back shows the bottom of the
    // earlier row, going on the top of the next.
    const int target = m_rowStart + delta * pagesPerRow();
    if (target < 0 || target >= pageCount())
        return;
    goToPage(target);
    verticalScrollBar()->setValue(delta < 0 ? verticalScrollBar()->maximum() : 0);
}

// Rendering: the visible pages and one ahead, at the screen's pixel ratio.

void QVPDFView::updateWanted()
{
    // An empty, loading or failed view wants no pictures.
    if (m_state != State::Ready) {
        m_lane.setWanted({});
        return;
    }
    const QList<int> visible = visiblePages();
    QList<int> pages = visible;
    const QList<int> shown = shownPages();
    // One page ahead: after the last visible one in continuous modes, otherwise the first page of
    // the next row.
    if (!visible.isEmpty()) {
        if (isContinuous()) {
            if (visible.last() + 1 < pageCount())
                pages.append(visible.last() + 1);
        } else if (m_rowStart + pagesPerRow() < pageCount()) {
            pages.append(m_rowStart + pagesPerRow());
        }
    }
    const double ratio = devicePixelRatioF();
    QList<PdfRenderLane::Render> wanted;
    for (const int page : pages) {
        // The page ahead of a single-page row is not laid out: it renders at the scale of this one.
        const QSizeF size =
            shown.contains(page) ? m_rects.at(page).size() : m_pages.at(page).geometry(m_scale).viewSize();
        const QSize pixels = renderSize(size, ratio);
        if (pixels.isEmpty())
            continue;
        // A page whose picture already has the size asked for is not rendered again; one with
        // another size, as after a zoom, is.
        const QImage &have = m_images.value(page);
        if (have.size() != pixels)
            wanted.append({page, pixels});
    }
    m_lane.setWanted(wanted);
    // Text is asked for visible pages only; selection asks for further pages as a drag reaches
    // them.
    for (const int page : visible)
        if (!m_texts.contains(page))
            m_lane.requestText(page);
    // The signal goes out only when the visible pages differ from the last report.
    if (visible != m_lastVisible) {
        m_lastVisible = visible;
        emit visiblePagesChanged();
    }
}

void QVPDFView::updateWantedLater()
{
    // Many scroll steps in one turn of the event loop end in one updateWanted: exchange returns
    // the earlier flag, so only the first queues a call.
    if (std::exchange(m_wantedLater, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_wantedLater = false;
            updateWanted();
        },
        Qt::QueuedConnection);
}

bool QVPDFView::isIdle() const
{
    // Not idle while loading, while the lane works or while an updateWanted is queued; an empty or
    // failed view is idle after that.
    if (m_state == State::Loading || m_lane.isBusy() || m_wantedLater)
        return false;
    if (m_state != State::Ready)
        return true;
    const double ratio = devicePixelRatioF();
    for (const int page : visiblePages()) {
        const QSizeF size = m_rects.at(page).size();
        const QSize pixels = renderSize(size, ratio);
        // The text comes on its own, after the picture: until it is there a press selects nothing.
        if (m_images.value(page).size() != pixels || !m_texts.contains(page))
            return false;
    }
    return true;
}

// Overlays.

void QVPDFView::setOverlays(const QList<PdfOverlayItem> &items)
{
    // Item indexes go into per-page lists in list order, so within a page later items come last
    // and overlayAt finds them first.
    const int hovered = m_hoverOverlay;
    m_overlays = items;
    m_overlaysByPage.clear();
    for (qsizetype i = 0; i < items.size(); ++i)
        m_overlaysByPage[items.at(i).page].append(int(i));
    // Old indexes may name other items now, so hover and press are dropped.
    m_hoverOverlay = -1;
    m_pressOverlay = -1;
    // The item under a resting pointer is entered again, so whoever counts entries and exits stays even.
    if (hovered >= 0)
        emit overlayExited(hovered);
    if (m_pointerInside)
        setHoverOverlay(overlayAt(viewport()->mapFromGlobal(QCursor::pos())));
    viewport()->update();
}

QRectF QVPDFView::overlayFrame(int index) const
{
    if (index < 0 || index >= m_overlays.size())
        return {};
    const PdfOverlayItem &item = m_overlays.at(index);
    const QRectF frame = convertFromPage(item.page, item.box);
    // A page outside the shown row has no frame.
    if (frame.isNull() && pageRect(item.page).isEmpty())
        return {};
    return framed(frame);
}

QRectF QVPDFView::framed(QRectF box)
{
    // At least a point wide and high, then a little air around the word.
    box.setWidth(std::max(box.width(), 1.0));
    box.setHeight(std::max(box.height(), 1.0));
    return box.adjusted(-2, -1, 2, 1);
}

QSize QVPDFView::pixelSize(const QSizeF &size, double ratio)
{
    // Each side rounded to the nearest whole pixel.
    return QSize(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)));
}

QSize QVPDFView::renderSize(const QSizeF &size, double ratio)
{
    // Shrinks by the tighter of the pixel limit and the side limit. 10000 by 12000 is 120 million
    // pixels; the pixel limit gives about 0.561, so 5608 by 6730. 40000 by 100 is within the
    // pixels but its side gives 0.819, so 32767 by 81.
    const QSize exact = pixelSize(size, ratio);
    if (exact.isEmpty())
        return exact;
    const double area = double(exact.width()) * double(exact.height());
    const double shrink = std::min({area > kMaxRenderPixels ? std::sqrt(kMaxRenderPixels / area) : 1.0,
                                    kMaxRenderSide / exact.width(), kMaxRenderSide / exact.height()});
    if (shrink >= 1)
        return exact;
    return QSize(std::max(1, int(exact.width() * shrink)), std::max(1, int(exact.height() * shrink)));
}

int QVPDFView::overlayAt(const QPointF &point) const
{
    // Points in the gaps between pages hit nothing.
    const int page = pageAt(point);
    if (page < 0)
        return -1;
    const QList<int> indexes = m_overlaysByPage.value(page);
    // Later items lie on top (dates over amounts).
    for (auto it = indexes.crbegin(); it != indexes.crend(); ++it)
        if (overlayFrame(*it).contains(point))
            return *it;
    return -1;
}

void QVPDFView::setHoverOverlay(int index)
{
    // Exit before entry, so a counter of the two never sees two items entered at once.
    if (index == m_hoverOverlay)
        return;
    const int previous = m_hoverOverlay;
    m_hoverOverlay = index;
    if (previous >= 0)
        emit overlayExited(previous);
    if (index >= 0) {
        emit overlayEntered(index);
        viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        viewport()->unsetCursor();
    }
}

void QVPDFView::setPointerInside(bool inside)
{
    if (inside == m_pointerInside)
        return;
    m_pointerInside = inside;
    // Leaving clears the hover, with its exit report; the repaint hides the inactive marks.
    if (!inside)
        setHoverOverlay(-1);
    viewport()->update();
    emit pointerInsideChanged(inside);
}

// Selection.

qsizetype QVPDFView::unitAt(int page, const QPointF &viewportPoint) const
{
    // -1 while the page's text has not arrived; the point is compared in page space.
    const auto it = m_texts.constFind(page);
    if (it == m_texts.constEnd())
        return -1;
    const PdfPageText &text = it.value();
    const QPointF point = convertToPage(page, viewportPoint);
    qsizetype best = -1;
    double bestDistance = 0;
    for (qsizetype i = 0; i < text.unitBoxes.size(); ++i) {
        const QRectF &box = text.unitBoxes.at(i);
        if (box.isEmpty())
            continue;
        if (box.contains(point))
            return i;
        // Nearest box, lines weighing more than columns so a drag past a line's end stays on that line.
        const double dx = std::max({box.left() - point.x(), 0.0, point.x() - box.right()});
        const double dy = std::max({box.top() - point.y(), 0.0, point.y() - box.bottom()});
        // Vertical distance counts four times as much: a box 3 to the right on the same line (9)
        // beats one 1 below (16).
        const double distance = dx * dx + 16 * dy * dy;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QList<QVPDFView::SelectedRun> QVPDFView::selectedRuns() const
{
    QList<SelectedRun> runs;
    // TextPoint's ordering decides which end comes first, so a drag upward selects the same text
    // as one downward.
    if (!m_anchor.isValid() || !m_head.isValid())
        return runs;
    const TextPoint first = std::min(m_anchor, m_head);
    const TextPoint last = std::max(m_anchor, m_head);
    // From the first point to the end of its page, the whole of every page between, the last page up to its point.
    for (int page = first.page; page <= last.page; ++page) {
        // A page whose text has not arrived has length 0 and gives no run. Anchor on page 2 at
        // unit 40 and head on page 4 at unit 5: page 2 from 40 to its end, all of page 3, page 4
        // from 0 to 5.
        const qsizetype length = m_texts.value(page).text.size();
        const qsizetype from = page == first.page ? first.unit : 0;
        const qsizetype to = page == last.page ? last.unit : length - 1;
        if (to >= from && from < length)
            runs.append({page, from, std::min(to, length - 1)});
    }
    return runs;
}

int QVPDFView::selectionPage() const
{
    // The first page of the selection, or -1 with none; callers use it as the test for a
    // selection.
    return m_anchor.isValid() && m_head.isValid() ? std::min(m_anchor, m_head).page : -1;
}

QString QVPDFView::normalizedSelectionString() const
{
    QString text;
    // Pages in order, each in the reading order of its text; a page break counts as white space.
    for (const SelectedRun &run : selectedRuns())
        text += m_texts.value(run.page).text.mid(run.from, run.to - run.from + 1) + QLatin1Char(' ');
    return qv::strip(qv::collapse(text));
}

QList<QRectF> QVPDFView::selectionRects() const
{
    QList<QRectF> rects;
    for (const SelectedRun &run : selectedRuns())
        rects += selectionRects(run);
    return rects;
}

QList<QRectF> QVPDFView::selectionRects(const SelectedRun &run) const
{
    QList<QRectF> rects;
    // Line boxes from the lane, mapped into the viewport; those of pages not shown map empty and
    // are dropped.
    for (const QRectF &box : PdfRenderLane::lineBoxes(m_texts.value(run.page), run.from, run.to - run.from + 1))
        if (const QRectF rect = convertFromPage(run.page, box); !rect.isEmpty())
            rects.append(rect);
    return rects;
}

void QVPDFView::clearSelection()
{
    // Nothing selected: no repaint and no signal.
    if (!m_anchor.isValid() && !m_head.isValid())
        return;
    m_anchor = m_head = {};
    viewport()->update();
    emit selectionChanged();
}

void QVPDFView::copySelection() const
{
    const QString text = normalizedSelectionString();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void QVPDFView::setSearchString(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    // Old hits go at once, so no stale highlight shows while the new search runs.
    m_found.clear();
    viewport()->update();
    // While loading, the search is left to handleOpened; an empty string is passed on at any time.
    if (m_state == State::Ready || text.isEmpty())
        m_lane.search(text);
}

// Painting.

void QVPDFView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    // A dark palette gets a darker window colour behind the pages in place of the fixed light
    // grey.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    painter.fillRect(dirty, dark ? palette().color(QPalette::Window).darker(130) : backgroundColor());
    // Without pages only the message, if any, and the focus frame are painted.
    if (m_state != State::Ready) {
        if (!m_message.isEmpty()) {
            painter.setPen(palette().color(QPalette::PlaceholderText));
            const QRect area = viewport()->rect().adjusted(24, 24, -24, -24);
            painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, m_message);
        }
        paintFocusFrame(painter);
        return;
    }
    const double ratio = devicePixelRatioF();
    for (const int page : shownPages()) {
        const QRectF rect = pageRect(page);
        // Four pixels of slack take in the shadow, which lies outside the page rect.
        if (!rect.intersects(dirty.adjusted(-4, -4, 4, 4)))
            continue;
        // The shadow only where it shows, beside and below the page: a translucent fill as large as the page
        // would be blended line by line on every paint, in parallel threads the main thread waits for.
        const QColor shadow(0, 0, 0, 40);
        painter.fillRect(QRectF(rect.right(), rect.top() + 2, 1, rect.height()), shadow);
        painter.fillRect(QRectF(rect.left() + 1, rect.bottom(), rect.width(), 2), shadow);
        const QImage &image = m_images.value(page);
        if (image.isNull()) {
            painter.fillRect(rect, Qt::white);
        } else if (image.size() == pixelSize(rect.size(), ratio)) {
            // The final picture: copied pixel for pixel, and only the part the paint needs.
            const QPointF at(std::round(rect.left() * ratio) / ratio, std::round(rect.top() * ratio) / ratio);
            const QRectF target = QRectF(at, image.deviceIndependentSize()).intersected(QRectF(dirty));
            if (!target.isEmpty())
                painter.drawImage(target, image, QRectF((target.topLeft() - at) * ratio, target.size() * ratio));
        } else if (image.size() == renderSize(rect.size(), ratio)) {
            // The final picture of a page too large to be rendered pixel for pixel, enlarged.
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(rect, image);
            painter.restore();
        } else {
            // A picture of another scale stands in until the new one comes; no smoothing, it is brief.
            painter.drawImage(rect, image);
        }
        // The search highlight multiplies, so the text under it stays dark.
        if (const auto found = m_found.constFind(page); found != m_found.constEnd()) {
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            for (const QRectF &box : found.value())
                painter.fillRect(convertFromPage(page, box).adjusted(-1, -1, 1, 1), searchHighlightColor());
            painter.restore();
        }
        // Painted after the search highlight and before the marks, which lie on top of everything.
        if (selectionPage() >= 0) {
            QColor selection = palette().color(QPalette::Highlight);
            selection.setAlphaF(0.35f);
            for (const SelectedRun &run : selectedRuns())
                if (run.page == page)
                    for (const QRectF &box : selectionRects(run))
                        painter.fillRect(box, selection);
        }
        paintOverlays(painter, page, dirty);
    }
    paintFocusFrame(painter);
}

void QVPDFView::paintFocusFrame(QPainter &painter) const
{
    // The page takes the keyboard (arrow keys, Page Up and Down, copy): with the focus it is framed in the
    // selection colour, so a Tab into it shows where the focus went.
    if (!hasFocus())
        return;
    const QRect frame = viewport()->rect();
    const QColor colour = palette().color(QPalette::Highlight);
    // Two pixels along each edge of the viewport.
    painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), 2), colour);
    painter.fillRect(QRect(frame.left(), frame.bottom() - 1, frame.width(), 2), colour);
    painter.fillRect(QRect(frame.left(), frame.top(), 2, frame.height()), colour);
    painter.fillRect(QRect(frame.right() - 1, frame.top(), 2, frame.height()), colour);
}

void QVPDFView::focusInEvent(QFocusEvent *event)
{
    // Repaints so the focus frame is drawn or erased.
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void QVPDFView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void QVPDFView::paintOverlays(QPainter &painter, int page, const QRect &dirty) const
{
    // A page with no marks costs one lookup.
    const auto indexes = m_overlaysByPage.constFind(page);
    if (indexes == m_overlaysByPage.constEnd())
        return;
    // Thousands of marks fit one frame only as plain rectangles filled in batches, one batch a colour, and only
    // where the paint goes: no antialiased paths, and the border is filled as four strips, since a stroking
    // pen costs many times a fill. The page's mapping is worked out once.
    struct Batch {
        QColor color;
        QList<QRect> rects;
    };
    QList<Batch> batches;
    // A linear search, as marks come in few colours; one drawRects call a colour follows.
    const auto batchFor = [&batches](const QColor &color) -> QList<QRect> & {
        for (Batch &batch : batches)
            if (batch.color == color)
                return batch.rects;
        batches.append({color, {}});
        return batches.last().rects;
    };
    const QRectF shown = pageRect(page);
    const PdfPageGeometry geometry = m_pages.at(page).geometry(m_scale);
    const QRect area = dirty.adjusted(-1, -1, 1, 1);
    for (const int index : indexes.value()) {
        const PdfOverlayItem &item = m_overlays.at(index);
        // Inactive marks are faint fills with no border; active ones get a stronger inner fill and
        // a border strip.
        if (!item.active && !m_pointerInside)
            continue; // inactive marks show only while the pointer is over the view
        // The same frame as overlayFrame, with the page's mapping worked out once for all marks.
        const QRect frame = framed(geometry.toView(item.box).translated(shown.topLeft())).toAlignedRect();
        if (!frame.intersects(area))
            continue;
        QColor fill = item.color;
        fill.setAlphaF(item.active ? 0.25f : 0.1f);
        if (!item.active) {
            batchFor(fill).append(frame);
            continue;
        }
        // The fill stops inside the border so the two translucent colours do not overlap.
        batchFor(fill).append(frame.adjusted(1, 1, -1, -1));
        QColor border = item.color;
        border.setAlphaF(0.75f);
        QList<QRect> &strips = batchFor(border);
        // QRect's right and bottom are the last pixels inside, so the strips cover the frame's own
        // edge pixels: a 20 by 10 frame gets two 20 by 1 strips and two 1 by 8.
        strips.append(QRect(frame.left(), frame.top(), frame.width(), 1));
        strips.append(QRect(frame.left(), frame.bottom(), frame.width(), 1));
        // A frame two pixels high or less is all top and bottom strip.
        if (frame.height() > 2) {
            strips.append(QRect(frame.left(), frame.top() + 1, 1, frame.height() - 2));
            strips.append(QRect(frame.right(), frame.top() + 1, 1, frame.height() - 2));
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (const Batch &batch : batches) {
        painter.setBrush(batch.color);
        painter.drawRects(batch.rects.constData(), int(batch.rects.size()));
    }
    painter.restore();
}

void QVPDFView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new size may change the automatic scale and the rows in view.
    relayout();
}

void QVPDFView::scrollContentsBy(int dx, int dy)
{
    // What stays in view moves as pixels; only the strip that comes in is painted.
    viewport()->scroll(dx, dy);
    // Render requests wait for the end of the event loop turn, so fast scrolling sends one.
    updateWantedLater();
    // The pages moved under a resting pointer: it may now be over another mark.
    if (m_pointerInside && !m_selecting)
        setHoverOverlay(overlayAt(viewport()->mapFromGlobal(QCursor::pos())));
}

bool QVPDFView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        setPointerInside(true);
        break;
    case QEvent::Leave:
        setPointerInside(false);
        break;
    case QEvent::ToolTip: {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int index = overlayAt(help->pos());
        // The mark's frame is given as the tooltip's area, so the tip goes when the pointer leaves
        // the mark.
        if (index >= 0 && !m_overlays.at(index).toolTip.isEmpty())
            QToolTip::showText(help->globalPos(), m_overlays.at(index).toolTip, viewport(),
                               overlayFrame(index).toAlignedRect());
        else
            QToolTip::hideText();
        // Handled here in every case, so no other tooltip shows over the page.
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void QVPDFView::mousePressEvent(QMouseEvent *event)
{
    // A press counts as the pointer being inside, whether or not an Enter came first.
    setPointerInside(true);
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPointF point = event->position();
    m_pressOverlay = overlayAt(point);
    // A press on a mark starts no selection and keeps the old one; the click is decided on
    // release.
    if (m_pressOverlay >= 0)
        return;
    const int page = pageAt(point);
    const bool hadSelection = selectionPage() >= 0;
    m_anchor = m_head = {};
    if (page >= 0) {
        // Without the page's text the anchor unit is -1; extendSelection finds it once the text
        // has come.
        if (!m_texts.contains(page))
            m_lane.requestText(page);
        m_anchor = {page, unitAt(page, point)};
        m_selecting = true;
    }
    // A press with no earlier selection reports nothing until the drag extends one.
    if (hadSelection)
        emit selectionChanged();
    viewport()->update();
}

void QVPDFView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF point = event->position();
    // While a selection is dragged, hover is not updated.
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        m_dragPoint = point;
        extendSelection(point);
        // Held past the top or bottom edge, the view scrolls on by itself and the selection with it.
        const bool outside = point.y() < 0 || point.y() > viewport()->height();
        if (outside && !m_dragScroll.isActive())
            m_dragScroll.start();
        else if (!outside)
            m_dragScroll.stop();
        return;
    }
    setPointerInside(true);
    setHoverOverlay(overlayAt(point));
}

void QVPDFView::dragScrollStep()
{
    if (!m_selecting) {
        m_dragScroll.stop();
        return;
    }
    const double y = m_dragPoint.y();
    // Negative above the top edge, positive below the bottom edge.
    const double past = y < 0 ? y : y - viewport()->height();
    if (past == 0) {
        m_dragScroll.stop();
        return;
    }
    // Faster the further the pointer is past the edge.
    const int step = int(std::clamp(past / 2, -80.0, 80.0));
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->value() + (step != 0 ? step : (past < 0 ? -1 : 1)));
    extendSelection(m_dragPoint);
}

void QVPDFView::extendSelection(const QPointF &point)
{
    if (m_anchor.unit < 0) // the press came before the page's text
        m_anchor.unit = unitAt(m_anchor.page, point);
    // The drag may go on into another page: the selection runs on through every page between.
    const int page = pageAt(point, true);
    if (page < 0)
        return;
    // Text is asked for each page between anchor and head, so the runs over those pages fill in as
    // the texts arrive.
    for (int between = std::min(page, m_anchor.page); between <= std::max(page, m_anchor.page); ++between)
        if (!m_texts.contains(between))
            m_lane.requestText(between);
    const TextPoint head{page, unitAt(page, point)};
    if (head != m_head) {
        m_head = head;
        viewport()->update();
        emit selectionChanged();
    }
}

void QVPDFView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const int pressed = m_pressOverlay;
    m_pressOverlay = -1;
    // A mark counts as clicked only when the button comes up over the same mark; released
    // elsewhere, the press does nothing.
    if (pressed >= 0 && overlayAt(event->position()) == pressed) {
        emit overlayClicked(pressed);
        return;
    }
    if (m_selecting) {
        m_selecting = false;
        m_dragScroll.stop();
        // A press with no drag leaves no head, and the anchor alone is cleared.
        if (!m_head.isValid())
            clearSelection();
    }
}

void QVPDFView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click selects the word under the pointer.
    const QPointF point = event->position();
    const int page = pageAt(point);
    const qsizetype unit = page >= 0 ? unitAt(page, point) : -1;
    // Nothing happens over a mark or before the page's text has come.
    if (unit < 0 || overlayAt(point) >= 0)
        return;
    const QString &text = m_texts.value(page).text;
    qsizetype from = unit, to = unit;
    // A word runs to the nearest white space either side: in "Total 12.50 EUR", a unit on the "2"
    // selects "12.50".
    while (from > 0 && !text.at(from - 1).isSpace())
        --from;
    while (to + 1 < text.size() && !text.at(to + 1).isSpace())
        ++to;
    m_anchor = {page, from};
    m_head = {page, to};
    m_selecting = false;
    viewport()->update();
    emit selectionChanged();
}

void QVPDFView::wheelEvent(QWheelEvent *event)
{
    // Ctrl with the wheel zooms whatever way the wheel turns, never scrolling.
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->angleDelta().y() > 0)
            zoomIn();
        else if (event->angleDelta().y() < 0)
            zoomOut();
        event->accept();
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    // In the single-page modes the wheel turns the page at either end.
    if (!isContinuous() && event->angleDelta().y() < 0 && bar->value() == bar->maximum()) {
        stepRow(1);
        verticalScrollBar()->setValue(0);
        event->accept();
        return;
    }
    if (!isContinuous() && event->angleDelta().y() > 0 && bar->value() == bar->minimum()) {
        stepRow(-1);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void QVPDFView::keyPressEvent(QKeyEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    // Copy comes first, so its shortcut is never taken as a zoom key.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Ctrl with + (on most layouts typed with Shift, or on the keypad) or with = zooms in, with - out.
    if (event->matches(QKeySequence::ZoomIn) ||
        (control && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal))) {
        zoomIn();
        return;
    }
    if (event->matches(QKeySequence::ZoomOut) || (control && event->key() == Qt::Key_Minus)) {
        zoomOut();
        return;
    }
    switch (event->key()) {
    // Ctrl+0 goes back to the automatic scale.
    case Qt::Key_0:
        if (control) {
            setAutoScales(true);
            return;
        }
        break;
    case Qt::Key_Escape:
        // Escape without a selection goes on to the scroll area.
        if (selectionPage() >= 0) {
            clearSelection();
            return;
        }
        break;
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        // In the one-row modes, paging past the bottom of a row turns to the next row's top, and
        // paging up from its top turns back.
        if (!isContinuous() && bar->value() == bar->maximum()) {
            stepRow(1);
            bar->setValue(0);
        } else {
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        }
        return;
    case Qt::Key_PageUp:
        if (!isContinuous() && bar->value() == bar->minimum())
            stepRow(-1);
        else
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_Home:
        goToPage(0);
        bar->setValue(0);
        return;
    case Qt::Key_End:
        goToPage(pageCount() - 1);
        bar->setValue(bar->maximum());
        return;
    case Qt::Key_Left:
        // Left and Right move a row only while there is no horizontal scrolling; otherwise they
        // scroll sideways.
        if (horizontalScrollBar()->maximum() == 0) {
            goToPage(std::max(0, currentPage() - pagesPerRow()));
            return;
        }
        break;
    case Qt::Key_Right:
        if (horizontalScrollBar()->maximum() == 0) {
            goToPage(std::min(pageCount() - 1, currentPage() + pagesPerRow()));
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void QVPDFView::contextMenuEvent(QContextMenuEvent *event)
{
    // The nearest page, so a click in a gap belongs to the closest page; with no pages the signal
    // gets -1 and the stored index 0.
    const int page = pageAt(event->pos(), true);
    m_currentPageIndex = page >= 0 ? page : 0;
    emit contextMenuRequested(event->globalPos(), page);
}
