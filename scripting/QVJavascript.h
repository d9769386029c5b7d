#pragma once
// One JavaScript context for developer scripts: browser-like globals (`global`, `window`), a `console` whose
// output goes to the log and to a delegate, and exception capture (the last exception, logged with its line).
// Exceptions never reach the caller: a failed evaluation answers none. A context belongs to the thread that made
// it (the engine is not thread-safe).

#include "scripting/QVJavascriptProtocol.h"

#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

class JavascriptConsole;

class QVJavascript : public QObject {
    Q_OBJECT
public:
    explicit QVJavascript(QObject *parent = nullptr);
    ~QVJavascript() override;

    static std::unique_ptr<QVJavascript> javascript();
    // A new context after evaluating the resource ":/javascript/NAME.js"; the delegate is not owned and must
    // outlive the context (or be cleared).
    static std::unique_ptr<QVJavascript> javascriptFromBundleByName(const QString &name,
                                                                    QVJavascriptProtocol *delegate = nullptr);

    QJSEngine &context() { return m_engine; }
    QVJavascriptProtocol *delegate() const { return m_delegate; }
    void setDelegate(QVJavascriptProtocol *delegate) { m_delegate = delegate; }

    // The last exception raised in the context, undefined when the last evaluation raised none.
    QJSValue lastException() const { return m_lastException; }
    bool hasException() const { return !m_lastException.isUndefined(); }
    // "Error: boom (line 3)": the exception's text and the line it was raised on, when known.
    QString lastExceptionDescription() const { return m_lastExceptionDescription; }

    // Evaluates the UTF-8 text at the URL (a local file or a resource) with the URL as source; none when it cannot
    // be read, is empty, or raises an exception.
    std::optional<QJSValue> evalFromURL(const QUrl &url);
    // Evaluates a non-empty script; none when it is empty or raises an exception.
    std::optional<QJSValue> eval(const QString &script, const QString &source = QStringLiteral("eval"));
    // Calls the global function of that name; undefined when it raises an exception (kept as the last one).
    QJSValue call(const QString &name, const QJSValueList &arguments = {});

    // For the console object: logs at the level when the log admits it and tells the delegate.
    void consoleMessage(int level, const QString &message);

    // An evaluation or call that runs longer, or makes the process grow by more, is interrupted and fails with the
    // exception "The script was stopped: …" (a `while (true)` would otherwise never return).
    static constexpr int kDefaultTimeLimitMilliseconds = 30000;
    static constexpr qint64 kDefaultGrowthLimitBytes = qint64(1024) * 1024 * 1024;
    void setLimits(int timeLimitMilliseconds, qint64 growthLimitBytes)
    {
        m_timeLimitMilliseconds = timeLimitMilliseconds;
        m_growthLimitBytes = growthLimitBytes;
    }

private:
    std::optional<QJSValue> evaluate(const QString &script, const QString &source);
    void handleException(const QJSValue &exception, const QStringList &stackTrace);

    QJSEngine m_engine;
    std::unique_ptr<JavascriptConsole> m_console;
    QJSValue m_caller;
    QJSValue m_lastException;
    QString m_lastExceptionDescription;
    QVJavascriptProtocol *m_delegate = nullptr;
    int m_timeLimitMilliseconds = kDefaultTimeLimitMilliseconds;
    qint64 m_growthLimitBytes = kDefaultGrowthLimitBytes;
};
