#pragma once
// Read access to one PDF: page count, document Creator and Producer, per page the media and crop boxes, the
// rotation, the words with their boxes and fonts, the page text assembled from them, and the link
// annotations. Boxes are in page space (PDF points, origin at the bottom left, unrotated). Text comes from
// poppler-cpp, links from qpdf (opened on first need). One instance per thread; several may exist at once.

#include "platform/pdf/PdfPageGeometry.h"

#include "kit/QVError.h"
#include "kit/RegularFile.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

struct PdfWord {
    QString text;
    QRectF box;              // page space
    QList<QRectF> charBoxes; // page space, one per UTF-16 unit of `text`
    QString fontName;
    double fontSize = 0;
    bool spaceAfter = false;
};

struct PdfTextFont {
    QString name;
    double pointSize = 0;
    bool operator==(const PdfTextFont &other) const = default;
};

// The text of one page as a reader sees it: words joined by blanks, lines by line feeds. Every UTF-16 unit
// has a box (empty for the blanks and line feeds put in between words) and a font index into `fonts`
// (-1 for those inserted characters).
struct PdfPageText {
    QString text;
    QList<QRectF> unitBoxes;
    QList<qint16> unitFonts;
    QList<PdfTextFont> fonts;
    QList<PdfWord> words;
    // Why the page was read only in part or not at all (a limit reached, PdfDocument::Limits); empty when whole.
    QString limitReached;
};

struct PdfLink {
    QRectF rect; // page space
    QString uri; // the URI action's target as written
};

struct PdfPageInfo {
    QRectF mediaBox;
    QRectF cropBox;
    int rotation = 0; // 0, 90, 180 or 270
    // Geometry of the shown page (crop box, rotation) at `scale` view units per point.
    PdfPageGeometry geometry(double scale = 1.0) const { return PdfPageGeometry(cropBox, rotation, scale); }
};

class PdfDocument {
public:
    // What one page may cost. A page whose content (its content streams and the forms it draws, each form at every
    // draw, as poppler unpacks it again each time) unpacks to more than `streamBytes` is neither read nor rendered;
    // one with an image larger than `imageBytes` unpacked is not rendered (its text is read: reading text never
    // unpacks images); reading or rendering stops after `pageMilliseconds`. The sizes are measured before poppler
    // sees the page: a small file whose one stream unpacks to gigabytes held a lane for minutes. Reading the text of
    // all pages of one document stops after `documentMilliseconds` in all (what was read by then is kept): 500 pages
    // each near its own limit would hold a lane for hours.
    struct Limits {
        qint64 streamBytes = 64 * 1024 * 1024;
        qint64 imageBytes = 512 * 1024 * 1024;
        int pageMilliseconds = 20000;
        int documentMilliseconds = 60000;
    };
    static Limits limits();
    // For tests, which lower them to show each refusal with a small file.
    static void setLimits(const Limits &limits);

    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    // The error code of a PDF locked by a password.
    static constexpr int kLockedError = 3201;
    // Null with `error` set when the file cannot be read, is no PDF or is locked by a password (kLockedError).
    // Only a regular file is read, opened without blocking (a FIFO or device put in its place, as into a library's
    // file store, would hold the reading thread for good), and no link unless `links` follows them.
    static std::unique_ptr<PdfDocument> openFile(const QString &path, QVError *error = nullptr,
                                                 qv::Links links = qv::Links::Refuse);
    static std::unique_ptr<PdfDocument> openData(const QByteArray &data, QVError *error = nullptr);

    int pageCount() const;
    QString creator() const;
    QString producer() const;
    QString title() const;

    // Out-of-range pages answer an empty info, text or list.
    PdfPageInfo pageInfo(int page) const;
    // The words of a page, or only its text with the boxes and fonts of its units (no word list: less to make
    // for a reader of the whole text).
    enum class TextParts { WithWords, TextOnly };
    PdfPageText pageText(int page, TextParts parts = TextParts::WithWords) const;
    QList<PdfLink> links(int page) const;
    // The shown page (crop box, rotation) as an image at `dpi`, white behind; null out of range, when a limit
    // refuses the page, or when rendering took too long (`limitReached` then says why).
    QImage renderPage(int page, double dpi, QString *limitReached = nullptr) const;
    // The shown page's size in points: the crop box, width and height swapped for a quarter turn; empty out of
    // range.
    QSizeF shownPageSize(int page) const;
    // The shown page scaled onto exactly `pixels` (each axis on its own, so rounding leaves no stray row or
    // column), on white paper, as ARGB32; null out of range, when poppler renders nothing, or when a limit stops it
    // (`limitReached` then says why).
    QImage renderPage(int page, const QSize &pixels, QString *limitReached = nullptr) const;
    // Every limit a page of this document reached so far, once each, in the order met.
    QStringList limitsReached() const;

    const QByteArray &data() const { return m_data; }

private:
    PdfDocument() = default;
    struct Private;
    std::unique_ptr<Private> m_d;
    QByteArray m_data;
};
