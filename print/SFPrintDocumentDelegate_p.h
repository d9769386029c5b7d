#pragma once
// Private state of SFPrintDocumentDelegate: the documents it serves, so that it can leave them when it goes.

#include "print/SFPrintDocument.h"

#include <QPointer>

class SFPrintDocumentDelegatePrivate {
public:
    QList<QPointer<SFPrintDocument>> documents;
};
