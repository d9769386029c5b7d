#pragma once
// The web page of the dashboard: the page shipped in the resources, with its scripts, and nothing else. It
// refuses every navigation away from itself and every new window, and its profile loads nothing but the
// program's own resources, so the page works without a network and can never reach one.

#include <QUrl>
#include <QWebEnginePage>

class QWebEngineProfile;

class DashboardPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit DashboardPage(QObject *parent = nullptr);

    // The page in the resources.
    static QUrl pageUrl();
    // Off the record (nothing written to disk), loading resources of the program only. Main thread.
    static QWebEngineProfile *profile();

    // Errors of the page's own script, kept for the log and the tests.
    const QStringList &scriptErrors() const { return m_scriptErrors; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    QStringList m_scriptErrors;
};
