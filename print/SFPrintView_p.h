/*
 * Private data records for the view hierarchy. A base record holds the frame, the parent link and
 * the owned children. Each kind of view has a derived record, and the matching view casts its
 * d_ptr to that record.
 */
#pragma once
// Private data of the page, row and cell views.

#include "print/PrintAttributedString.h"
#include "print/SFPrintColumn.h"
#include "print/SFPrintMargins.h"
#include "print/SFPrintView.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QVariantMap>
#include <vector>

class SFPrintDocument;
class SFPrintDocumentSection;
class SFPrintPageView;
class SFPrintRowView;

class SFPrintViewPrivate {
public:
    // Virtual so that the base view's unique_ptr destroys the derived record completely.
    virtual ~SFPrintViewPrivate() = default;

    QRectF frame;
    // Not owning: the parent keeps this view alive through its own subviews.
    SFPrintView *superview = nullptr;
    // Owns the children; their order is the painting order.
    std::vector<std::unique_ptr<SFPrintView>> subviews;
};

class SFPrintPageViewPrivate : public SFPrintViewPrivate {
public:
    SFPrintDocument *document = nullptr;
    SFPrintDocumentSection *section = nullptr;
    qsizetype index = 0;
    QList<SFPrintColumn> columns;
    QList<SFPrintRowView *> rows;
    SFPrintMargins margins;
};

class SFPrintRowViewPrivate : public SFPrintViewPrivate {
public:
    qsizetype index = 0;
    QColor backgroundColor;
    SFPrintPageView *pageView = nullptr;
    QVariantMap values;
    // Points at views owned through subviews, since addCell adds each cell as a child.
    QHash<QString, SFPrintView *> cells;
    QList<SFPrintColumn> columns;
};

class SFPrintCellViewPrivate : public SFPrintViewPrivate {
public:
    PrintAttributedString attributedString;
};

class SFPrintImageViewPrivate : public SFPrintViewPrivate {
public:
    QImage image;
    // Images are centred and scaled with their aspect ratio kept unless told otherwise.
    Qt::Alignment alignment = Qt::AlignCenter;
    Qt::AspectRatioMode scaling = Qt::KeepAspectRatio;
};

class SFPrintFrameViewPrivate : public SFPrintViewPrivate {
public:
    // Frames draw black lines one point wide unless told otherwise.
    QColor frameColor = Qt::black;
    double lineWidth = 1;
};
