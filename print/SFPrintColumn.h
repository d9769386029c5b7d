#pragma once
// One column of a section: the key of its value in every row, its width (0 shares the width the fixed
// columns leave), cell insets and the look of its text or image. Copies are cheap (shared data).

#include "print/SFPrintMargins.h"
#include "print/pagewell_export.h"

#include <QColor>
#include <QFont>
#include <QSharedDataPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

// Turns a row value into the value shown; applied to every row but the header row.
using SFPrintValueTransformer = std::function<QVariant(const QVariant &)>;

class SFPrintColumnPrivate;

class PAGEWELL_EXPORT SFPrintColumn {
public:
    SFPrintColumn();
    SFPrintColumn(const SFPrintColumn &other);
    SFPrintColumn &operator=(const SFPrintColumn &other);
    ~SFPrintColumn();

    static SFPrintColumn columnWithIdentifier(const QString &identifier, double width = 0,
                                              const std::optional<SFPrintMargins> &margins = std::nullopt);

    QString identifier() const;
    void setIdentifier(const QString &identifier);
    double width() const;
    void setWidth(double width);
    // Unset until given, or until the column is handed to a section (which gives it its column margins).
    std::optional<SFPrintMargins> margins() const;
    void setMargins(const std::optional<SFPrintMargins> &margins);
    // Unset means the document's font.
    std::optional<QFont> font() const;
    void setFont(const std::optional<QFont> &font);
    QColor textColor() const;
    void setTextColor(const QColor &color);
    SFPrintValueTransformer valueTransformer() const;
    // An empty function is no transformer and leaves the previous one in place.
    void setValueTransformer(const SFPrintValueTransformer &transformer);
    Qt::Alignment textAlignment() const;
    void setTextAlignment(Qt::Alignment alignment);
    Qt::Alignment imageAlignment() const;
    void setImageAlignment(Qt::Alignment alignment);
    Qt::AspectRatioMode imageScaling() const;
    void setImageScaling(Qt::AspectRatioMode scaling);
    // Left edge inside a row, written by the page layout.
    double x() const;
    void setX(double x);

    QString description() const;

private:
    QSharedDataPointer<SFPrintColumnPrivate> d;
};
