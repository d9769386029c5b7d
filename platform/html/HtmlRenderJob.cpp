#include "platform/html/HtmlRenderJob_p.h"

#include "platform/pdf/PdfInfoWriter.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include "platform/html/HtmlCharset.h"
#include "platform/html/QVProcessHTML.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPageSize>
#include <QPointer>
#include <QSizeF>
#include <QUuid>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// Content above this size goes through the content scheme: WebEngine passes text and bytes as a data: address,
// which Chromium caps at 2 MB after base64 encoding.
constexpr qsizetype kLargeContentBytes = 1024 * 1024;

// Fixes the document's width for the one-page PDF and answers the height it then takes, in CSS pixels. It runs
// in the program's own script world, so it works while the page's own scripts stay off.
const char kMeasureScript[] = "(function () {"
                              "  var root = document.documentElement;"
                              "  if (!root) return 0;"
                              "  root.style.width = '%1px';"
                              "  var body = document.body;"
                              "  return Math.max(root.scrollHeight, root.offsetHeight,"
                              "                  body ? body.scrollHeight : 0, body ? body.offsetHeight : 0);"
                              "})()";

// The print engine rounds the page height to its own units: two points more keep the last line on the page.
constexpr double kOnePageSlackPt = 2;

// A data: address holds the whole document; the log gets its start only.
QString urlForLog(const QUrl &url)
{
    const QString text = url.toString();
    return text.size() > 120 ? text.left(120) + QStringLiteral("…") : text;
}
} // namespace

// The last line of defence for local content: besides inline data and the job's own content nothing is loaded.
// Installed on the local profile, so it covers requests made while a page is torn down as well.
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Called on WebEngine's IO thread.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme == QLatin1String("data") || scheme == QLatin1String("about") ||
            scheme == QLatin1String(HtmlRenderJob::kContentScheme))
            return;
        info.block(true);
    }
};

// Serves each job's content under "ordalo-html:<key>" while the job lives. Main thread.
class ContentSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QString add(const QByteArray &content, const QByteArray &mimeType)
    {
        QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_contents.insert(key, {content, mimeType});
        return key;
    }
    void remove(const QString &key) { m_contents.remove(key); }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const auto it = m_contents.constFind(job->requestUrl().path());
        if (it == m_contents.cend()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto *buffer = new QBuffer(job);
        buffer->setData(it->first);
        buffer->open(QIODevice::ReadOnly);
        job->reply(it->second, buffer);
    }

private:
    // The bytes and the MIME type (with the charset they are read in) under each key.
    QHash<QString, std::pair<QByteArray, QByteArray>> m_contents;
};

namespace {

ContentSchemeHandler *contentSchemeHandler()
{
    HtmlRenderJob::localProfile();
    return HtmlRenderJob::localProfile()->findChild<ContentSchemeHandler *>();
}

// A page for local content: only the content itself may be shown; links, refreshes and frames go nowhere.
class LocalPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        const QString scheme = url.scheme();
        if (isMainFrame && (scheme == QLatin1String("data") || scheme == QLatin1String(HtmlRenderJob::kContentScheme)))
            return true;
        QVLogInfo(QStringLiteral("ProcessHTML: navigation refused %1").arg(urlForLog(url)));
        return false;
    }
};

QWebEngineProfile *makeProfile()
{
    // No storage name: off the record, memory cache only, nothing written to the home folder.
    auto *profile = new QWebEngineProfile(QCoreApplication::instance());
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QVProcessHTML::noteEngineStart();
    return profile;
}

} // namespace

HtmlRenderJob::HtmlRenderJob(std::function<void()> loaded) : m_loaded(std::move(loaded))
{
    QVAssertMainThread();
}

HtmlRenderJob::~HtmlRenderJob()
{
    stopAll();
}

void HtmlRenderJob::registerContentScheme()
{
    QWebEngineUrlScheme scheme(kContentScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // An opaque origin that may load nothing local: no file access, no other scheme's data.
    scheme.setFlags(QWebEngineUrlScheme::NoAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QWebEngineProfile *HtmlRenderJob::webProfile()
{
    QVAssertMainThread();
    static QPointer<QWebEngineProfile> s_profile;
    if (!s_profile)
        s_profile = makeProfile();
    return s_profile;
}

QWebEngineProfile *HtmlRenderJob::localProfile()
{
    QVAssertMainThread();
    static QPointer<QWebEngineProfile> s_profile;
    if (!s_profile) {
        s_profile = makeProfile();
        s_profile->setUrlRequestInterceptor(new LocalOnlyInterceptor(s_profile));
        s_profile->installUrlSchemeHandler(kContentScheme, new ContentSchemeHandler(s_profile));
    }
    return s_profile;
}

QByteArray HtmlRenderJob::withLocalOnlyPolicy(const QByteArray &html)
{
    static const QByteArray kPolicy =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
        "style-src 'unsafe-inline' data:; font-src data:; media-src data:; form-action 'none'; base-uri 'none'\">"
        "<meta http-equiv=\"x-dns-prefetch-control\" content=\"off\">";
    // UTF-16 text (known by its byte-order mark) takes the policy in its own encoding.
    if (html.startsWith("\xFF\xFE") || html.startsWith("\xFE\xFF")) {
        const bool little = html.startsWith("\xFF\xFE");
        QByteArray policy;
        for (const char c : kPolicy) {
            policy.append(little ? c : '\0');
            policy.append(little ? '\0' : c);
        }
        return html.left(2) + policy + html.mid(2);
    }
    qsizetype at = html.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Behind a document type declaration, so the page keeps its standards mode.
    qsizetype start = at;
    while (start < html.size() && QChar::isSpace(uchar(html.at(start))))
        ++start;
    if (html.mid(start, 9).compare("<!doctype", Qt::CaseInsensitive) == 0) {
        const qsizetype end = html.indexOf('>', start);
        if (end > 0)
            at = end + 1;
    }
    return html.left(at) + kPolicy + html.mid(at);
}

void HtmlRenderJob::createPage(bool local)
{
    m_page = local ? new LocalPage(localProfile(), this) : new QWebEnginePage(webProfile(), this);
    QWebEngineSettings *settings = m_page->settings();
    settings->setFontSize(QWebEngineSettings::DefaultFontSize, 16);
    settings->setFontSize(QWebEngineSettings::DefaultFixedFontSize, 14);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    // An unreachable address prints an empty page, not Chromium's error page.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, !local);
    m_page->setAudioMuted(true);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &HtmlRenderJob::onLoadingChanged);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this](auto status, int exitCode) {
        QVLogError(QStringLiteral("didFailLoadWithError renderer ended (%1, %2) %3")
                       .arg(int(status))
                       .arg(exitCode)
                       .arg(urlForLog(m_address)));
        m_rendererEnded = true;
        // Out of memory, most often: the item ends with a message, the program goes on.
        const QString why = qv::localize(QStringLiteral("The page could not be printed: its renderer ended "
                                                        "(it may have run out of memory)."));
        if (m_printDone)
            printFailed(why);
        else if (m_failure.isNull())
            m_failure = why;
        finishLoad();
    });
}

bool HtmlRenderJob::load(const QVariant &input, const QByteArray &headerCharset)
{
    if (input.typeId() == QMetaType::QUrl)
        m_address = input.toUrl();
    if (input.typeId() == QMetaType::QUrl && !input.toUrl().isLocalFile()) {
        // A web address is loaded like a browser would.
        createPage(false);
        m_page->load(input.toUrl());
        return true;
    }
    // Bounded before the engine sees them: whatever it is given, it holds whole in its renderer.
    const qsizetype maximum = QVProcessHTML::limits().htmlBytes;
    QByteArray bytes;
    QByteArray mimeType;
    if (input.typeId() == QMetaType::QString) {
        // The byte-order mark makes the text UTF-8 whatever the HTML declares. Text beyond the limit is converted
        // only as far as it shows that.
        bytes = QByteArray("\xEF\xBB\xBF") + input.toString().left(maximum + 1).toUtf8();
        mimeType = "text/html;charset=UTF-8";
    } else if (input.typeId() == QMetaType::QUrl) {
        // A local file goes the way of bytes: the page never gets to address the file system.
        QFile file(input.toUrl().toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) {
            QVLogError(QStringLiteral("ProcessHTML: cannot read %1: %2").arg(file.fileName(), file.errorString()));
            return false;
        }
        bytes = file.read(maximum + 1);
        mimeType = HtmlCharset::mimeTypeOf(bytes);
    } else {
        // Left to the engine, bytes without a declared charset would be read as Latin-1 even when they are UTF-8.
        bytes = input.toByteArray();
        mimeType = HtmlCharset::mimeTypeOf(bytes, headerCharset);
    }
    m_failure = QVProcessHTML::refusal(bytes);
    if (!m_failure.isNull()) {
        QVLogError(QStringLiteral("ProcessHTML: not printed: %1").arg(m_failure));
        return false;
    }
    createPage(true);
    return loadLocal(bytes, mimeType);
}

bool HtmlRenderJob::loadLocal(QByteArray bytes, const QByteArray &mimeType)
{
    bytes = withLocalOnlyPolicy(bytes);
    if (bytes.size() <= kLargeContentBytes) {
        // Without a MIME type the page would show the HTML source.
        m_page->setContent(bytes, QString::fromLatin1(mimeType));
        return true;
    }
    ContentSchemeHandler *handler = contentSchemeHandler();
    if (!handler)
        return false;
    m_contentKey = handler->add(bytes, mimeType);
    QUrl url;
    url.setScheme(QLatin1String(kContentScheme));
    url.setPath(m_contentKey);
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

QString HtmlRenderJob::jobTitle() const
{
    // HTML text and bytes have no address of their own; a web page's is the one it ended at after redirects, a
    // local file's the one it was given (its content is loaded as bytes).
    const QUrl address = m_page && m_address.isValid() && !m_address.isLocalFile() ? m_page->url() : m_address;
    const QString name = address.fileName();
    return name.isEmpty() ? QStringLiteral("Ordalo HTML") : name;
}

void HtmlRenderJob::extractPDF(const QPageLayout &layout, std::function<void(const QByteArray &)> done)
{
    extractPDFAsMultiplePages(layout, std::move(done));
}

void HtmlRenderJob::extractPDFAsMultiplePages(const QPageLayout &layout, std::function<void(const QByteArray &)> done)
{
    QVAssertMainThread();
    m_loaded = nullptr;
    print(layout, std::move(done));
}

void HtmlRenderJob::extractPDFAsOnePage(std::function<void(const QByteArray &)> done)
{
    QVAssertMainThread();
    m_loaded = nullptr;
    if (!m_page) {
        done({});
        return;
    }
    QPointer<HtmlRenderJob> self(this);
    m_page->runJavaScript(QString::fromLatin1(kMeasureScript).arg(kOnePageWidthPx), QWebEngineScript::ApplicationWorld,
                          [self, done = std::move(done)](const QVariant &answer) mutable {
                              if (!self) {
                                  done({});
                                  return;
                              }
                              // An empty or unmeasurable document still gets a page of the full width.
                              const double heightPx = std::max(answer.toDouble(), 1.0);
                              const QSizeF size(kOnePageWidthPx * 0.75, std::ceil(heightPx * 0.75) + kOnePageSlackPt);
                              const QPageLayout layout(
                                  QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                  QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
                              self->print(layout, std::move(done));
                          });
}

void HtmlRenderJob::print(const QPageLayout &layout, std::function<void(const QByteArray &)> done)
{
    if (!m_page || m_rendererEnded) {
        done({});
        return;
    }
    // printToPdf with a page layout writes vector text; the callback arrives on the main thread, unless the renderer
    // ends first (then printFailed answers).
    QPointer<HtmlRenderJob> self(this);
    const QString title = jobTitle();
    m_printDone = std::move(done);
    m_page->printToPdf(
        [self, title](const QByteArray &pdf) {
            if (!self)
                return;
            if (const auto done = std::exchange(self->m_printDone, nullptr))
                done(pdf.isEmpty() ? pdf : PdfInfoWriter::withTitle(pdf, title, true));
            if (self)
                self->stopAll();
        },
        layout);
}

void HtmlRenderJob::printFailed(const QString &why)
{
    m_failure = why;
    if (const auto done = std::exchange(m_printDone, nullptr))
        done({});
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
    if (!m_contentKey.isEmpty()) {
        if (ContentSchemeHandler *handler = contentSchemeHandler())
            handler->remove(m_contentKey);
        m_contentKey.clear();
    }
}
