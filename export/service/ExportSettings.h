#pragma once
// What an export takes from its library, read once when a run starts: the column set (the stored
// "ExportColumns" merged into the catalogue), whether expenses are negative ("ExportSign"), the VAT rates,
// the library currency, the four corner-stamp templates and the paper of the formatted PDF.

#include "kit/QVDecimal.h"

#include <QSizeF>
#include <QVariant>
#include <QVariantList>

#include <array>

class QVOrdaloSettings;

struct ExportSettings {
    QVariantList columns;
    bool sign = true;
    QList<QVDecimal> taxRates;
    QString currency = QStringLiteral("EUR");
    // "topLeftPattern", "topRightPattern", "bottomLeftPattern", "bottomRightPattern".
    std::array<QVariant, 4> stampTemplates;
    QSizeF paperSize = kA4;

    static constexpr QSizeF kA4{595.2755905511812, 841.8897637795276};

    static ExportSettings fromLibrarySettings(const QVOrdaloSettings &settings);
};
