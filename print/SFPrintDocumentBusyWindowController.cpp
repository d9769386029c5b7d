/*
 * Builds the busy dialog from its designer form, owns it as a top-level widget and links its
 * cancel button to the document's queue. The link is a weak pointer, so pressing cancel after the
 * document and its queue are gone only hides the window.
 */
#include "print/SFPrintDocumentBusyWindowController.h"

#include "print/SFPrintDocument.h"
#include "print/SFPrintDocument_p.h"
#include "ui_SFPrintDocumentBusyWindowController.h"

#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

class SFPrintDocumentBusyWindowControllerPrivate {
public:
    std::unique_ptr<QWidget> window;
    Ui::SFPrintDocumentBusyWindowController ui;
    // Only the queue is needed: the document may go before its window does.
    std::weak_ptr<pagewell::OperationQueue> queue;
};

SFPrintDocumentBusyWindowController::SFPrintDocumentBusyWindowController(SFPrintDocument *document, QObject *parent)
    : QObject(parent), d(std::make_unique<SFPrintDocumentBusyWindowControllerPrivate>())
{
    // No parent: the dialog is a top-level window owned by this controller and deleted with it.
    d->window = std::make_unique<QWidget>(nullptr, Qt::Dialog);
    d->ui.setupUi(d->window.get());
    d->window->setObjectName(QStringLiteral("SFPrintDocumentBusyWindowController"));
    if (document)
        d->queue = document->d->queue;
    // A busy indicator until the assembly knows the page count.
    d->ui.indicator->setRange(0, 0);
    connect(d->ui.cancelButton, &QPushButton::clicked, this, &SFPrintDocumentBusyWindowController::cancelOperation);
}

SFPrintDocumentBusyWindowController::~SFPrintDocumentBusyWindowController() = default;

QWidget *SFPrintDocumentBusyWindowController::window() const
{
    return d->window.get();
}
QProgressBar *SFPrintDocumentBusyWindowController::indicator() const
{
    return d->ui.indicator;
}

void SFPrintDocumentBusyWindowController::cancelOperation()
{
    // Cancels through the queue directly, since the document may already have been destroyed.
    if (std::shared_ptr<pagewell::OperationQueue> queue = d->queue.lock())
        queue->cancelAll();
    d->window->hide();
}
