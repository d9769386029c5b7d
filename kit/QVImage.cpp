/*
 * QVImage keeps a list of representations, each a pixel image with the size in points it is drawn
 * at, so a representation's resolution follows from its pixel width over its point width. Decoding
 * from a file or from bytes reads only the first frame at once; for a file with more frames the
 * encoded bytes go into a shared MoreFrames, and representations() decodes the rest once, on its
 * first call. size() returns the override set by setSize when there is one, or else the first
 * representation's size. The drawing helpers make new images on transparent blank pixels, at one
 * pixel per point, through drawPart. Tinted copies of named images go into a process-wide cache
 * kept under a mutex.
 */
#include "kit/QVImage.h"

#include "kit/Color.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

constexpr double kInchesPerMetre = 39.37007874015748;

// Qt keeps resolutions as whole dots per metre, which turns 72 dpi into 72.009; readers only ever round
// a whole dpi to the nearest dot per metre, so a value that close to a whole number is that number.
double dpiFromDotsPerMetre(int dotsPerMetre)
{
    // Example: 2835 dots per metre give 72.009 dpi, which is within 0.02 of 72, so the result is
    // 72.
    const double dpi = dotsPerMetre / kInchesPerMetre;
    const double whole = std::round(dpi);
    return std::abs(dpi - whole) < 0.02 ? whole : dpi;
}

// The inverse step, rounded to a whole dot per metre: 72 dpi is 2834.6, which becomes 2835.
// dpiFromDotsPerMetre turns that back into 72.
int dotsPerMetreFromDpi(double dpi)
{
    return int(std::lround(dpi * kInchesPerMetre));
}

// Points are pixels times 72 over dpi: 300 pixels at 144 dpi are 150 points wide.
QSizeF sizeAtDpi(const QImage &pixels, double dpi)
{
    return QSizeF(pixels.width() * 72.0 / dpi, pixels.height() * 72.0 / dpi);
}

// The frames from `first` up to `last` (inclusive, clipped to the file's count) as representations.
QList<QVImage::Representation> readFrames(QImageReader &reader, int first, int last, int *count)
{
    // A reader leaves QImage's default resolution on images whose file records none; such files are
    // taken at 72 dpi (one pixel per point), as the platform's images do.
    const int defaultDotsPerMetre = QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
    QList<QVImage::Representation> representations;
    // Asking for the count first matters: the TIFF handler only moves between pages once it has counted them.
    *count = qBound(1, reader.imageCount(), 10000);
    // The loop stops at the first jump or read that fails, so fewer representations than *count
    // can come back.
    for (int index = first; index < *count && index <= last; ++index) {
        // Frame 0 is read without a jump because a new reader starts there; a first index of 1 or
        // more jumps on each pass.
        if (index > 0 && !reader.jumpToImage(index))
            break;
        QImage pixels;
        if (!reader.read(&pixels))
            break;
        double dpiX = 72.0;
        double dpiY = 72.0;
        // A resolution that is zero, negative or equal to QImage's default counts as not recorded
        // and keeps 72 dpi. Each axis is judged on its own.
        if (pixels.dotsPerMeterX() > 0 && pixels.dotsPerMeterX() != defaultDotsPerMetre)
            dpiX = dpiFromDotsPerMetre(pixels.dotsPerMeterX());
        if (pixels.dotsPerMeterY() > 0 && pixels.dotsPerMeterY() != defaultDotsPerMetre)
            dpiY = dpiFromDotsPerMetre(pixels.dotsPerMeterY());
        representations.append({pixels, QSizeF(pixels.width() * 72.0 / dpiX, pixels.height() * 72.0 / dpiY)});
    }
    return representations;
}

// Tinted copies of named images: image name → tint key → image. Entries stay for the process.
QMutex s_tintCacheLock;
QHash<QString, QHash<QString, QVImage>> s_tintCache;

// Formats a size as "{w, h}" for the tint-cache key, so each size of a named image is tinted and
// cached apart.
QString sizeText(const QSizeF &size)
{
    return QStringLiteral("{%1, %2}").arg(QString::number(size.width()), QString::number(size.height()));
}

// The platform's integral rectangle: origin rounded down, far edges rounded up.
QRectF integralRect(const QRectF &rect)
{
    // A rectangle with zero or negative width or height gives a null rectangle. Example: (0.4,
    // 1.6, 10.2 × 3) becomes (0, 1, 11 × 4).
    if (rect.width() <= 0 || rect.height() <= 0)
        return {};
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

} // namespace

// Only the horizontal axis counts. A point width of zero or less gives NaN, and every caller that
// reads the first representation's dpi passes that NaN on.
float QVImage::Representation::dpi() const
{
    if (size.width() <= 0)
        return std::numeric_limits<float>::quiet_NaN();
    // Product in single precision, quotient in double, rounded up as single precision: 2480 pixels over
    // 595.2 points give exactly 300.
    const float product = float(pixels.width()) * 72.0f;
    return std::ceil(float(double(product) / size.width()));
}

// Shared through a shared_ptr by every copy of a decoded multi-frame image, so the remaining
// frames are decoded at most once for all of them. data holds the encoded file until then, and
// count is the frame count the reader reported.
struct QVImage::MoreFrames {
    QByteArray data;
    int count = 1;
    std::once_flag once;
    QList<Representation> rest; // frames after the first, once decoded
};

// Null pixels or a dpi of zero or less leave the image with no representations, which makes it a
// null image.
QVImage::QVImage(const QImage &pixels, double dpi)
{
    if (!pixels.isNull() && dpi > 0)
        m_representations.append({pixels, sizeAtDpi(pixels, dpi)});
}

QVImage::QVImage(const QList<Representation> &representations) : m_representations(representations) {}

// The size is taken as given, with no check.
QVImage::QVImage(const QImage &pixels, const QSizeF &size)
{
    if (!pixels.isNull())
        m_representations.append({pixels, size});
}

// Reads the whole file and hands the bytes to fromData. When the file cannot be opened, the error
// carries the file's own message.
QVImage QVImage::fromFile(const QString &path, QVError *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error =
                QVError::make(QVError::Ordinary,
                              qv::localize(QStringLiteral("The image could not be read: %1")).arg(file.errorString()));
        return {};
    }
    return fromData(file.readAll(), error);
}

QVImage QVImage::fromData(const QByteArray &data, QVError *error)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Automatic transformation is off, so the pixels stay as stored in the file.
    reader.setAutoTransform(false);
    int count = 1;
    QVImage image(readFrames(reader, 0, 0, &count));
    if (image.isNull()) {
        if (error)
            *error = QVError::make(
                QVError::Ordinary,
                qv::localize(QStringLiteral("The image could not be read: %1")).arg(reader.errorString()));
        return {};
    }
    // Only a multi-frame file keeps its bytes, which later decoding needs; a single frame leaves
    // m_more empty.
    if (count > 1) {
        image.m_more = std::make_shared<MoreFrames>();
        image.m_more->data = data;
        image.m_more->count = count;
    }
    return image;
}

QList<QVImage::Representation> QVImage::representations() const
{
    // A null image, or one that was not decoded from a multi-frame file, returns its list as it
    // is.
    if (!m_more || m_representations.isEmpty())
        return m_representations;
    MoreFrames &more = *m_more;
    // call_once makes threads that share m_more wait for a single decode of frames 1 to count−1.
    // The encoded bytes are cleared afterwards, so the data is never decoded twice.
    std::call_once(more.once, [&more] {
        QBuffer buffer;
        buffer.setData(more.data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(false);
        int count = 1;
        more.rest = readFrames(reader, 1, more.count - 1, &count);
        more.data.clear();
    });
    return m_representations + more.rest;
}

// Reports the count the reader gave, without decoding. It can be larger than
// representations().size() when a later frame fails to read.
int QVImage::frameCount() const
{
    if (m_representations.isEmpty())
        return 0;
    return m_more ? m_more->count : int(m_representations.size());
}

QSizeF QVImage::size() const
{
    // A default QSizeF is invalid, so an override that was never set falls through. A set size of
    // {0, 0} is valid and is returned as it is.
    if (m_size.isValid())
        return m_size;
    return m_representations.isEmpty() ? QSizeF(0, 0) : m_representations.first().size;
}

void QVImage::setSize(const QSizeF &size)
{
    m_size = size;
}

QImage QVImage::image() const
{
    return m_representations.isEmpty() ? QImage() : m_representations.first().pixels;
}

float QVImage::dpi() const
{
    return m_representations.isEmpty() ? std::numeric_limits<float>::quiet_NaN() : m_representations.first().dpi();
}

// Changes only the first representation's point size, rounding it up. At 300 dpi, 1000 pixels give
// 240 points and 1001 give 241. An override set with setSize still wins in size().
void QVImage::setDPI(double dpi)
{
    if (m_representations.isEmpty() || dpi <= 0 || m_representations.first().dpi() == float(dpi))
        return;
    Representation &first = m_representations.first();
    first.size = QSizeF(std::ceil(float(first.pixels.width() * 72.0 / dpi)),
                        std::ceil(float(first.pixels.height() * 72.0 / dpi)));
}

// The current dpi is rounded up from the width. Example: 600 pixels over 144 points make 300 dpi;
// for 72 dpi, 144/300×72 = 34.56, which becomes 35 points.
QSizeF QVImage::sizeForDPI(double dpi) const
{
    if (m_representations.isEmpty())
        return {};
    const Representation &first = m_representations.first();
    const double current = std::ceil(first.pixels.width() * 72.0 / first.size.width());
    QVLogInfo(QString::asprintf("current DPI %f", current));
    return QSizeF(std::ceil(float(first.size.width() / current * dpi)),
                  std::ceil(float(first.size.height() / current * dpi)));
}

// The largest width and the largest height of all representations, each found on its own. Calling
// it decodes any remaining frames.
QSize QVImage::realSize() const
{
    QSize largest(0, 0);
    for (const Representation &representation : representations())
        largest = largest.expandedTo(representation.pixels.size());
    return largest;
}

// Encodes only the first representation. A quality of -1 leaves the writer's default, and a failed
// write gives empty data.
QByteArray QVImage::encoded(const char *format, int quality) const
{
    QImage pixels = image();
    if (pixels.isNull())
        return {};
    // The file keeps the representation's resolution.
    const int dotsPerMetre = dotsPerMetreFromDpi(m_representations.first().dpi());
    pixels.setDotsPerMeterX(dotsPerMetre);
    pixels.setDotsPerMeterY(dotsPerMetre);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    return writer.write(pixels) ? data : QByteArray();
}

QByteArray QVImage::dataForJPG(double compressionQuality) const
{
    // The 0…1 quality becomes 0…100: 0.85 gives 85.
    return encoded("jpeg", int(std::lround(std::clamp(compressionQuality, 0.0, 1.0) * 100)));
}

QByteArray QVImage::dataForPNG() const
{
    return encoded("png", -1);
}

QImage QVImage::blankPixels(const QSizeF &size)
{
    // One pixel per point; a fractional size keeps its points and rounds its pixels up.
    QImage pixels(qMax(1, int(std::ceil(size.width()))), qMax(1, int(std::ceil(size.height()))),
                  QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    return pixels;
}

// The source is in points and is turned into pixels by the ratio of pixels to points on each axis.
// At 200 pixels over 100 points, the source (10, 10, 50 × 50) reads pixels (20, 20, 100 × 100).
void QVImage::drawPart(QPainter &painter, const QRectF &target, const QRectF &source) const
{
    const QImage pixels = image();
    const QSizeF points = size();
    if (pixels.isNull() || points.width() <= 0 || points.height() <= 0)
        return;
    const double sx = pixels.width() / points.width();
    const double sy = pixels.height() / points.height();
    painter.drawImage(target, pixels,
                      QRectF(source.x() * sx, source.y() * sy, source.width() * sx, source.height() * sy));
}

QVImage QVImage::imageByScalingToSize(const QSizeF &target, bool proportionally, bool fill) const
{
    Q_UNUSED(fill)
    const QSizeF own = size();
    // An image that already fits on both axes comes back as it is, and is never enlarged.
    if (isNull() || (own.width() <= target.width() && own.height() <= target.height()))
        return *this;
    if (target.width() <= 0 || target.height() <= 0)
        return {};
    QImage pixels = blankPixels(target);
    {
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QRectF drawn(QPointF(0, 0), target);
        // Without proportional scaling the image is stretched over the whole target. Example for
        // the proportional case: 200 × 100 onto 50 × 50 gives factors 0.25 and 0.5, so 0.5 wins.
        // The image is drawn 100 × 50 at x = −25, and the side parts fall outside the pixels.
        if (proportionally) {
            // Cover the target: the larger factor wins and the overflow is cut off.
            const float factor = std::max(float(target.width() / own.width()), float(target.height() / own.height()));
            const QSizeF scaled(own.width() * factor, own.height() * factor);
            drawn =
                QRectF(QPointF((target.width() - scaled.width()) / 2, (target.height() - scaled.height()) / 2), scaled);
        }
        drawPart(painter, drawn, QRectF(QPointF(0, 0), own));
    }
    return QVImage(pixels, target);
}

// Example: an own size of 200 × 100 (aspect 2) in bounds of 100 × 100 (aspect 1) gives 100 × 50; a
// taller image is fitted to the height instead.
QSizeF QVImage::sizeThatFits(const QSizeF &bounds) const
{
    const QSizeF own = size();
    if (own.width() <= 0 || own.height() <= 0 || bounds.height() <= 0)
        return {0, 0};
    const double aspect = own.width() / own.height();
    if (aspect > bounds.width() / bounds.height())
        return {bounds.width(), bounds.width() / aspect};
    return {aspect * bounds.height(), bounds.height()};
}

// Changes only the reported size, which may grow beyond the image's own size; the pixels stay as
// they are. Zero sizes or zero bound height set {0, 0}.
void QVImage::bringToSize(const QSizeF &bounds)
{
    setSize(sizeThatFits(bounds));
}

QVImage QVImage::fitToSize(const QSizeF &bounds) const
{
    const QSizeF own = size();
    // The image comes back as it is only when both bounds are larger than its size. Otherwise it
    // is redrawn to the fitted size.
    if (isNull() || (bounds.width() > own.width() && bounds.height() > own.height()))
        return *this;
    const QSizeF fitted = sizeThatFits(bounds);
    if (fitted.width() <= 0 || fitted.height() <= 0)
        return {};
    QImage pixels = blankPixels(fitted);
    {
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawPart(painter, QRectF(QPointF(0, 0), fitted), QRectF(QPointF(0, 0), own));
    }
    return QVImage(pixels, fitted);
}

// Unlike fitToSize, this also sets this image's own size to the fitted one, and it returns a null
// image for empty sizes. The aspects are compared in single precision.
QVImage QVImage::scaleToSize(const QSizeF &bounds)
{
    const QSizeF own = size();
    if (isNull() || own.width() <= 0 || own.height() <= 0 || bounds.width() <= 0 || bounds.height() <= 0)
        return {};
    const float aspect = float(own.width() / own.height());
    const QSizeF fitted = aspect > float(bounds.width() / bounds.height())
                              ? QSizeF(bounds.width(), bounds.width() / aspect)
                              : QSizeF(aspect * bounds.height(), bounds.height());
    setSize(fitted);
    QImage pixels = blankPixels(fitted);
    {
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The own size is now the fitted one, so the whole image lands on the whole new one.
        drawPart(painter, QRectF(QPointF(0, 0), fitted), QRectF(QPointF(0, 0), fitted));
    }
    return QVImage(pixels, fitted);
}

QVImage QVImage::imageOnColor(const QColor &color) const
{
    const QSizeF own = size();
    if (isNull() || own.width() <= 0 || own.height() <= 0)
        return {};
    QImage pixels = blankPixels(own);
    {
        QPainter painter(&pixels);
        // The colour is filled first, and the image is drawn over it in the default source-over
        // mode, so the image's transparent parts show the colour.
        painter.fillRect(QRectF(QPointF(0, 0), own), color);
        drawPart(painter, QRectF(QPointF(0, 0), own), QRectF(QPointF(0, 0), own));
    }
    return QVImage(pixels, own);
}

// Fits the image into rect with its aspect kept, centres it and makes it integral. A scale of 0
// never enlarges. Example: 50 × 50 in (0, 0, 200 × 100) fits at 100 × 100, is held at 50 × 50 and
// is centred at (75, 25). Any other scale allows enlarging, and its value is not otherwise used.
QRectF QVImage::proportionalRect(const QRectF &rect, double scale) const
{
    const QSizeF own = size();
    if (own.width() <= 0 || own.height() <= 0 || rect.width() <= 0 || rect.height() <= 0)
        return {};
    QSizeF fitted;
    if (float(own.width() / own.height()) > float(rect.width() / rect.height()))
        fitted = QSizeF(rect.width(), rect.width() * own.height() / own.width());
    else
        fitted = QSizeF(rect.height() * own.width() / own.height(), rect.height());
    if (scale == 0 && (fitted.width() > own.width() || fitted.height() > own.height()))
        fitted = own; // never enlarged
    const QRectF centred(
        QPointF(rect.x() + (rect.width() - fitted.width()) / 2, rect.y() + (rect.height() - fitted.height()) / 2),
        fitted);
    return integralRect(centred);
}

void QVImage::drawProportionalInRect(QPainter &painter, const QRectF &rect, QPainter::CompositionMode mode,
                                     double scale) const
{
    const QRectF target = proportionalRect(rect, scale);
    if (target.isEmpty())
        return;
    // Saving and restoring keeps the forced composition mode and opacity from lasting past this
    // draw.
    painter.save();
    painter.setCompositionMode(mode);
    painter.setOpacity(1.0);
    drawPart(painter, target, QRectF(QPointF(0, 0), size()));
    painter.restore();
}

QVImage QVImage::imageWithAlpha(double alpha) const
{
    const QSizeF own = size();
    if (isNull() || own.width() <= 0 || own.height() <= 0)
        return {};
    QImage pixels = blankPixels(own);
    {
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Source mode replaces the transparent blank with the image's pixels multiplied by alpha,
        // so the result's opacity is alpha times the image's own.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setOpacity(alpha);
        drawPart(painter, QRectF(QPointF(0, 0), own), QRectF(QPointF(0, 0), own));
    }
    return QVImage(pixels, own);
}

QVImage QVImage::imageWithColor(const QColor &color) const
{
    const QSizeF own = size();
    // The key joins the colour and the size, so a resized named image gets its own cached tint.
    // Images without a name are neither looked up nor stored.
    const QString key = qv::colorKey(color) + QLatin1Char('-') + sizeText(own);
    if (!m_name.isEmpty()) {
        QMutexLocker locker(&s_tintCacheLock);
        const auto byName = s_tintCache.constFind(m_name);
        if (byName != s_tintCache.constEnd()) {
            const auto found = byName->constFind(key);
            if (found != byName->constEnd())
                return *found;
        }
    }
    if (isNull() || own.width() <= 0 || own.height() <= 0)
        return {};
    QImage pixels = blankPixels(own);
    {
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(QRectF(QPointF(0, 0), own), color);
        // Destination-atop keeps the colour where the image is opaque, with the image's transparency.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationAtop);
        drawPart(painter, QRectF(QPointF(0, 0), own), QRectF(QPointF(0, 0), own));
    }
    QVImage tinted(pixels, own);
    if (!m_name.isEmpty()) {
        QMutexLocker locker(&s_tintCacheLock);
        s_tintCache[m_name].insert(key, tinted);
    }
    return tinted;
}

// Draws a stretchable image in three parts: a left cap of width offset and a right cap, each kept
// at its own width; between them the middle strip is repeated at its own width, and the last copy
// is cut to fit. All parts are stretched to the rect's height. Example: an image 30 wide with
// offset 10 has a middle of 10; a rect 65 wide leaves 45, which gives 4 copies and a rest of 5.
void QVImage::drawTiledInRect(QPainter &painter, const QRectF &rect, double offset) const
{
    const QSizeF own = size();
    const double o = offset;
    const double middle = own.width() - 2 * o;
    const double space = rect.width() - 2 * o;
    if (isNull() || own.height() <= 0 || middle <= 0 || o < 0)
        return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const double x = rect.x();
    const double y = rect.y();
    const double h = rect.height();
    drawPart(painter, QRectF(x, y, o, h), QRectF(0, 0, o, own.height()));
    // A rect narrower than twice the offset gets no middle copies, only the two caps.
    const int copies = space > 0 ? int(space / middle) : 0;
    for (int i = 0; i < copies; ++i)
        drawPart(painter, QRectF(x + o + i * middle, y, middle, h), QRectF(o, 0, middle, own.height()));
    const double rest = space - copies * middle;
    if (rest > 0)
        drawPart(painter, QRectF(x + o + copies * middle, y, rest, h), QRectF(o, 0, rest, own.height()));
    drawPart(painter, QRectF(x + rect.width() - o, y, o, h), QRectF(own.width() - o, 0, o, own.height()));
    painter.restore();
}
