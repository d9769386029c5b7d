#pragma once
// The small busy window shown while a print document's operations are queued: a progress indicator and a
// cancel button that cancels the document's operations.

#include "print/pagewell_export.h"

#include <QObject>
#include <memory>

class QProgressBar;
class QWidget;
class SFPrintDocument;
class SFPrintDocumentBusyWindowControllerPrivate;

class PAGEWELL_EXPORT SFPrintDocumentBusyWindowController : public QObject {
    Q_OBJECT
public:
    explicit SFPrintDocumentBusyWindowController(SFPrintDocument *document, QObject *parent = nullptr);
    ~SFPrintDocumentBusyWindowController() override;

    QWidget *window() const;
    // The outlet "indicator" of the layout: busy until an assembly makes it count pages.
    QProgressBar *indicator() const;

public slots:
    // The cancel button: cancels every operation of the document's queue and hides the window.
    void cancelOperation();

private:
    std::unique_ptr<SFPrintDocumentBusyWindowControllerPrivate> d;
};
