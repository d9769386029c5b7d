// Images: resolution, scaling, proportional and three-part drawing, tinting, and the palette's colour keys.

#include "kit/QVImage.h"
#include "kit/Color.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <vector>

namespace {

// An opaque image whose columns [from, to) have a colour each, one pixel per point.
QImage columns(int width, int height, const QList<std::tuple<int, int, QColor>> &bands)
{
    // Starts black so columns outside every band stay black. A later band overwrites an earlier
    // one where they overlap.
    QImage pixels(width, height, QImage::Format_ARGB32);
    pixels.fill(Qt::black);
    for (const auto &[from, to, color] : bands) {
        for (int x = from; x < to; ++x) {
            for (int y = 0; y < height; ++y)
                pixels.setPixelColor(x, y, color);
        }
    }
    return pixels;
}

QColor at(const QVImage &image, int x, int y)
{
    return image.image().pixelColor(x, y);
}

// A grey TIFF of several pages, each {width, height, dpi}, as scanners write them.
bool writeMultiPageTiff(const QString &path, const QList<std::array<int, 3>> &pages)
{
    // Returns false only if the file cannot be opened. Field and scanline writes are not checked.
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return false;
    for (qsizetype page = 0; page < pages.size(); ++page) {
        const auto [width, height, dpi] = pages.at(page);
        // Each page is 8-bit grey with every pixel 128, its resolution given per inch, and it is
        // marked as one page of pages.size().
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(dpi));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(dpi));
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, int(page), int(pages.size()));
        std::vector<unsigned char> row(size_t(width), 128);
        for (int y = 0; y < height; ++y)
            TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
        // Writing the directory ends the page, so the next iteration starts a new one.
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return true;
}

} // namespace

TEST(QVImage, ResolutionFromPixelsAndPoints)
{
    // 2480 pixels over 595.2 points: 2480 / 595.2 × 72 = 300 dpi.
    const QVImage scan(QImage(2480, 10, QImage::Format_RGB32), QSizeF(595.2, 2.4));
    EXPECT_EQ(scan.dpi(), 300.0f);
    // Without a point size one pixel is one point, so 72 dpi. An empty image reports NaN.
    EXPECT_EQ(QVImage(QImage(100, 50, QImage::Format_RGB32)).dpi(), 72.0f);
    EXPECT_TRUE(std::isnan(QVImage().dpi()));

    QVImage resized(QImage(600, 300, QImage::Format_RGB32));
    // setDPI keeps the pixels and changes the point size: 600 pixels at 144 dpi are 300 points.
    resized.setDPI(144);
    EXPECT_EQ(resized.representations().first().size, QSizeF(300, 150));
    EXPECT_EQ(resized.dpi(), 144.0f);
    EXPECT_EQ(resized.sizeForDPI(72), QSizeF(150, 75));
    // realSize is the pixel size, and 0 × 0 for an empty image.
    EXPECT_EQ(resized.realSize(), QSize(600, 300));
    EXPECT_EQ(QVImage().realSize(), QSize(0, 0));
}

TEST(QVImage, FilesKeepTheirResolution)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Row {
        const char *name;
        const char *format;
        int dotsPerMetre; // 0: none recorded
        float expectedDpi;
    };
    // Dots per metre round to the dpi: 11811 × 0.0254 ≈ 300, 2835 ≈ 72, 5906 ≈ 150. A format that
    // records none reads as 72 dpi.
    const Row rows[] = {
        {"TIFF at 300 dpi", "tiff", 11811, 300}, {"TIFF at 72 dpi", "tiff", 2835, 72},
        {"PNG at 150 dpi", "png", 5906, 150},    {"JPEG at 300 dpi", "jpeg", 11811, 300},
        {"WebP records none", "webp", 0, 72},
    };
    for (const Row &row : rows) {
        QImage pixels(2480, 20, QImage::Format_RGB32);
        pixels.fill(Qt::white);
        // Rows with 0 keep Qt's default density.
        if (row.dotsPerMetre) {
            pixels.setDotsPerMeterX(row.dotsPerMetre);
            pixels.setDotsPerMeterY(row.dotsPerMetre);
        }
        const QString path =
            folder.filePath(QString::fromLatin1(row.name) + QLatin1Char('.') + QLatin1String(row.format));
        ASSERT_TRUE(pixels.save(path, row.format)) << row.name;
        QVError error;
        const QVImage image = QVImage::fromFile(path, &error);
        ASSERT_FALSE(image.isNull()) << row.name << " " << error.localizedDescription().toStdString();
        EXPECT_EQ(image.dpi(), row.expectedDpi) << row.name;
        // The point width follows from pixels and dpi, e.g. 2480 × 72 / 300 = 595.2.
        EXPECT_NEAR(image.size().width(), 2480 * 72.0 / row.expectedDpi, 1e-9) << row.name;
    }

    // Every page of a scanned TIFF is a representation with its own resolution.
    const QString scanned = folder.filePath(QStringLiteral("two pages.tiff"));
    // The pages differ in size and resolution. The image as a whole reports the first page's dpi.
    ASSERT_TRUE(writeMultiPageTiff(scanned, {{2480, 40, 300}, {1240, 30, 150}}));
    const QVImage pages = QVImage::fromFile(scanned);
    EXPECT_EQ(pages.frameCount(), 2);
    ASSERT_EQ(pages.representations().size(), 2);
    EXPECT_EQ(pages.representations().at(1).pixels.width(), 1240);
    EXPECT_EQ(pages.representations().at(1).dpi(), 150.0f);
    EXPECT_EQ(pages.dpi(), 300.0f);
    EXPECT_EQ(pages.realSize(), QSize(2480, 40));

    // A 20-page scan: the first page is there at once, the others come when asked for (the whole file
    // used to be decoded for the first page alone), also through a copy.
    QList<std::array<int, 3>> twenty;
    for (int page = 0; page < 20; ++page)
        twenty.append({1000 + page, 30, 300});
    const QString long20 = folder.filePath(QStringLiteral("twenty.tiff"));
    ASSERT_TRUE(writeMultiPageTiff(long20, twenty));
    const QVImage first = QVImage::fromFile(long20);
    EXPECT_EQ(first.frameCount(), 20);
    EXPECT_EQ(first.image().width(), 1000);
    const QVImage copy = first;
    const auto all = copy.representations();
    ASSERT_EQ(all.size(), 20);
    EXPECT_EQ(all.last().pixels.width(), 1019);
    // The original sees the pages its copy loaded.
    EXPECT_EQ(first.representations().size(), 20);
    // With all pages in, realSize is 1019 × 30, the widest page, just as the two-page scan
    // reported its wider first page.
    EXPECT_EQ(first.realSize(), QSize(1019, 30));

    // Our own encoding keeps the resolution.
    const QVImage scan(QImage(2480, 20, QImage::Format_RGB32), 300.0);
    // PNG and JPEG data written by QVImage read back at 300 dpi.
    EXPECT_EQ(QVImage::fromData(scan.dataForPNG()).dpi(), 300.0f);
    EXPECT_EQ(QVImage::fromData(scan.dataForJPG(0.8)).dpi(), 300.0f);

    QVError error;
    // Bytes that no decoder accepts give a null image and set the error.
    EXPECT_TRUE(QVImage::fromData(QByteArray("not an image"), &error).isNull());
    EXPECT_TRUE(error.isValid());
}

TEST(QVImage, ScalingCoversOrStretches)
{
    // 100 × 50, a green marker in the first 10 columns, red to column 50, blue after.
    const QVImage image(columns(100, 50, {{0, 10, Qt::green}, {10, 50, Qt::red}, {50, 100, Qt::blue}}));

    const QVImage covered = image.imageByScalingToSize(QSizeF(40, 40), true);
    EXPECT_EQ(covered.size(), QSizeF(40, 40));
    // Drawn 80 × 40 from x = −20: the marker (x −20…−12) is cut off, red runs to x = 20.
    EXPECT_EQ(at(covered, 0, 20), QColor(Qt::red));
    EXPECT_EQ(at(covered, 18, 20), QColor(Qt::red));
    EXPECT_EQ(at(covered, 22, 20), QColor(Qt::blue));

    // Without covering, the image is squeezed to 40 × 40, so 100 columns become 40 and each band
    // keeps 0.4 of its width.
    const QVImage stretched = image.imageByScalingToSize(QSizeF(40, 40), false);
    EXPECT_EQ(stretched.size(), QSizeF(40, 40));
    EXPECT_EQ(at(stretched, 1, 20), QColor(Qt::green)); // 10 columns × 0.4
    EXPECT_EQ(at(stretched, 10, 20), QColor(Qt::red));

    // A 200 × 100 target has the image's own aspect. The result shares the original's pixels, as
    // the equal cache keys show.
    const QVImage same = image.imageByScalingToSize(QSizeF(200, 100), true);
    EXPECT_EQ(same.image().cacheKey(), image.image().cacheKey());

    // sizeThatFits keeps the 2:1 aspect within the box and may enlarge: 40 × 40 gives 40 × 20, and
    // 400 × 100 gives 200 × 100.
    EXPECT_EQ(image.sizeThatFits(QSizeF(40, 40)), QSizeF(40, 20));
    EXPECT_EQ(image.sizeThatFits(QSizeF(400, 100)), QSizeF(200, 100));
    // fitToSize leaves an image that already fits untouched and shrinks one that does not.
    EXPECT_EQ(image.fitToSize(QSizeF(101, 51)).image().cacheKey(), image.image().cacheKey());
    EXPECT_EQ(image.fitToSize(QSizeF(40, 40)).size(), QSizeF(40, 20));
    // scaleToSize changes the image in place and returns it, unlike the const forms above.
    QVImage scaled = image;
    EXPECT_EQ(scaled.scaleToSize(QSizeF(40, 40)).size(), QSizeF(40, 20));
    EXPECT_EQ(scaled.size(), QSizeF(40, 20));
}

TEST(QVImage, ProportionalDrawing)
{
    const QVImage icon(columns(16, 16, {{0, 16, Qt::red}}));
    // With 0 the image keeps its own size and is centred, so 16 in 64 starts at 24. With 1 it
    // fills the rect.
    EXPECT_EQ(icon.proportionalRect(QRectF(0, 0, 64, 64), 0), QRectF(24, 24, 16, 16));
    EXPECT_EQ(icon.proportionalRect(QRectF(0, 0, 64, 64), 1), QRectF(0, 0, 64, 64));
    const QVImage wide(QImage(100, 50, QImage::Format_RGB32));
    // 30 / 100 scales the height to 15, centred at y 7.5. Rounding outward gives y 7 and height
    // 16.
    EXPECT_EQ(wide.proportionalRect(QRectF(0, 0, 30, 30), 0), QRectF(0, 7, 30, 16)); // 7.5…22.5 made integral

    QImage canvas(64, 64, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        icon.drawProportionalInRect(painter, QRectF(0, 0, 64, 64));
    }
    // Pixels 24 to 39 are red, and the white around them is untouched.
    EXPECT_EQ(canvas.pixelColor(23, 30), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(24, 24), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(39, 39), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(40, 40), QColor(Qt::white));
}

TEST(QVImage, ThreePartDrawing)
{
    // Caps of 12 points (red, blue) around a 6-point green middle; a 50-point target repeats the middle.
    const QVImage bar(columns(30, 4, {{0, 12, Qt::red}, {12, 18, Qt::green}, {18, 30, Qt::blue}}));
    QImage canvas(50, 4, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        bar.drawTiledInRect(painter, QRectF(0, 0, 50, 4));
    }
    // The red cap fills columns 0 to 11, green repeats from 12 to 37, and the blue cap takes the
    // last 12 columns, 38 to 49.
    EXPECT_EQ(canvas.pixelColor(11, 2), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(12, 2), QColor(Qt::green));
    EXPECT_EQ(canvas.pixelColor(37, 2), QColor(Qt::green));
    EXPECT_EQ(canvas.pixelColor(38, 2), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(49, 2), QColor(Qt::blue));
}

TEST(QVImage, BackgroundsAlphaAndTint)
{
    QImage pixels(8, 8, QImage::Format_ARGB32);
    pixels.fill(Qt::transparent);
    pixels.setPixelColor(1, 1, QColor(0, 0, 0, 255));
    pixels.setPixelColor(2, 2, QColor(0, 0, 0, 128));
    QVImage mark(pixels);

    // Transparent pixels take the background colour, and opaque ones keep theirs.
    const QVImage onWhite = mark.imageOnColor(Qt::white);
    EXPECT_EQ(at(onWhite, 0, 0), QColor(Qt::white));
    EXPECT_EQ(at(onWhite, 1, 1), QColor(Qt::black));
    // A zero point width makes imageOnColor give a null image.
    EXPECT_TRUE(QVImage(pixels, QSizeF(0, 8)).imageOnColor(Qt::white).isNull());

    // imageWithAlpha scales opacity, so the opaque pixel comes out at about half alpha.
    EXPECT_NEAR(at(mark.imageWithAlpha(0.5), 1, 1).alphaF(), 0.5, 0.01);

    // Tinting keeps each pixel's alpha and replaces its colour, so the half-transparent pixel
    // stays near 128 alpha with full red.
    const QVImage tinted = mark.imageWithColor(Qt::red);
    EXPECT_EQ(at(tinted, 1, 1), QColor(Qt::red));
    EXPECT_EQ(at(tinted, 0, 0).alpha(), 0);
    EXPECT_NEAR(at(tinted, 2, 2).alpha(), 128, 1);
    EXPECT_EQ(at(tinted, 2, 2).red(), 255);
    // Unnamed images are tinted anew each time; named ones are answered from the cache.
    EXPECT_NE(mark.imageWithColor(Qt::red).image().cacheKey(), tinted.image().cacheKey());
    // From here the name keys a cache per colour: repeated tints share pixels, and different
    // colours do not.
    mark.setName(QStringLiteral("Unpaid"));
    const QVImage white = mark.imageWithColor(Qt::white);
    EXPECT_EQ(mark.imageWithColor(Qt::white).image().cacheKey(), white.image().cacheKey());
    const QVImage green = mark.imageWithColor(Qt::green);
    EXPECT_NE(green.image().cacheKey(), white.image().cacheKey());
    EXPECT_EQ(at(green, 1, 1), QColor(Qt::green));
    EXPECT_EQ(mark.imageWithColor(Qt::green).image().cacheKey(), green.image().cacheKey());
}

TEST(QVColor, KeysAndPalette)
{
    struct Row {
        const char *name;
        QColor color;
        const char *key;
    };
    // Keys are #rrggbbaa in lower-case hex. whiteColor(w) gives a grey of level w, and
    // whiteColor(1, a) gives white with alpha a, so 0.5 maps to 7f.
    const Row rows[] = {
        {"opaque red", QColor(Qt::red), "#ff0000ff"},
        {"white 0.5", qv::whiteColor(0.5), "#7f7f7fff"},
        {"half transparent white", qv::whiteColor(1, 0.5), "#ffffff7f"},
        {"8-bit value kept", QColor(12, 34, 56, 78), "#0c22384e"},
        {"divider", qv::ordaloDividerColor(), "#d3d3d3ff"},
        {"amount", qv::amountColor(), "#ff7f00ff"},
        {"tax", qv::taxColor(), "#7f007fff"},
        {"date", qv::dateColor(), "#00ff00ff"},
        {"background", qv::ordaloBackgroundColor(), "#f9f9f9ff"},
        {"product", qv::ordaloColor(), "#2ca1c0ff"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(qv::colorKey(row.color).toStdString(), row.key) << row.name;

    // Each palette accessor returns a reference to the same object on every call.
    EXPECT_EQ(&qv::amountColor(), &qv::amountColor());
    EXPECT_EQ(&qv::ordaloPDFViewBackground(), &qv::ordaloPDFViewBackground());
}
