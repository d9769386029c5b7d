/*
 * Builds new PDF files with qpdf. A composer opens sources (each a QPDF with its page list at the
 * same index), an optional overlay read from its own copy of the bytes, and a list of page
 * layouts; write() then builds one page per layout in an empty document and saves it through
 * writeOut. join() appends the pages of every source that opens to the first one that opens and
 * saves that. writeOut serialises the whole document into memory before anything is written to the
 * path, and commits it through AtomicSaveFile.
 */
#include "platform/pdf/PdfComposer.h"

#include "kit/AtomicSaveFile.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QFile>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

// A path, or with a descriptor the file open there, read through a duplicate that qpdf keeps (and closes) for as long
// as it reads the source lazily.
std::unique_ptr<QPDF> openPDF(const QString &path, int descriptor = -1)
{
    // Stays null for a plain path; set only when a descriptor is given.
    FILE *file = nullptr;
    if (descriptor >= 0) {
        // The duplicate gets close-on-exec and belongs to this function; the caller's descriptor
        // is never closed here. On fdopen failure the duplicate is closed and errno tells which
        // call failed.
        const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        file = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
        if (!file) {
            if (copy >= 0)
                ::close(copy);
            QVLogWarn(QStringLiteral("PDF cannot be read: %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
            return nullptr;
        }
    }
    try {
        auto pdf = std::make_unique<QPDF>();
        pdf->setSuppressWarnings(true);
        const QByteArray name = QFile::encodeName(path);
        // std::exchange clears `file` as qpdf takes it with close_file true, so the catch closes
        // the FILE only when the throw came before the handover.
        if (file)
            pdf->processFile(name.constData(), std::exchange(file, nullptr), true);
        else
            pdf->processFile(name.constData());
        // A PDF with no pages counts as not opening, like an unreadable one.
        if (QPDFPageDocumentHelper(*pdf).getAllPages().empty())
            return nullptr;
        return pdf;
    } catch (const std::exception &e) {
        if (file)
            ::fclose(file);
        QVLogWarn(QStringLiteral("PDF cannot be read: %1: %2").arg(path, QString::fromUtf8(e.what())));
        return nullptr;
    }
}

std::string number(double value)
{
    // Numbers in content streams are written with four decimal places.
    return QUtil::double_to_string(value, 4);
}

bool writeOut(QPDF &pdf, const QString &path, QVError *error)
{
    QString reason;
    try {
        QPDFWriter writer(pdf);
        // Written into memory first, so the path is not touched before the whole output exists;
        // the ID is generated, not static.
        writer.setOutputMemory();
        writer.setStaticID(false);
        writer.write();
        // qpdf leaves deleting the buffer to the caller; the unique_ptr does it.
        std::unique_ptr<Buffer> buffer(writer.getBuffer());
        AtomicSaveFile file(path);
        // Open, a full-length write and commit must all succeed; a short write counts as failure.
        if (file.open(QIODevice::WriteOnly) &&
            file.write(reinterpret_cast<const char *>(buffer->getBuffer()), qint64(buffer->getSize())) ==
                qint64(buffer->getSize()) &&
            file.commit())
            return true;
        reason = file.errorString();
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    }
    if (error)
        *error = QVError::make(0, reason);
    return false;
}

} // namespace

struct PdfComposer::Private {
    // sources[i] and sourcePages[i] describe one source; the page helpers point into their QPDF,
    // so both live until the composer dies.
    std::deque<std::unique_ptr<QPDF>> sources;
    std::vector<std::vector<QPDFPageObjectHelper>> sourcePages;
    QByteArray overlayData; // declared first: destroyed after the document that reads it
    std::unique_ptr<QPDF> overlay;
    std::vector<QPDFPageObjectHelper> overlayPages;
    std::vector<Page> pages;
    QString title;
    QString creator;
};

PdfComposer::PdfComposer() : d(std::make_unique<Private>()) {}
PdfComposer::~PdfComposer() = default;

int PdfComposer::addSource(const QString &path)
{
    // Descriptor -1 makes openPDF read by path.
    return addSource(-1, path);
}

int PdfComposer::addSource(int descriptor, const QString &name)
{
    std::unique_ptr<QPDF> pdf = openPDF(name, descriptor);
    if (!pdf)
        return -1;
    // A failed open takes no index: the third source that opens answers 2.
    d->sourcePages.push_back(QPDFPageDocumentHelper(*pdf).getAllPages());
    d->sources.push_back(std::move(pdf));
    return int(d->sources.size()) - 1;
}

int PdfComposer::pageCount(int source) const
{
    // An unknown index, including -1 for a blank page, has 0 pages.
    return source >= 0 && source < int(d->sourcePages.size()) ? int(d->sourcePages[source].size()) : 0;
}

bool PdfComposer::setOverlay(const QByteArray &data)
{
    try {
        auto pdf = std::make_unique<QPDF>();
        pdf->setSuppressWarnings(true);
        // The old overlay document and its pages go before overlayData is replaced, since that
        // document may still read the old bytes. On failure the overlay stays empty.
        d->overlayPages.clear();
        d->overlay.reset();
        // qpdf reads the buffer lazily: the copy lives as long as the document.
        d->overlayData = data;
        pdf->processMemoryFile("overlay.pdf", d->overlayData.constData(), size_t(d->overlayData.size()));
        d->overlayPages = QPDFPageDocumentHelper(*pdf).getAllPages();
        d->overlay = std::move(pdf);
        return true;
    } catch (const std::exception &e) {
        QVLogWarn(QStringLiteral("Overlay PDF cannot be read: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

void PdfComposer::addPage(const Page &page)
{
    // Stored by value; its source and page indexes are checked only in write().
    d->pages.push_back(page);
}

int PdfComposer::pageCountWritten() const
{
    // Counts layouts added, not pages already written.
    return int(d->pages.size());
}

void PdfComposer::setInfo(const QString &title, const QString &creator)
{
    d->title = title;
    d->creator = creator;
}

bool PdfComposer::write(const QString &path, QVError *error)
{
    QPDF out;
    try {
        out.emptyPDF();
        QPDFPageDocumentHelper document(out);
        for (const Page &layout : d->pages) {
            // The media box starts at the origin, so the paper size alone defines it.
            const double width = layout.paper.width(), height = layout.paper.height();
            // Handles share one object: keys added to xobjects later land in the page's resources.
            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            QPDFObjectHandle pageDict = QPDFObjectHandle::newDictionary();
            pageDict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            pageDict.replaceKey("/MediaBox",
                                QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, width, height)));
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            pageDict.replaceKey("/Resources", resources);
            QPDFPageObjectHelper page(out.makeIndirectObject(pageDict));

            std::string content;
            // Otherwise the page stays blank.
            if (layout.source >= 0 && layout.sourcePage < pageCount(layout.source)) {
                QPDFPageObjectHelper source = d->sourcePages[layout.source][layout.sourcePage];
                // true applies the page's rotation and boxes to the form; copyForeignObject reads
                // the source lazily, so it must still be open.
                QPDFObjectHandle form = out.copyForeignObject(source.getFormXObjectForPage(true));
                xobjects.replaceKey("/Fx0", form);
                // QRectF's top() is the smaller y, so (left, top, right, bottom) is PDF's (llx,
                // lly, urx, ury). The flags keep rotation, allow shrinking and forbid enlarging;
                // q/Q keep the placement's matrix off what follows.
                const QRectF &f = layout.frame;
                content += "q\n" +
                           page.placeFormXObject(form, "/Fx0",
                                                 QPDFObjectHandle::Rectangle(f.left(), f.top(), f.right(), f.bottom()),
                                                 true, true, false) +
                           "Q\n";
            }
            if (!layout.border.isEmpty()) {
                const QRectF &b = layout.border;
                // Grey 0.298 stroke, width 1, projecting square caps; "re" takes x, y, width and
                // height.
                content += "q 0.298 G 1 w 2 J " + number(b.x()) + " " + number(b.y()) + " " + number(b.width()) + " " +
                           number(b.height()) + " re S Q\n";
            }
            // Drawn last, on top, with no matrix: unscaled at the origin.
            if (layout.overlayPage >= 0 && layout.overlayPage < int(d->overlayPages.size())) {
                QPDFObjectHandle form =
                    out.copyForeignObject(d->overlayPages[layout.overlayPage].getFormXObjectForPage(false));
                xobjects.replaceKey("/Fx1", form);
                content += "q /Fx1 Do Q\n";
            }
            page.getObjectHandle().replaceKey("/Contents", QPDFObjectHandle::newStream(&out, content));
            // false appends at the end, so output order is the order of addPage.
            document.addPage(page, false);
        }
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        if (!d->title.isEmpty())
            info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(d->title.toStdString()));
        if (!d->creator.isEmpty())
            info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(d->creator.toStdString()));
        // Set even when both fields are empty.
        out.getTrailer().replaceKey("/Info", out.makeIndirectObject(info));
    } catch (const std::exception &e) {
        // Nothing is written to the path when building throws.
        if (error)
            *error = QVError::make(0, QString::fromUtf8(e.what()));
        return false;
    }
    return writeOut(out, path, error);
}

bool PdfComposer::join(const QStringList &sources, const QString &target, QStringList *skipped, QVError *error)
{
    QList<Input> inputs;
    for (const QString &path : sources)
        inputs.append({path});
    QList<qsizetype> left;
    const bool ok = join(inputs, target, &left, error);
    if (skipped)
        for (const qsizetype index : std::as_const(left))
            skipped->append(sources.at(index));
    return ok;
}

bool PdfComposer::join(const QList<Input> &sources, const QString &target, QList<qsizetype> *skipped, QVError *error)
{
    // base is the first source that opens; later ones stay open in `others` because their pages
    // are copied lazily until writeOut.
    std::unique_ptr<QPDF> base;
    std::deque<std::unique_ptr<QPDF>> others;
    try {
        for (qsizetype index = 0; index < sources.size(); ++index) {
            std::unique_ptr<QPDF> pdf = openPDF(sources.at(index).path, sources.at(index).descriptor);
            if (!pdf) {
                if (skipped)
                    skipped->append(index);
                continue;
            }
            if (!base) {
                base = std::move(pdf);
                continue;
            }
            QPDFPageDocumentHelper into(*base);
            // Pages from another QPDF are copied into base as foreign objects.
            for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(*pdf).getAllPages())
                into.addPage(page, false);
            others.push_back(std::move(pdf));
        }
    } catch (const std::exception &e) {
        if (error)
            *error = QVError::make(0, QString::fromUtf8(e.what()));
        return false;
    }
    // Every source was skipped, or the list was empty.
    if (!base) {
        if (error)
            *error = QVError::make(0, qv::localize(QStringLiteral("No source opens as a PDF")));
        return false;
    }
    return writeOut(*base, target, error);
}
