#pragma once
// The document's optional hooks: sections and the whole rendering done, and presenting the busy window.
// All are called on the main thread. A delegate that is destroyed leaves every document it served.

#include "print/pagewell_export.h"

#include <QList>
#include <memory>

class QWidget;
class SFPrintDocument;
class SFPrintDocumentSection;
class SFPrintPageView;
class SFPrintDocumentDelegatePrivate;

class PAGEWELL_EXPORT SFPrintDocumentDelegate {
public:
    SFPrintDocumentDelegate();
    virtual ~SFPrintDocumentDelegate();
    SFPrintDocumentDelegate(const SFPrintDocumentDelegate &) = delete;
    SFPrintDocumentDelegate &operator=(const SFPrintDocumentDelegate &) = delete;

    // After the last page of a section was filled (also for a section without rows).
    virtual void didAddSection(SFPrintDocument *document, SFPrintDocumentSection *section);
    // Once rendering has completed, before the sections hear it.
    virtual void didFinishRenderingPages(SFPrintDocument *document, const QList<SFPrintPageView *> &pages);
    // Answer true to present the busy window yourself instead of centring it and bringing it to the front.
    virtual bool presentProgressWindow(SFPrintDocument *document, QWidget *window);
    // Answer true to dismiss the busy window yourself instead of hiding it.
    virtual bool dismissProgressWindow(SFPrintDocument *document, QWidget *window);

private:
    friend class SFPrintDocument;
    std::unique_ptr<SFPrintDocumentDelegatePrivate> d;
};
