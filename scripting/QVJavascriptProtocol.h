#pragma once
// What a JavaScript context tells its delegate: console output and exceptions, with the context they came from.

#include <QString>

class QVJavascript;

class QVJavascriptProtocol {
public:
    virtual ~QVJavascriptProtocol() = default;
    virtual void log(const QString &message, QVJavascript *context) = 0;
};
