#pragma once
// A template token for a document's tags: their titles in alphabetical order, separated by blanks.

#include "values/templates/QVToken.h"

class QVTokenTags : public QVToken {
public:
    using QVToken::QVToken;

    QString className() const override { return QStringLiteral("QVTokenTags"); }
    QStringList superclasses() const override { return {QStringLiteral("QVToken"), QStringLiteral("NSObject")}; }
    // `value` is a list of tags: objects or dictionaries with a "title", or the titles themselves.
    QString stringForValue(const QVariant &value, const QString &option) const override;
    QVariant sampleValue() const override;
};
