#pragma once
// Private state of SFPrintDocument. Everything but the queue is touched on the main thread only.

#include "print/SFPrintDocument.h"
#include "print/SFPrintOperationQueue_p.h"

#include <QPointer>

class SFPrintDocumentView;

class SFPrintDocumentPrivate {
public:
    explicit SFPrintDocumentPrivate(SFPrintDocument *document);

    // Only the current view's rendering calls this: NO holds the operations, YES lets them run.
    void setCompleted(bool completed);
    void operationCountDidChange();
    void clearSectionPages();
    // Drops the view, its assembled PDF and the pages the sections list.
    void dropView();

    SFPrintDocument *q;
    QList<std::shared_ptr<SFPrintDocumentSection>> sections;
    SFPrintDocumentDelegate *delegate = nullptr;
    SFPrintMargins documentMargins = SFPrintMargins::margins(20);
    PrintShadow documentShadow;
    QColor backgroundColor = QColor::fromRgbF(2.0 / 3, 2.0 / 3, 2.0 / 3);
    QFont font;
    std::shared_ptr<SFPrintDocumentView> view;
    std::shared_ptr<pagewell::OperationQueue> queue;
    QPointer<SFPrintDocumentBusyWindowController> busyWindowController;
    int operationCount = 0;
    std::optional<QByteArray> pdfDocument;
    bool completed = false;
    bool cancelled = false;
};
