#pragma once
// The delegate of an OCR job: it hears the engine's progress and may stop the recognition. Both calls
// come on the recognising thread. The defaults do nothing and never cancel, so a delegate overrides only
// what it needs.

#include "recognition/QVOCRProgressInfo.h"

class QVProcessOCRProtocol {
public:
    virtual ~QVProcessOCRProtocol() = default;
    virtual void progressCallbackFunction(const QVOCRProgressInfo &info) { (void)info; }
    // True stops the recognition; it then counts as failed.
    virtual bool isCancelled() { return false; }
};
