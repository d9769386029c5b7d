#pragma once
// Writes the PDF of scanned pages: each page shows one image over its whole page box, and over it lie text runs
// that are invisible (text render mode 3) in the standard Times-Roman font with the WinAnsi encoding, so the
// page can be searched and its text selected. The Info dictionary carries the Title and the Creator. Pages are
// collected in memory; close() writes the file atomically, and a writer dropped or abandoned before that leaves
// no file behind. One writer per thread.

#include "kit/QVError.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

// A page image as its encoded file: a JPEG goes in as it is, an 8-bit gray or RGB PNG as its compressed rows,
// anything else decoded and compressed again.
struct PdfScanImage {
    enum class Encoding { None, PNG, JPEG };
    Encoding encoding = Encoding::None;
    QByteArray bytes;
    int width = 0;
    int height = 0;
    bool gray = false;
};

// One invisible text run, in the page image's pixels with the origin at the bottom left.
struct PdfScanTextRun {
    QString text;
    double fontSize = 0;
    QPointF origin; // left end of the baseline
    // Drawn only with setDebug(true): the box the run should cover, and the height the run's line takes.
    QRectF box;
    double textHeight = 0;
};

class PdfScanWriter {
public:
    PdfScanWriter();
    ~PdfScanWriter();
    PdfScanWriter(const PdfScanWriter &) = delete;
    PdfScanWriter &operator=(const PdfScanWriter &) = delete;

    void setTitle(const QString &title) { m_title = title; }
    void setCreator(const QString &creator) { m_creator = creator; }
    // Runs drawn visibly (red text over a green box and a blue line box) to check their placement.
    void setDebug(bool debug) { m_debug = debug; }

    // Adds a page of `box` (points) showing `image` over the whole box; `runs` land on the page scaled by
    // 72 ÷ `dpi` from the box's corner. Runs with no text or no usable size are left out. A failure while
    // drawing a run ends that page's runs with the ones drawn so far.
    void addPage(const QRectF &box, const PdfScanImage &image, double dpi, const QList<PdfScanTextRun> &runs);
    int pageCount() const;

    // Writes the collected pages to `fileName` atomically and closes the writer; false with `error` set (code
    // `errorCode`).
    bool close(const QString &fileName, int errorCode, QVError *error = nullptr);
    // Closes the writer without writing anything (a failed job).
    void abandon();
    bool isOpen() const { return static_cast<bool>(m_d); }

    // The text as bytes of the WinAnsi encoding ("?" for anything it cannot show).
    static QByteArray winAnsiBytes(const QString &text);

private:
    struct Private;
    std::unique_ptr<Private> m_d;
    QString m_title;
    QString m_creator;
    bool m_debug = false;
};
