#pragma once
// The page stack of a print document: every page of every section, one below the other and centred on the
// widest, on the document's background with a shadow under each sheet. It renders once, on a thread of
// its own that makes and fills each page on the main thread. The preview widget paints it.

#include "print/SFPrintPageView.h"
#include "print/pagewell_export.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <memory>

class QPainter;
class SFPrintDocument;
class SFPrintDocumentSection;
class SFPrintDocumentViewPrivate;
struct PrintRenderJob;

class PAGEWELL_EXPORT SFPrintDocumentView : public QObject {
    Q_OBJECT
public:
    ~SFPrintDocumentView() override;

    // Referred to, not owned.
    SFPrintDocument *document() const;
    QList<SFPrintPageView *> pages() const;
    // NO while a rendering runs, YES once it has ended.
    bool isCompleted() const;
    // The widest page of all sections, taken when rendering starts.
    double pageWidth() const;
    QRectF frame() const;

    // Starts the one rendering of this view (main thread).
    void render();
    // Makes, places and appends the section's next page (main thread).
    SFPrintPageView *addPage(SFPrintDocumentSection *section);
    // Sizes the view to its pages.
    void refreshFrame();

    // Draws the background, the shadows of the visible pages and the pages that meet `visible`.
    void paint(QPainter *painter, const QRectF &visible) const;

signals:
    // Every refreshFrame, whether or not the size changed.
    void frameRefreshed(const QRectF &frame);
    void pageAdded(SFPrintPageView *page);
    void renderingFinished();

private:
    friend class SFPrintDocument;
    explicit SFPrintDocumentView(SFPrintDocument *document);
    static void runRendering(const std::shared_ptr<PrintRenderJob> &job);
    std::unique_ptr<SFPrintDocumentViewPrivate> d;
};

// The offset that keeps a document view smaller than the visible area centred, for one axis:
// floor((proposed - document) * -0.5).
PAGEWELL_EXPORT double
centeredCoordinateUnitWithProposedContentViewBoundsDimensionAndDocumentViewFrameDimension(double proposed,
                                                                                          double document);
