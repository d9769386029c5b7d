#pragma once
// The root of a print layout: sections of rows laid out on pages, shown in a scroll area, printed or saved
// as one PDF by operations on the document's own serial queue. Made with create() and shared: a running
// rendering and every queued operation keep the document alive until they end.

#include "print/SFPrintMargins.h"
#include "print/pagewell_export.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointF>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class SFPrintDocumentBusyWindowController;
class SFPrintDocumentDelegate;
class SFPrintDocumentSection;
class SFPrintDocumentView;
class SFPrintOperation;
class SFPagewellPrintOperation;
class SFPagewellSaveOperation;
class SFPrintDocumentPrivate;

// The shadow under every page in the preview; the offset is in flipped coordinates (y down).
struct PrintShadow {
    QColor color = QColor(0, 0, 0, 128);
    double blurRadius = 3;
    QPointF offset = QPointF(0, 1);
};

class PAGEWELL_EXPORT SFPrintDocument : public QObject, public std::enable_shared_from_this<SFPrintDocument> {
    Q_OBJECT
public:
    static std::shared_ptr<SFPrintDocument> create(SFPrintDocumentDelegate *delegate = nullptr);
    ~SFPrintDocument() override;

    QList<std::shared_ptr<SFPrintDocumentSection>> sections() const;
    // Clears `cancelled`, drops the document view and the assembled PDF (the next request lays out anew) and
    // makes the document the sections' document.
    void setSections(const QList<std::shared_ptr<SFPrintDocumentSection>> &sections);

    // Not owned; a delegate that is destroyed leaves the document by itself.
    SFPrintDocumentDelegate *delegate() const;
    void setDelegate(SFPrintDocumentDelegate *delegate);

    // Space around the stacked pages in the preview; 20 on every side.
    SFPrintMargins documentMargins() const;
    PrintShadow documentShadow() const;
    // Background of the preview around the pages; light grey.
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);
    // Font of text cells whose column has none; "Helvetica" at 8 points.
    QFont font() const;
    void setFont(const QFont &font);

    // The page stack; made on first request, which starts its rendering.
    SFPrintDocumentView *documentView();
    bool hasPages() const;
    bool isCompleted() const;
    bool isCancelled() const;

    // Puts the pages into the scroll area (the preview): makes the document view when needed.
    void addToScrollView(QScrollArea *scrollArea);

    // Queues printing, through the print dialog, of every page once rendering has completed.
    std::shared_ptr<SFPagewellPrintOperation> printDocument();
    // Queues saving every page as one PDF to a local file URL, written atomically. The handler hears on the
    // main thread whether it worked (see SFPrintOperation).
    std::shared_ptr<SFPagewellSaveOperation> writeToURL(const QUrl &url,
                                                        std::function<void(SFPrintOperation &)> completion = {});
    // Shows the busy window when there is none and queues the operation behind the rendering.
    void addOperation(const std::shared_ptr<SFPrintOperation> &operation);
    // Stops the rendering before its next page and cancels the queued operations.
    void cancel();

    int operationCount() const;
    SFPrintDocumentBusyWindowController *busyWindowController() const;
    // The PDF of all pages, once an operation has assembled it.
    std::optional<QByteArray> pdfDocument() const;

signals:
    void hasPagesChanged();
    void completedChanged(bool completed);
    void operationCountChanged(int count);

private:
    SFPrintDocument();
    friend class SFPrintDocumentPrivate;
    friend class SFPrintDocumentView;
    friend class SFPagewellPrintOperation;
    friend class SFPrintDocumentBusyWindowController;
    std::unique_ptr<SFPrintDocumentPrivate> d;
};
