/*
 * Sets up the dashboard's web page. A single off-the-record profile is made once on the main
 * thread, and its interceptor blocks every request outside the qrc scheme. The page's settings
 * switch off new windows, clipboard, plugins, the PDF viewer, remote and file access. Its
 * navigation filter admits only the main frame loading the page's own URL, with query and fragment
 * ignored. Console messages at error level are kept in order and logged; other levels are dropped.
 */
#include "window/dashboard/DashboardPage.h"

#include "kit/Assert.h"
#include "kit/Log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace {
// Every request but the program's own resources is refused, those made while a page is torn down included.
class ResourcesOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Called on WebEngine's IO thread.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        // Only the scheme is compared, so any qrc path passes, not just the dashboard's page;
        // http, file and data requests are all blocked.
        if (info.requestUrl().scheme() != QLatin1String("qrc"))
            info.block(true);
    }
};
} // namespace

// profile() is evaluated before the base class is built, so the shared profile exists first, and
// its assertion ties every page construction to the main thread.
DashboardPage::DashboardPage(QObject *parent) : QWebEnginePage(profile(), parent)
{
    QWebEngineSettings *settings = this->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    setAudioMuted(true);
}

QUrl DashboardPage::pageUrl()
{
    return QUrl(QStringLiteral("qrc:/dashboard/dist/index.html"));
}

QWebEngineProfile *DashboardPage::profile()
{
    QVAssertMainThread();
    // QPointer turns null if the profile is destroyed with the application object, so a later call
    // makes a new profile instead of returning a dangling pointer.
    static QPointer<QWebEngineProfile> s_profile;
    if (!s_profile) {
        // No storage name: off the record, memory cache only.
        s_profile = new QWebEngineProfile(QCoreApplication::instance());
        s_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        s_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        s_profile->setSpellCheckEnabled(false);
        // The interceptor is parented to the profile and is deleted with it.
        s_profile->setUrlRequestInterceptor(new ResourcesOnlyInterceptor(s_profile));
    }
    return s_profile;
}

bool DashboardPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type)
    if (isMainFrame && url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == pageUrl())
        return true;
    // Reached for sub-frame navigations and for any other URL; the URL is cut to 120 characters
    // for the log.
    QVLogInfo(QStringLiteral("Dashboard: navigation refused %1").arg(url.toString().left(120)));
    return false;
}

void DashboardPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                             int lineNumber, const QString &sourceID)
{
    // Only errors are kept; each one appends a single entry of the form "source:line message" to
    // scriptErrors().
    if (level != ErrorMessageLevel)
        return;
    const QString text = QStringLiteral("%1:%2 %3").arg(sourceID).arg(lineNumber).arg(message);
    m_scriptErrors.append(text);
    QVLogWarn(QStringLiteral("Dashboard: script error %1").arg(text));
}
