#pragma once
// Saves a rendered print document as one PDF file, written atomically; a failure is reported through the
// operation's errorString() and completion handler.

#include "print/SFPagewellPrintOperation.h"

#include <QUrl>

class SFPagewellSaveOperationPrivate;

class PAGEWELL_EXPORT SFPagewellSaveOperation : public SFPagewellPrintOperation {
public:
    SFPagewellSaveOperation(SFPrintDocument *document, const QUrl &url);
    ~SFPagewellSaveOperation() override;

    QUrl URL() const;

protected:
    void main() override; // NOLINT(bugprone-exception-escape): the operation's body, not the program's main

private:
    std::unique_ptr<SFPagewellSaveOperationPrivate> d;
};
