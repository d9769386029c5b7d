/*
 * Builds a searchable scan PDF in memory with qpdf, one page per addPage call: the scanned image
 * drawn over the page box, then a text layer of runs set in Times-Roman with WinAnsi encoding,
 * invisible unless m_debug is on. close adds the document information, serializes the document and
 * saves it through AtomicSaveFile. Private holds the growing QPDF, one font object shared by all
 * pages, a translucent graphics state made on the first debug page, and the page count. close and
 * abandon release Private; after that pageCount answers 0, addPage does nothing and close fails.
 */
#include "platform/pdf/PdfScanWriter.h"

#include "kit/AtomicSaveFile.h"
#include "kit/FileWrite.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QHash>
#include <QImage>
#include <QtEndian>

#include <cmath>
#include <exception>

namespace {

// The pixels of a PNG as a PDF image can hold them without decoding: the concatenated IDAT data is a zlib
// stream with PNG row filters, which /FlateDecode with /Predictor 15 reads. Only 8-bit gray or RGB,
// not interlaced, as Qt writes those two formats.
struct PngPixels {
    QByteArray zlib;
    int width = 0;
    int height = 0;
    int colors = 0;
};

// Walks the chunks after the signature; each is a 4-byte big-endian length, a 4-byte type, the
// data and a 4-byte CRC, hence 12 bytes beyond the data. Fails on a wrong signature, a chunk
// running past the end, or an IHDR that is not 8-bit, non-interlaced gray or RGB; succeeds only
// with such an IHDR and at least one byte of IDAT data.
bool pngPixels(const QByteArray &png, PngPixels *out)
{
    static const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
    if (!png.startsWith(kSignature))
        return false;
    qsizetype at = kSignature.size();
    bool headerOk = false;
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        // Compared with what is left after this chunk's 12 extra bytes, in unsigned arithmetic, so
        // a huge length cannot wrap the sum.
        if (length > quint32(png.size() - at - 12))
            return false;
        const char *data = png.constData() + at + 8;
        if (type == "IHDR" && length >= 13) {
            out->width = int(qFromBigEndian<quint32>(data));
            out->height = int(qFromBigEndian<quint32>(data + 4));
            const int depth = quint8(data[8]);
            const int colorType = quint8(data[9]);
            const int interlace = quint8(data[12]);
            // Colour type 0 is gray with one component, 2 is RGB with three; any other type leaves
            // 0 and fails the header check.
            out->colors = colorType == 0 ? 1 : colorType == 2 ? 3 : 0;
            headerOk = depth == 8 && out->colors > 0 && interlace == 0;
            if (!headerOk)
                return false;
        } else if (type == "IDAT") {
            // Several IDAT chunks join into the one zlib stream.
            out->zlib.append(data, length);
        } else if (type == "IEND") {
            // Chunks after IEND are ignored.
            break;
        }
        at += 12 + qsizetype(length);
    }
    return headerOk && !out->zlib.isEmpty();
}

// Formats a content-stream number with at most three decimals and no trailing zeros: 72.5 gives
// "72.5", 612.0 gives "612", 0.24 gives "0.24"; magnitudes under 0.0005 print "0", so no "-0"
// appears.
QByteArray number(double value)
{
    if (std::abs(value) < 0.0005)
        return "0";
    QByteArray text = QByteArray::number(value, 'f', 3);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

// Parentheses and backslashes are escaped; every other byte, including the high WinAnsi bytes, is
// written as is.
QByteArray literalString(const QByteArray &bytes)
{
    QByteArray out("(");
    for (char c : bytes) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    out += ')';
    return out;
}

} // namespace

// Maps each UTF-16 unit to one byte for the WinAnsi-encoded font: printable ASCII and U+00A0 to
// U+00FF keep their code, the table supplies the 0x80 to 0x9F range, and anything else becomes
// '?'. A surrogate pair yields one '?', because the high half is replaced and the low half
// skipped; control characters such as tab or line feed also become '?'.
QByteArray PdfScanWriter::winAnsiBytes(const QString &text)
{
    // WinAnsi differs from Latin-1 only in 0x80 to 0x9F.
    static const QHash<char16_t, char> kSpecial = {
        {u'\u20AC', '\x80'}, {u'\u201A', '\x82'}, {u'\u0192', '\x83'}, {u'\u201E', '\x84'}, {u'\u2026', '\x85'},
        {u'\u2020', '\x86'}, {u'\u2021', '\x87'}, {u'\u02C6', '\x88'}, {u'\u2030', '\x89'}, {u'\u0160', '\x8A'},
        {u'\u2039', '\x8B'}, {u'\u0152', '\x8C'}, {u'\u017D', '\x8E'}, {u'\u2018', '\x91'}, {u'\u2019', '\x92'},
        {u'\u201C', '\x93'}, {u'\u201D', '\x94'}, {u'\u2022', '\x95'}, {u'\u2013', '\x96'}, {u'\u2014', '\x97'},
        {u'\u02DC', '\x98'}, {u'\u2122', '\x99'}, {u'\u0161', '\x9A'}, {u'\u203A', '\x9B'}, {u'\u0153', '\x9C'},
        {u'\u017E', '\x9E'}, {u'\u0178', '\x9F'}};
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF))
            bytes += char(u);
        else if (const auto it = kSpecial.constFind(u); it != kSpecial.constEnd())
            bytes += it.value();
        else if (!c.isLowSurrogate())
            bytes += '?';
    }
    return bytes;
}

struct PdfScanWriter::Private {
    QPDF pdf;
    // Made once in the constructor and referenced as /F1 by every page.
    QPDFObjectHandle font;
    // Created on the first page drawn in debug mode and shared by all later ones.
    QPDFObjectHandle debugState;
    int pages = 0;
};

PdfScanWriter::PdfScanWriter() : m_d(std::make_unique<Private>())
{
    // Starts from an empty document whose page tree addPage appends to.
    m_d->pdf.emptyPDF();
    m_d->font = m_d->pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"));
}

PdfScanWriter::~PdfScanWriter() = default;

int PdfScanWriter::pageCount() const
{
    // 0 once close or abandon has released Private.
    return m_d ? m_d->pages : 0;
}

void PdfScanWriter::addPage(const QRectF &box, const PdfScanImage &image, double dpi, const QList<PdfScanTextRun> &runs)
{
    if (!m_d)
        return;
    QPDF &pdf = m_d->pdf;
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    QByteArray content;

    // Encoding None makes a page with the text layer only and no image.
    if (image.encoding != PdfScanImage::Encoding::None) {
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
        QPDFObjectHandle dict = stream.getDict();
        QByteArray data;
        QPDFObjectHandle filter;
        QPDFObjectHandle parameters = QPDFObjectHandle::newNull();
        int colors = image.gray ? 1 : 3;
        PngPixels pixels;
        // JPEG bytes go into the stream as they are, under /DCTDecode.
        if (image.encoding == PdfScanImage::Encoding::JPEG) {
            data = image.bytes;
            filter = QPDFObjectHandle::newName("/DCTDecode");
        } else if (pngPixels(image.bytes, &pixels)) {
            data = pixels.zlib;
            colors = pixels.colors;
            filter = QPDFObjectHandle::newName("/FlateDecode");
            // Predictor 15 tells the reader that each row starts with a PNG filter byte; Columns
            // is the pixel width, so a 1000-pixel RGB row is 1 + 3000 bytes.
            parameters = QPDFObjectHandle::parse(QStringLiteral("<< /Predictor 15 /Colors %1 /BitsPerComponent 8 "
                                                                "/Columns %2 >>")
                                                     .arg(colors)
                                                     .arg(pixels.width)
                                                     .toStdString());
        } else {
            // Not a PNG we can pass through: the decoded pixels, compressed when the file is written.
            QImage decoded = QImage::fromData(image.bytes)
                                 .convertToFormat(image.gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
            // Row by row because Qt pads scan lines to 4 bytes: of a 1001-pixel RGB line only 3003
            // of its 3004 bytes are taken.
            for (int y = 0; y < decoded.height(); ++y)
                data.append(reinterpret_cast<const char *>(decoded.constScanLine(y)),
                            decoded.width() * (image.gray ? 1 : 3));
            filter = QPDFObjectHandle::newNull();
        }
        stream.replaceStreamData(data.toStdString(), filter, parameters);
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        // Width and height come from `image`, not from the data, so they must match the pixels
        // those bytes hold.
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colors == 1 ? "/DeviceGray" : "/DeviceRGB"));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im0", stream);
        resources.replaceKey("/XObject", xobjects);
        // An image fills the unit square, so cm scales it to the box and moves it to the box's
        // corner: a 612 × 792 box at the origin gives "q 612 0 0 792 0 0 cm /Im0 Do Q".
        content += "q " + number(box.width()) + " 0 0 " + number(box.height()) + ' ' + number(box.x()) + ' ' +
                   number(box.y()) + " cm /Im0 Do Q\n";
    }

    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", m_d->font);
    resources.replaceKey("/Font", fonts);
    if (m_debug) {
        if (m_d->debugState.isNull() || !m_d->debugState.isInitialized())
            m_d->debugState = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /ExtGState /ca 0.2 >>"));
        QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
        states.replaceKey("/GS1", m_d->debugState);
        resources.replaceKey("/ExtGState", states);
    }

    // Runs are placed in units of 1/dpi inch from the box corner: at 300 dpi the scale is 0.24, so
    // 1500 units land 360 points in. A dpi of 0 or less takes the units as points.
    const double scale = dpi > 0 ? 72.0 / dpi : 1.0;
    content += "q " + number(scale) + " 0 0 " + number(scale) + ' ' + number(box.x()) + ' ' + number(box.y()) + " cm\n";
    try {
        for (const PdfScanTextRun &run : runs) {
            // Empty text and a font size that is zero, negative, infinite or NaN skip the run.
            if (run.text.isEmpty() || run.fontSize <= 0 || !std::isfinite(run.fontSize))
                continue;
            if (m_debug) {
                const QRectF &f = run.box;
                // Debug only: the run's box in green and a blue band from the baseline up by
                // textHeight, both at the 0.2 fill opacity of /GS1.
                content += "q /GS1 gs 0 1 0 rg " + number(f.x()) + ' ' + number(f.y()) + ' ' + number(f.width()) + ' ' +
                           number(f.height()) + " re f 0 0 1 rg " + number(f.x()) + ' ' + number(run.origin.y()) + ' ' +
                           number(f.width()) + ' ' + number(run.textHeight) + " re f Q\n";
            }
            // Render mode 3 paints no glyphs, so the text can be found while only the scan shows;
            // debug draws it red in mode 0 instead. Tm only moves the origin, so the glyph size
            // comes from Tf alone.
            content += "BT " + QByteArray(m_debug ? "0 Tr 1 0 0 rg" : "3 Tr") + " /F1 " + number(run.fontSize) +
                       " Tf 1 0 0 1 " + number(run.origin.x()) + ' ' + number(run.origin.y()) + " Tm " +
                       literalString(winAnsiBytes(run.text)) + " Tj ET\n";
        }
    } catch (const std::exception &exception) {
        // Runs already written stay, and the page is still added.
        QVLogError(QStringLiteral("Exception while drawing words: %1").arg(QString::fromUtf8(exception.what())));
    }
    // Closes the q opened for the scaling, also after an exception.
    content += "Q\n";

    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page >>"));
    // Rectangle takes lower left then upper right; QRectF's top() is the smaller y, so a box
    // (0,0,612,792) gives [0 0 612 792].
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(
                                     QPDFObjectHandle::Rectangle(box.left(), box.top(), box.right(), box.bottom())));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.toStdString()));
    QPDFPageDocumentHelper(pdf).addPage(page, false);
    ++m_d->pages;
}

// Each failure path is logged, reported with `errorCode` and releases Private, so a writer can be
// closed only once, successfully or not.
bool PdfScanWriter::close(const QString &fileName, int errorCode, QVError *error)
{
    auto fail = [&](const QString &message) {
        QVLogError(message);
        if (error)
            *error = QVError::make(errorCode, message);
        m_d.reset();
        return false;
    };
    if (!m_d)
        return fail(qv::localize(QStringLiteral("OCR writer already closed")));
    QByteArray bytes;
    try {
        QPDF &pdf = m_d->pdf;
        QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        // Empty title and creator are left out of /Info rather than written as empty strings.
        if (!m_title.isEmpty())
            info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(m_title.toStdString()));
        if (!m_creator.isEmpty())
            info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(m_creator.toStdString()));
        pdf.getTrailer().replaceKey("/Info", info);
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        // The page images are already compressed (JPEG, or PNG rows with their predictor): keep them as they
        // are; only the content streams get compressed.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(true);
        writer.write();
        const auto buffer = writer.getBufferSharedPointer();
        bytes = QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception &exception) {
        return fail(qv::localize(QStringLiteral("OCR PDF not written: %1")).arg(QString::fromUtf8(exception.what())));
    }
    // Private is released before the file is written, so the writer counts as closed whatever the
    // save does.
    m_d.reset();
    AtomicSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || !qv::writeAll(file, bytes) || !file.commit())
        return fail(qv::localize(QStringLiteral("OCR PDF not written to %1: %2")).arg(fileName, file.errorString()));
    return true;
}

void PdfScanWriter::abandon()
{
    // Drops the document unwritten; later addPage calls do nothing and close fails.
    m_d.reset();
}
