#pragma once
// The printer's half of QVProcessHTML (ordalo-html-printer): owns the web page, reports the end of the main frame's
// load and prints the page to PDF bytes. Lives and dies on the main thread.
//
// HTML text and bytes (mail bodies, local files) must not reach anything outside themselves. Three barriers
// stand in each other's way: a content policy written into the document itself that allows inline data only,
// a page that refuses every navigation away from the content, and a profile of their own whose request
// interceptor lets through inline data and the job's own content only.

#include <QByteArray>
#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QWebEnginePage;
class QWebEngineLoadingInfo;
class QWebEngineProfile;

class HtmlRenderJob : public QObject {
    Q_OBJECT
public:
    // Large content is served to the page under this scheme, never through a file address.
    static constexpr const char *kContentScheme = "ordalo-html";

    // `loaded` is called once, on the main thread, when the main frame finished or failed loading.
    explicit HtmlRenderJob(std::function<void()> loaded);
    ~HtmlRenderJob() override;

    // Loads a QString (HTML text), QUrl (address; a file address is read and loaded as bytes) or QByteArray
    // (HTML bytes). `headerCharset` is what the header that brought the bytes names (empty when none). False when
    // nothing could be loaded.
    bool load(const QVariant &input, const QByteArray &headerCharset = {});

    // Prints to PDF pages of `layout` (extractPDFAsMultiplePages); `done` gets the bytes (empty on failure) on
    // the main thread. Every PDF made here carries the job title as its Title.
    void extractPDF(const QPageLayout &layout, std::function<void(const QByteArray &)> done);
    void extractPDFAsMultiplePages(const QPageLayout &layout, std::function<void(const QByteArray &)> done);
    // The whole document on one page of its full height, laid out kOnePageWidthPx wide without margins.
    void extractPDFAsOnePage(std::function<void(const QByteArray &)> done);

    // The title of the print job: the last path component of the loaded address, else "Ordalo HTML".
    QString jobTitle() const;

    // The layout width of the one-page PDF, in CSS pixels (a pixel is 0.75 points in print).
    static constexpr int kOnePageWidthPx = 800;

    // Stops loading and releases the page.
    void stopAll();
    // Why the content was not loaded or printed, for the user; null when it was.
    QString failure() const { return m_failure; }

    // Before the application exists: the content scheme must be known to WebEngine from the start.
    static void registerContentScheme();
    // Off the record, so nothing is cached on disk and no history is kept: one profile for web addresses,
    // one that reaches nothing beyond the content itself.
    static QWebEngineProfile *webProfile();
    static QWebEngineProfile *localProfile();

    // `html` with a content policy that allows inline (data:) images, styles, fonts and media only, put where
    // it takes effect before any other element: after a byte-order mark and a document type declaration.
    static QByteArray withLocalOnlyPolicy(const QByteArray &html);

private:
    void createPage(bool local);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void finishLoad();
    bool loadLocal(QByteArray bytes, const QByteArray &mimeType);
    void print(const QPageLayout &layout, std::function<void(const QByteArray &)> done);
    // The renderer ended (out of memory, most often) under a print: the print answers empty bytes and `why`.
    void printFailed(const QString &why);

    QWebEnginePage *m_page = nullptr;
    QString m_contentKey; // the job's entry in the content scheme's table
    std::function<void()> m_loaded;
    QUrl m_address; // the web address or file given, none for HTML text and bytes
    QString m_failure;
    // The print under way: its callback, which the end of the renderer completes with empty bytes.
    std::function<void(const QByteArray &)> m_printDone;
    bool m_rendererEnded = false;
};
