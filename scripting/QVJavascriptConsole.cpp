/*
 * Bridges a script's console object to its QVJavascript context: log, info, warn and error each
 * pass the message with a fixed level (log as Debug) to forward, which calls the context's
 * consoleMessage.
 */
#include "scripting/QVJavascriptConsole.h"

#include "scripting/QVJavascript.h"

#include "kit/QVLog.h"

using Level = qv::log::Level;

QVJavascriptConsole::QVJavascriptConsole(QVJavascript *context) : m_context(context) {}

void QVJavascriptConsole::log(const QJSValue &message)
{
    forward(int(Level::Debug), message);
}

void QVJavascriptConsole::info(const QJSValue &message)
{
    forward(int(Level::Info), message);
}

void QVJavascriptConsole::warn(const QJSValue &message)
{
    forward(int(Level::Warning), message);
}

void QVJavascriptConsole::error(const QJSValue &message)
{
    forward(int(Level::Error), message);
}

void QVJavascriptConsole::forward(int level, const QJSValue &message)
{
    // With no context the message is dropped. Any value arrives as its QJSValue::toString text.
    if (m_context)
        m_context->consoleMessage(level, message.toString());
}
