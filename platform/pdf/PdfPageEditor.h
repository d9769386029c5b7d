#pragma once
// Edits the pages of one PDF with qpdf: rotate a page by quarter turns, remove a page (never the last one),
// append every page of another PDF or one page made from an image, and write the result to memory. Nothing
// touches a file: the caller stores the bytes (atomically) where they belong. Appended sources stay open until
// `write`, because qpdf copies foreign pages lazily. Not thread-safe; one instance per task.

#include "kit/QVError.h"

#include <QByteArray>
#include <QImage>

#include <memory>
#include <optional>

class PdfPageEditor {
public:
    ~PdfPageEditor();
    PdfPageEditor(const PdfPageEditor &) = delete;
    PdfPageEditor &operator=(const PdfPageEditor &) = delete;

    // Null with `error` set when the bytes are no PDF qpdf can read, or it has no pages.
    static std::unique_ptr<PdfPageEditor> open(const QByteArray &pdf, QVError *error = nullptr);

    int pageCount() const;
    // Adds `degrees` (a multiple of 90, negative turns left) to the page's /Rotate.
    bool rotatePage(int page, int degrees, QVError *error = nullptr);
    // Refuses the only page and pages out of range.
    bool removePage(int page, QVError *error = nullptr);
    // Every page of the PDF after the last page, in order; false (nothing added) when it does not open.
    bool appendPdf(const QByteArray &pdf, QVError *error = nullptr);
    // One new last page showing the image, sized by its resolution (72 dpi when it has none).
    bool appendImage(const QImage &image, QVError *error = nullptr);
    // The edited PDF; empty with `error` set when qpdf cannot write it.
    std::optional<QByteArray> write(QVError *error = nullptr);

    // The image as a one-page PDF (its own resolution, 72 dpi when it has none); empty for a null image.
    static QByteArray imagePagePdf(const QImage &image);

private:
    PdfPageEditor();
    struct Private;
    std::unique_ptr<Private> d;
};
