/*
 * Implements the JavaScript logging delegate as one process-wide instance that owns the console
 * window controller. log drops every message while the user default "Debug" is off, and otherwise
 * hands all window work to the main queue. showConsole makes the same check but touches the window
 * directly, so it must be called on the main thread. Both make the controller on first use and
 * reuse it afterwards.
 */
#include "gui/console/QVJavascriptLogger.h"

#include "gui/console/QVJavascriptWindowController.h"

#include "scripting/QVJavascript.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/queue/QVMainQueue.h"

#include "gui/widgets/QVWindow.h"

#include <QPointer>

QVJavascriptLogger::QVJavascriptLogger() = default;
QVJavascriptLogger::~QVJavascriptLogger() = default;

QVJavascriptLogger &QVJavascriptLogger::sharedLogger()
{
    // Lives until the process ends, like its window.
    static auto *s_logger = new QVJavascriptLogger();
    return *s_logger;
}

void QVJavascriptLogger::log(const QString &message, QVJavascript *context)
{
    // The default is read on every call, so turning "Debug" on or off takes effect with the next
    // message.
    if (!QVUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("Debug")))
        return;
    // The context is captured through a QPointer, so a context destroyed before the queued block
    // runs reaches the window as null rather than as a dangling pointer.
    QVMainQueue::async([this, message, weakContext = QPointer<QVJavascript>(context)] {
        if (!m_loggerWindowController) {
            m_loggerWindowController = std::make_unique<QVJavascriptWindowController>();
            m_loggerWindowController->showWindow();
        }
        // A null message stops here: it adds no output and sets no context. Its only effect is the
        // window made and shown when there was none.
        if (message.isNull())
            return;
        m_loggerWindowController->window()->show();
        m_loggerWindowController->window()->raise();
        m_loggerWindowController->addOutput(message);
        m_loggerWindowController->setContext(weakContext.data());
    });
}

void QVJavascriptLogger::showConsole(QVJavascript *context)
{
    if (!QVUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("Debug")))
        return;
    if (!m_loggerWindowController)
        m_loggerWindowController = std::make_unique<QVJavascriptWindowController>();
    m_loggerWindowController->setContext(context);
    m_loggerWindowController->showWindow();
    m_loggerWindowController->window()->raise();
    // raise and activateWindow bring an already open console to the front and give it the keyboard
    // focus.
    m_loggerWindowController->window()->activateWindow();
}
