#pragma once
// Writes new PDFs from the pages of other PDFs with qpdf. `join` appends whole files one after another. The
// composer lays single source pages onto new pages of a given paper as form XObjects, so vectors, fonts and
// searchable text stay as they are: each fitted into a frame (scaled down, never up, centred, its rotation
// honoured), with an optional stroked border and a page of an overlay PDF drawn over it. Sources stay open
// until `write`, because qpdf copies foreign pages lazily.

#include "kit/QVError.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

class PdfComposer {
public:
    PdfComposer();
    ~PdfComposer();
    PdfComposer(const PdfComposer &) = delete;
    PdfComposer &operator=(const PdfComposer &) = delete;

    // Opens a source PDF; its index, or -1 when it does not open as a PDF.
    int addSource(const QString &path);
    // The same for the file open at `descriptor`, read through a duplicate of it (the caller keeps and closes its
    // own): no name is opened again, so what is read is the file the caller checked. `name` is for the log.
    int addSource(int descriptor, const QString &name);
    int pageCount(int source) const;
    // The PDF whose pages are drawn over composed pages, unscaled at the origin; false when it does not open.
    bool setOverlay(const QByteArray &pdf);

    struct Page {
        QSizeF paper;         // media box (0, 0, width, height) in points
        int source = -1;      // -1: a blank page
        int sourcePage = 0;   // zero-based
        QRectF frame;         // where the source page is fitted, PDF space (origin bottom left)
        QRectF border;        // stroked in grey 0.298, width 1, square caps; none when empty
        int overlayPage = -1; // page of the overlay drawn last; -1: none
    };
    void addPage(const Page &page);
    int pageCountWritten() const;
    void setInfo(const QString &title, const QString &creator);

    // Writes the composed pages atomically; false with the reason (nothing is left at the path then).
    bool write(const QString &path, QVError *error = nullptr);

    // The pages of every source that opens, in order, written to `target`; `skipped` gets the sources that do
    // not open. False (and no file) when none opens or the file cannot be written.
    static bool join(const QStringList &sources, const QString &target, QStringList *skipped = nullptr,
                     QVError *error = nullptr);
    // A source of `join`: the file at `path`, or the one open at `descriptor` (as addSource takes it) when that is
    // not -1.
    struct Input {
        QString path;
        int descriptor = -1;
    };
    // The same over inputs; `skipped` gets the indexes of those that do not open.
    static bool join(const QList<Input> &sources, const QString &target, QList<qsizetype> *skipped,
                     QVError *error = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
