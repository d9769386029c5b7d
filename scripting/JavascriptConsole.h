#pragma once
// The `console` object of a JavaScript context: log, info, warn and error, each taking one message and handing it
// to its context, which it refers to weakly.

#include <QJSValue>
#include <QObject>
#include <QPointer>

class QVJavascript;

class JavascriptConsole : public QObject {
    Q_OBJECT
public:
    explicit JavascriptConsole(QVJavascript *context);

    Q_INVOKABLE void log(const QJSValue &message);
    Q_INVOKABLE void info(const QJSValue &message);
    Q_INVOKABLE void warn(const QJSValue &message);
    Q_INVOKABLE void error(const QJSValue &message);

private:
    void forward(int level, const QJSValue &message);
    QPointer<QVJavascript> m_context;
};
