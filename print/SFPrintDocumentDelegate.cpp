/*
 * The default hooks do nothing and answer false, so without overrides the document presents and
 * hides its busy window itself. The destructor unhooks this delegate from the documents it serves.
 */
#include "print/SFPrintDocumentDelegate.h"

#include "print/SFPrintDocument.h"

#include "print/SFPrintDocumentDelegate_p.h"

SFPrintDocumentDelegate::SFPrintDocumentDelegate() : d(std::make_unique<SFPrintDocumentDelegatePrivate>()) {}

SFPrintDocumentDelegate::~SFPrintDocumentDelegate()
{
    // Iterates over a copy because setDelegate(nullptr) removes entries from d->documents. Null
    // pointers skip documents already destroyed, and the delegate() test skips documents that
    // moved to another delegate.
    const QList<QPointer<SFPrintDocument>> documents = d->documents;
    for (const QPointer<SFPrintDocument> &document : documents) {
        if (document && document->delegate() == this)
            document->setDelegate(nullptr);
    }
}

void SFPrintDocumentDelegate::didAddSection(SFPrintDocument *, SFPrintDocumentSection *) {}
void SFPrintDocumentDelegate::didFinishRenderingPages(SFPrintDocument *, const QList<SFPrintPageView *> &) {}
bool SFPrintDocumentDelegate::presentProgressWindow(SFPrintDocument *, QWidget *)
{
    return false;
}
bool SFPrintDocumentDelegate::dismissProgressWindow(SFPrintDocument *, QWidget *)
{
    return false;
}
