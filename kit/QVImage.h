#pragma once
// An image as the program handles it: one or more pixel representations, each with its size in points
// (72 points to the inch), so the resolution stays explicit instead of hiding in QImage's whole dots per
// metre. Scaling, proportional drawing, backgrounds, tinting (with a cache of tinted named images) and
// three-part drawing work on it. Images made by drawing have one pixel per point.

#include "kit/QVError.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QSizeF>
#include <QString>

#include <memory>

class QVImage {
public:
    struct Representation {
        QImage pixels;
        QSizeF size; // points

        // ceilf(pixels wide × 72 ÷ width in points); NaN without a width.
        float dpi() const;
    };

    QVImage() = default;
    // One representation of `pixels` at `dpi` (72: one pixel per point).
    explicit QVImage(const QImage &pixels, double dpi = 72.0);
    QVImage(const QImage &pixels, const QSizeF &size);
    explicit QVImage(const QList<Representation> &representations);

    // Every frame of the file (the pages of a TIFF) as representations; their resolution is read from the
    // file, 72 dpi when it records none. PNG, JPEG, TIFF, WebP and the other formats Qt reads. Only the first
    // frame is decoded at once; the others when representations() is first asked for (a 20-page scan would
    // otherwise take hundreds of megabytes where only its first page is wanted).
    static QVImage fromFile(const QString &path, QVError *error = nullptr);
    static QVImage fromData(const QByteArray &data, QVError *error = nullptr);

    bool isNull() const { return m_representations.isEmpty(); }
    // The image's own size in points (the first representation's unless set).
    QSizeF size() const;
    void setSize(const QSizeF &size);
    // Named images share their tinted copies (imageWithColor).
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // Every representation; the further frames of a file are decoded on the first call.
    QList<Representation> representations() const;
    // The number of frames, without decoding those not decoded yet.
    int frameCount() const;
    // The first representation's pixels, null without one.
    QImage image() const;

    // Resolution of the first representation; NaN without representations.
    float dpi() const;
    // Resizes the first representation to (ceilf(pixels × 72 ÷ dpi)) when its resolution differs.
    void setDPI(double dpi);
    // The first representation's size scaled from its resolution to `dpi`; logs "current DPI %f".
    QSizeF sizeForDPI(double dpi) const;
    // The largest pixel width and height over all representations; (0, 0) without any.
    QSize realSize() const;

    // Encoded forms of the first representation (resolution written with it); empty on failure.
    QByteArray dataForJPG(double compressionQuality) const;
    QByteArray dataForPNG() const;

    // Itself when no larger than `size`; else a new image of `size` with this one centred in it, scaled
    // to cover it (overflow cut off) when `proportionally`, stretched otherwise. `fill` has no effect.
    QVImage imageByScalingToSize(const QSizeF &size, bool proportionally, bool fill = false) const;
    // The largest size of this image's aspect ratio within `size`.
    QSizeF sizeThatFits(const QSizeF &size) const;
    void bringToSize(const QSizeF &size);
    // Itself when `size` is strictly larger both ways; else a new image of sizeThatFits(size).
    QVImage fitToSize(const QSizeF &size) const;
    // Sets the own size to the fitted size and answers a new image of it.
    QVImage scaleToSize(const QSizeF &size);
    // A new image: the whole area in `color`, the image drawn over it. Null for an empty image.
    QVImage imageOnColor(const QColor &color) const;

    // Draws into the largest rectangle of the image's aspect ratio inside `rect`, centred and made integral;
    // with `scale` 0 never larger than the image's own size.
    void drawProportionalInRect(QPainter &painter, const QRectF &rect,
                                QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver,
                                double scale = 0) const;
    // The rectangle drawProportionalInRect fills.
    QRectF proportionalRect(const QRectF &rect, double scale = 0) const;
    // A new image of the same size with this one copied in at `alpha`.
    QVImage imageWithAlpha(double alpha) const;
    // The colour wherever the image is opaque, with the image's own transparency. Named images keep
    // their tinted copies for the whole process; unnamed ones are tinted anew each time.
    QVImage imageWithColor(const QColor &color) const;
    // Draws the image stretched horizontally as caps of `offset` points and a repeated middle.
    void drawTiledInRect(QPainter &painter, const QRectF &rect, double offset = 12) const;

private:
    // Draws the part `source` (points) of the first representation into `target`.
    void drawPart(QPainter &painter, const QRectF &target, const QRectF &source) const;
    static QImage blankPixels(const QSizeF &size);
    QByteArray encoded(const char *format, int quality) const;

    struct MoreFrames;

    QList<Representation> m_representations;
    // The encoded file of a multi-frame image, for its frames after the first; shared by copies.
    std::shared_ptr<MoreFrames> m_more;
    QSizeF m_size; // invalid: the first representation's size
    QString m_name;
};
