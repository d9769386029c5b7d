#pragma once
// The delegate that shows a JavaScript context's console output in the console window while the user default
// "Debug" is on; with it off, output only reaches the log. The window is made with the first message and reused.
// Any thread may log: the window work runs on the main thread.

#include "scripting/QVJavascriptProtocol.h"

#include <memory>

class QVJavascriptWindowController;

class QVJavascriptLogger : public QVJavascriptProtocol {
public:
    static QVJavascriptLogger &sharedLogger();

    void log(const QString &message, QVJavascript *context) override;
    // Opens the console window (made on first use) on the context, for a developer to type into; nothing while
    // "Debug" is off. Main thread.
    void showConsole(QVJavascript *context);
    // The console window controller once made; null before.
    QVJavascriptWindowController *loggerWindowController() const { return m_loggerWindowController.get(); }

private:
    QVJavascriptLogger();
    ~QVJavascriptLogger() override;
    std::unique_ptr<QVJavascriptWindowController> m_loggerWindowController;
};
