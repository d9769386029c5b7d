#pragma once
// The page view's one lane to poppler: it opens the PDF, renders pages, reads page text and searches, always
// off the main thread, and hands each answer to the main thread by a signal. The main thread never waits for
// it. Renders are asked for as one wanted list that replaces the previous one, so a fast scroll never queues
// every page: the lane renders what is wanted when it gets to it and drops what no longer is. Each open starts
// a new generation; answers of an older one are dropped. Main thread only, apart from its own lane.

#include "model/StoredFile.h"

#include "platform/pdf/PdfDocument.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <memory>

class PdfRenderLane : public QObject {
    Q_OBJECT
public:
    struct Render {
        int page = 0;
        QSize pixels;
        bool operator==(const Render &other) const = default;
    };

    explicit PdfRenderLane(QObject *parent = nullptr);
    ~PdfRenderLane() override;

    // Opens the file (or the bytes, when given) on the lane; `opened` answers. An empty path and no bytes closes.
    void open(const QString &path, const QByteArray &bytes = {});
    // Opens a stored file of a library, read on the lane through the package's folder (StoredFile).
    void openStored(const StoredFile::Place &place);
    void close();
    // What to render, first wanted first; replaces the previous list.
    void setWanted(const QList<Render> &renders);
    void requestText(int page);
    // Every place of the text on every page, without regard to case; an empty text answers at once with none.
    void search(const QString &text);
    int generation() const { return m_generation; }
    // True until the lane has nothing left to do (tests and the screenshot wait for it).
    bool isBusy() const;

    // The boxes of a run of the page text's characters, merged into one box per line (page space).
    static QList<QRectF> lineBoxes(const PdfPageText &text, qsizetype from, qsizetype length);

signals:
    // `pages` empty with `error` set when the PDF cannot be shown.
    void opened(const QList<PdfPageInfo> &pages, const QString &error);
    void rendered(int page, const QSize &pixels, const QImage &image);
    void textReady(int page, const PdfPageText &text);
    // Page space boxes of every find, by page.
    void searchFinished(const QString &text, const QHash<int, QList<QRectF>> &found);

private:
    struct Shared;
    void start(const QString &path, const QByteArray &bytes, const StoredFile::Place &stored);
    void schedule();

    std::shared_ptr<Shared> m_shared;
    QThreadPool m_pool;
    int m_generation = 0;
};

Q_DECLARE_METATYPE(PdfPageText)
