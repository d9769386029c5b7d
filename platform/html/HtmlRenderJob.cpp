#include "platform/html/HtmlRenderJob_p.h"

#include "kit/QVAssert.h"
#include "kit/QVLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace {
// Content above this size goes through a file: WebEngine passes text and bytes as a data: address, which
// Chromium caps at 2 MB after base64 encoding.
constexpr qsizetype kLargeContentBytes = 1024 * 1024;

// A data: address holds the whole document; the log gets its start only.
QString urlForLog(const QUrl &url)
{
    const QString text = url.toString();
    return text.size() > 120 ? text.left(120) + QStringLiteral("…") : text;
}
} // namespace

// Keeps mail bodies from reaching out: for HTML text and bytes only inline data and the job's own file may be
// loaded, so neither remote images (read receipts) nor other local files end up in the PDF.
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void allowFile(const QUrl &url)
    {
        QMutexLocker lock(&m_mutex);
        m_allowedFile = url;
    }

    // Called on WebEngine's IO thread.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("data") || scheme == QLatin1String("about"))
            return;
        {
            QMutexLocker lock(&m_mutex);
            if (scheme == QLatin1String("file") && m_allowedFile.isValid() && url.matches(m_allowedFile, QUrl::None))
                return;
        }
        info.block(true);
    }

private:
    QMutex m_mutex;
    QUrl m_allowedFile;
};

HtmlRenderJob::HtmlRenderJob(std::function<void()> loaded) : m_loaded(std::move(loaded))
{
    QVAssertMainThread();
    m_page = new QWebEnginePage(profile(), this);
    QWebEngineSettings *settings = m_page->settings();
    settings->setFontSize(QWebEngineSettings::DefaultFontSize, 16);
    settings->setFontSize(QWebEngineSettings::DefaultFixedFontSize, 14);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    // An unreachable address prints an empty page, not Chromium's error page.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    m_page->setAudioMuted(true);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &HtmlRenderJob::onLoadingChanged);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this](auto status, int exitCode) {
        QVLogError(QStringLiteral("didFailLoadWithError renderer ended (%1, %2) %3")
                       .arg(int(status))
                       .arg(exitCode)
                       .arg(m_page ? urlForLog(m_page->url()) : QString()));
        finishLoad();
    });
}

HtmlRenderJob::~HtmlRenderJob()
{
    stopAll();
}

QWebEngineProfile *HtmlRenderJob::profile()
{
    QVAssertMainThread();
    static QPointer<QWebEngineProfile> s_profile;
    if (!s_profile) {
        // No storage name: off the record, memory cache only, nothing written to the home folder.
        s_profile = new QWebEngineProfile(QCoreApplication::instance());
        s_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        s_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    }
    return s_profile;
}

bool HtmlRenderJob::load(const QVariant &input)
{
    if (input.typeId() == QMetaType::QUrl) {
        // A web address is loaded like a browser would; the interceptor stays off.
        m_page->load(input.toUrl());
        return true;
    }
    m_interceptor = new LocalOnlyInterceptor(this);
    m_page->setUrlRequestInterceptor(m_interceptor);
    if (input.typeId() == QMetaType::QString) {
        const QString html = input.toString();
        const QByteArray utf8 = html.toUtf8();
        if (utf8.size() > kLargeContentBytes)
            // The byte-order mark makes the file's text UTF-8 whatever the HTML declares.
            return loadThroughFile(QByteArray("\xEF\xBB\xBF") + utf8);
        m_page->setHtml(html);
        return true;
    }
    const QByteArray bytes = input.toByteArray();
    if (bytes.size() > kLargeContentBytes)
        return loadThroughFile(bytes);
    // Without a MIME type the page would show the HTML source.
    m_page->setContent(bytes, QStringLiteral("text/html"));
    return true;
}

bool HtmlRenderJob::loadThroughFile(const QByteArray &bytes)
{
    // QTemporaryFile creates the file with mode 0600: the content stays private to the user.
    m_largeContent = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("ordalo-html-XXXXXX.html")));
    if (!m_largeContent->open() || m_largeContent->write(bytes) != bytes.size() || !m_largeContent->flush()) {
        QVLogError(QStringLiteral("ProcessHTML: cannot write temporary HTML file %1: %2")
                       .arg(m_largeContent->fileName(), m_largeContent->errorString()));
        m_largeContent.reset();
        return false;
    }
    m_largeContent->close();
    const QUrl url = QUrl::fromLocalFile(m_largeContent->fileName());
    m_interceptor->allowFile(url);
    m_page->load(url);
    return true;
}

void HtmlRenderJob::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        QVLogInfo(QStringLiteral("didFinishLoadForFrame %1").arg(urlForLog(info.url())));
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
        switch (info.errorDomain()) {
        case QWebEngineLoadingInfo::ConnectionErrorDomain:
        case QWebEngineLoadingInfo::CertificateErrorDomain:
        case QWebEngineLoadingInfo::DnsErrorDomain:
        case QWebEngineLoadingInfo::HttpErrorDomain:
            // The request never got a document: the provisional stage failed.
            QVLogError(
                QStringLiteral("didFailProvisionalLoadWithError %1 %2").arg(info.errorString(), urlForLog(info.url())));
            break;
        default:
            QVLogError(QStringLiteral("didFailLoadWithError %1 %2").arg(info.errorString(), urlForLog(info.url())));
            break;
        }
        break;
    }
    finishLoad();
}

void HtmlRenderJob::finishLoad()
{
    if (!m_loaded || !m_page)
        return;
    auto loaded = std::move(m_loaded);
    m_loaded = nullptr;
    loaded();
}

void HtmlRenderJob::extractPDF(const QPageLayout &layout, std::function<void(const QByteArray &)> done)
{
    QVAssertMainThread();
    m_loaded = nullptr;
    if (!m_page) {
        done({});
        return;
    }
    // printToPdf with a page layout writes vector text; the callback arrives on the main thread.
    QPointer<HtmlRenderJob> self(this);
    m_page->printToPdf(
        [self, done = std::move(done)](const QByteArray &pdf) {
            done(pdf);
            if (self)
                self->stopAll();
        },
        layout);
}

void HtmlRenderJob::stopAll()
{
    m_loaded = nullptr;
    if (m_page) {
        m_page->triggerAction(QWebEnginePage::Stop);
        // Deleted later: stopAll may run inside one of the page's own callbacks.
        m_page->deleteLater();
        m_page = nullptr;
    }
    m_largeContent.reset();
}
