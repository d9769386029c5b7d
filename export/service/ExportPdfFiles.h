#pragma once
// The PDFs of an export: the joined PDF (the stored PDFs one after another) and the formatted PDF, in which
// every stored page is fitted into a framed area of the paper with four corner stamps from the library's
// templates. Source pages are placed as form XObjects, so their vectors and text survive.

#include "export/service/ExportSettings.h"

#include "model/StoredFile.h"

#include "kit/QVError.h"

#include <QList>
#include <QRectF>
#include <QStringList>

#include <array>

class DocumentEntity;

class ExportPdfFiles {
public:
    explicit ExportPdfFiles(const ExportSettings &settings) : m_settings(settings) {}

    // The formatted or joined PDF at `path`, or under a new name in the private temporary folder when `path` is
    // empty (for printing and the report); the path written, null when nothing was.
    QString exportPDFForPositions(const QList<DocumentEntity *> &documents, const QString &path, bool formatted,
                                  QStringList *leftOut = nullptr, QVError *error = nullptr) const;
    // The stored PDFs of the documents joined; `leftOut` names the documents without a readable PDF. False
    // (and no file) when none has one or the file cannot be written.
    bool writeJoined(const QList<DocumentEntity *> &documents, const QString &path, QStringList *leftOut,
                     QVError *error = nullptr) const;
    // The formatted PDF with stamps.
    bool writeFormatted(const QList<DocumentEntity *> &documents, const QString &path, QStringList *leftOut,
                        QVError *error = nullptr) const
    {
        return pdfForPositions(documents, false, true, path, leftOut, error);
    }
    // One page per stored page; with `duplex` a document of an odd page count gets a blank page after it. A
    // PDF without pages is never written: false then.
    bool pdfForPositions(const QList<DocumentEntity *> &documents, bool duplex, bool stamps, const QString &path,
                         QStringList *leftOut, QVError *error = nullptr) const;

    // One document as plain values, taken on the main thread, so that the PDFs can be written on any thread
    // without store objects: where its stored PDF is kept (empty without one), its export name and its expanded
    // stamps.
    struct Source {
        StoredFile::Place file;
        QString name;
        std::array<QString, 4> stamps;
    };
    QList<Source> sources(const QList<DocumentEntity *> &documents, bool stamps) const;
    // The document's four stamps expanded from the library's templates (main thread: they read the document).
    std::array<QString, 4> stamps(const DocumentEntity &document) const;
    // The documents whose stored PDF is missing or could not be read (a link or anything but a regular file stands
    // at its name), each with the reason.
    using Unread = QList<std::pair<QString, QString>>;
    // The two writers over captured sources; safe off the main thread. Each stored PDF is read once through the
    // package's folder (StoredFile). With `unread` the documents whose file is missing or could not be read go there
    // instead of into `leftOut`.
    static bool joinSources(const QList<Source> &sources, const QString &path, QStringList *leftOut,
                            QVError *error = nullptr, Unread *unread = nullptr);
    static bool composeSources(const QList<Source> &sources, const QSizeF &paper, bool duplex, bool stamps,
                               const QString &path, QStringList *leftOut, QVError *error = nullptr,
                               Unread *unread = nullptr);

    // The area a stored page is fitted into: the paper less the margins with stamps, else the whole paper.
    static QRectF frameForPaper(const QSizeF &paper, bool stamps);
    // Top left, top right, bottom left, bottom right, in PDF space.
    static std::array<QRectF, 4> stampBoxes(const QRectF &frame);

private:
    ExportSettings m_settings;
};
