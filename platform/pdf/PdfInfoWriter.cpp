/*
 * Sets the Title entry of a PDF's document information with qpdf and, on request, strips page link
 * annotations whose URI action starts with "file:", then writes the whole document back to memory.
 * withTitle parses the bytes, makes sure the trailer has an /Info dictionary, sets the title,
 * optionally filters each page's /Annots array through dropFileLinksOf, and serializes. Any
 * exception qpdf throws on the way is logged, and the input bytes are returned unchanged.
 */
#include "platform/pdf/PdfInfoWriter.h"

#include "kit/Log.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <vector>

namespace {

// Removes every link annotation whose action opens a "file:" address.
void dropFileLinksOf(QPDF &document)
{
    for (QPDFObjectHandle page : document.getAllPages()) {
        QPDFObjectHandle annotations = page.getKey("/Annots");
        if (!annotations.isArray())
            continue;
        std::vector<QPDFObjectHandle> kept;
        bool dropped = false;
        for (QPDFObjectHandle annotation : annotations.getArrayAsVector()) {
            // An annotation that is no dictionary, or that has no /A dictionary or no string /URI,
            // yields an empty address and is kept.
            QPDFObjectHandle action = annotation.isDictionary() ? annotation.getKey("/A") : QPDFObjectHandle();
            QPDFObjectHandle uri = action.isDictionary() ? action.getKey("/URI") : QPDFObjectHandle();
            const QString address = uri.isString() ? QString::fromStdString(uri.getUTF8Value()).trimmed() : QString();
            if (address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
                dropped = true;
                continue;
            }
            kept.push_back(annotation);
        }
        // The array is rebuilt only when something was dropped, so pages without file links keep
        // their original /Annots object.
        if (dropped)
            page.replaceKey("/Annots", QPDFObjectHandle::newArray(kept));
    }
}

} // namespace

QByteArray PdfInfoWriter::withTitle(const QByteArray &pdf, const QString &title, bool dropFileLinks)
{
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.processMemoryFile("document.pdf", pdf.constData(), size_t(pdf.size()));
        QPDFObjectHandle trailer = document.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // A missing or non-dictionary /Info is replaced by a new indirect dictionary so the title
        // has a place to go.
        if (!info.isDictionary()) {
            info = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title.toStdString()));
        if (dropFileLinks)
            dropFileLinksOf(document);
        QPDFWriter writer(document);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception &e) {
        QVLogError(QStringLiteral("PDF title not written: %1").arg(QString::fromUtf8(e.what())));
        return pdf;
    }
}
