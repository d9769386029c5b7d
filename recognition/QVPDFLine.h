#pragma once
// One line of a page's line model: its normalised text, its box in page space and its place in the page
// text. The box and range also travel as the attributes "QVPDFLineBox" and "QVPDFLineRange".

#include "recognition/TextRange.h"

#include <QRectF>
#include <QString>
#include <QVariantMap>

class QVPDFLine {
public:
    QString string;
    QRectF bbox;
    TextRange range;

    // The line's attributes by name: "QVPDFLineBox" as "{{x, y}, {w, h}}", "QVPDFLineRange" as "{loc, len}".
    QVariantMap attributes() const;
    static QString stringFromRect(const QRectF &rect);
};
