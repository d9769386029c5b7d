#pragma once
// The page view of the document preview: a scroll area that shows a PDF in one of four display modes (0 single
// page, 1 single page continuous, 2 two pages, 3 two pages continuous), scaled to fit (automatic scaling) or at
// a chosen zoom, crisp at the screen's pixel ratio. Pages are rendered off the main thread by its render lane
// (only the visible pages and one ahead); until a page arrives its last picture is drawn scaled, or blank paper.
// On top of the pages it paints the search highlight, the text selection (dragged with the mouse) and the
// overlay items the preview hands it (found amounts and dates), and it reports the pointer entering, leaving
// and clicking those items. Page space (PDF points) maps to the view through the one page-geometry helper, so
// rotated pages and offset crop boxes line up. The mode and the automatic scaling are kept in the user defaults
// "QVPDFDisplayMode" and "QVPDFAutoScales" whenever the user changes them.

#include "window/pdfview/PdfRenderLane.h"

#include "platform/pdf/PdfDocument.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QTimer>

#include <compare>

struct PdfOverlayItem {
    int page = 0;
    QRectF box; // page space
    QColor color;
    bool active = false;
    QString toolTip;
};

class QPainter;

class QVPDFView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum DisplayMode { SinglePage = 0, SinglePageContinuous = 1, TwoUp = 2, TwoUpContinuous = 3 };
    enum class State { Empty, Loading, Ready, Failed };

    explicit QVPDFView(QWidget *parent = nullptr);
    ~QVPDFView() override;

    // Reads "QVPDFAutoScales" and "QVPDFDisplayMode" (registering YES and 1) without writing them back.
    void configure();
    // Off: changes of mode and scale are not written to the user defaults (the developer tool, benchmarks).
    void setRemembersSettings(bool on) { m_remembersSettings = on; }

    // Shows the PDF at the path (read on the render lane); a null path shows `message` (may be empty).
    void setDocumentFile(const QString &path, const QString &message = {});
    // Shows the PDF in these bytes (tests and the developer tool).
    void setDocumentData(const QByteArray &pdf);
    // The stored PDF of a library, read through the package's folder (StoredFile).
    void setStoredFile(const StoredFile::Place &place);
    State state() const { return m_state; }
    // The text shown in place of pages (a PDF that cannot be shown, no PDF at all); empty when pages show.
    const QString &message() const { return m_message; }
    int pageCount() const { return int(m_pages.size()); }
    PdfPageInfo pageInfo(int page) const { return m_pages.value(page); }

    int displayMode() const { return m_displayMode; }
    void setDisplayMode(int mode); // stored in the user defaults
    bool isContinuous() const { return m_displayMode == SinglePageContinuous || m_displayMode == TwoUpContinuous; }
    bool autoScales() const { return m_autoScales; }
    void setAutoScales(bool on); // stored in the user defaults
    // View pixels per point.
    double scaleFactor() const { return m_scale; }
    // A zoom chosen by the user turns automatic scaling off.
    void setScaleFactor(double scale);
    void zoomIn();
    void zoomOut();

    // The pages that meet the viewport, in order; the current page (or pair) in the single-page modes.
    QList<int> visiblePages() const;
    // Every page counts as visible in the continuous modes, as the overlays of every page are kept there.
    bool isPageVisible(int page) const;
    int currentPage() const;
    void goToPage(int page);

    // The page's shown area in viewport coordinates; empty for a page not laid out.
    QRectF pageRect(int page) const;
    // A page-space rectangle of the page in viewport coordinates.
    QRectF convertFromPage(int page, const QRectF &pageBox) const;
    QPointF convertToPage(int page, const QPointF &viewportPoint) const;
    // The page under a viewport point; with `nearest` the closest page when none is under it; -1 when none.
    int pageAt(const QPointF &viewportPoint, bool nearest = false) const;
    // The page under the pointer when the context menu was last asked for.
    int currentPageIndex() const { return m_currentPageIndex; }

    void setOverlays(const QList<PdfOverlayItem> &items);
    const QList<PdfOverlayItem> &overlays() const { return m_overlays; }
    // The overlay's frame in viewport coordinates (its box grown as drawn); empty when its page is not shown.
    QRectF overlayFrame(int index) const;
    int overlayAt(const QPointF &viewportPoint) const;

    // Selected text with runs of white space as one blank, trimmed.
    QString normalizedSelectionString() const;
    bool isCurrentSelectionEmpty() const { return normalizedSelectionString().isEmpty(); }
    // The first page of the selection; -1 without one.
    int selectionPage() const;
    QList<QRectF> selectionRects() const; // viewport coordinates
    void clearSelection();
    // Puts the selected text on the clipboard.
    void copySelection() const;

    // Highlights every place of the text (without regard to case); an empty text clears the highlight.
    void setSearchString(const QString &text);
    const QString &searchString() const { return m_searchText; }
    // Page-space boxes of the search highlight, by page.
    const QHash<int, QList<QRectF>> &searchFound() const { return m_found; }

    // True once the PDF is open, nothing is queued on the lane and every visible page shows its final picture
    // and has its text.
    bool isIdle() const;

    static QColor backgroundColor();
    static QColor searchHighlightColor();

signals:
    void documentLoaded();
    void visiblePagesChanged();
    void pointerInsideChanged(bool inside);
    void overlayEntered(int index);
    void overlayExited(int index);
    void overlayClicked(int index);
    void contextMenuRequested(const QPoint &globalPos, int page);
    void selectionChanged();
    void displayModeChanged(int mode);
    void scaleChanged();
    void pageRendered(int page);
    void searchFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void handleOpened(const QList<PdfPageInfo> &pages, const QString &error);
    void handleRendered(int page, const QSize &pixels, const QImage &image);
    void reset();
    void relayout();
    void updateScrollBars();
    void updateWanted();
    // The same once the event loop's turn ends: scrolls in one turn ask the lane once, for where they stop.
    void updateWantedLater();
    void trimCache();
    QPointF origin() const;
    QList<int> shownPages() const;
    int pagesPerRow() const { return m_displayMode == TwoUp || m_displayMode == TwoUpContinuous ? 2 : 1; }
    void stepRow(int delta);
    qsizetype unitAt(int page, const QPointF &viewportPoint) const;
    void paintFocusFrame(QPainter &painter) const;
    void paintOverlays(QPainter &painter, int page, const QRect &dirty) const;
    // An overlay's box as drawn: a point wide and high at least, with a little air around the word.
    static QRectF framed(QRectF box);
    static QSize pixelSize(const QSizeF &size, double ratio);
    // The size of the picture rendered for a page shown at `size`: its pixels, within the bounds of a picture.
    static QSize renderSize(const QSizeF &size, double ratio);
    void setHoverOverlay(int index);
    void setPointerInside(bool inside);

    PdfRenderLane m_lane;
    State m_state = State::Empty;
    QString m_path;
    QString m_message;
    QList<PdfPageInfo> m_pages;
    QList<QRectF> m_rects; // document coordinates, empty for pages not laid out
    QSizeF m_documentSize;
    int m_rowStart = 0; // first page of the shown row in the single-page modes
    int m_displayMode = SinglePageContinuous;
    bool m_autoScales = true;
    bool m_remembersSettings = true;
    double m_scale = 1.0;
    QList<int> m_lastVisible;
    bool m_wantedLater = false;

    QHash<int, QImage> m_images;
    QHash<int, PdfPageText> m_texts;

    QList<PdfOverlayItem> m_overlays;
    QHash<int, QList<int>> m_overlaysByPage;
    int m_hoverOverlay = -1;
    int m_pressOverlay = -1;
    bool m_pointerInside = false;
    int m_currentPageIndex = 0;

    // A place in the text of the document: a character of a page's text.
    struct TextPoint {
        int page = -1;
        qsizetype unit = -1;
        bool isValid() const { return page >= 0 && unit >= 0; }
        auto operator<=>(const TextPoint &) const = default;
    };
    // The selected characters of one page, `from` to `to` inclusive.
    struct SelectedRun {
        int page;
        qsizetype from;
        qsizetype to;
    };
    QList<SelectedRun> selectedRuns() const;
    QList<QRectF> selectionRects(const SelectedRun &run) const;
    void extendSelection(const QPointF &viewportPoint);
    void dragScrollStep();
    TextPoint m_anchor; // where the drag began
    TextPoint m_head;   // where it is now
    bool m_selecting = false;
    QPointF m_dragPoint; // the pointer of the selecting drag, viewport coordinates
    QTimer m_dragScroll;

    QString m_searchText;
    QHash<int, QList<QRectF>> m_found;
};
