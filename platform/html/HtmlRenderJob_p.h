#pragma once
// The main-thread half of QVProcessHTML: owns the web page, reports the end of the main frame's load and
// prints the page to PDF bytes. Lives and dies on the main thread.

#include <QByteArray>
#include <QObject>
#include <QPageLayout>
#include <QTemporaryFile>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

class QWebEnginePage;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class LocalOnlyInterceptor;

class HtmlRenderJob : public QObject {
    Q_OBJECT
public:
    // `loaded` is called once, on the main thread, when the main frame finished or failed loading.
    explicit HtmlRenderJob(std::function<void()> loaded);
    ~HtmlRenderJob() override;

    // Loads a QString (HTML text), QUrl (address) or QByteArray (HTML bytes). False when nothing could be loaded.
    bool load(const QVariant &input);

    // Stops reporting load ends.
    void clearLoadHandler() { m_loaded = nullptr; }

    // Prints to PDF; `done` gets the bytes (empty on failure) on the main thread.
    void extractPDF(const QPageLayout &layout, std::function<void(const QByteArray &)> done);

    // Stops loading and releases the page.
    void stopAll();

    // The process-wide profile: off the record, so nothing is cached on disk and no history is kept.
    static QWebEngineProfile *profile();

private:
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void finishLoad();
    bool loadThroughFile(const QByteArray &bytes);

    QWebEnginePage *m_page = nullptr;
    LocalOnlyInterceptor *m_interceptor = nullptr;
    std::unique_ptr<QTemporaryFile> m_largeContent;
    std::function<void()> m_loaded;
};
