#pragma once
// A found key term of the gross or tax lists, with its term information ("lang", "key", "weight", "type").

#include "recognition/QVFoundElement.h"

class QVFoundTerm : public QVFoundElement {
public:
    QString className() const override { return QStringLiteral("QVFoundTerm"); }
    QVariantMap termInfo; // not archived
};
