/*
 * Maps the four console calls to log levels, with log going to Debug, and passes each message on
 * to the context as a string.
 */
#include "scripting/JavascriptConsole.h"

#include "scripting/QVJavascript.h"

#include "kit/Log.h"

using Level = qv::log::Level;

JavascriptConsole::JavascriptConsole(QVJavascript *context) : m_context(context) {}

void JavascriptConsole::log(const QJSValue &message)
{
    forward(int(Level::Debug), message);
}

void JavascriptConsole::info(const QJSValue &message)
{
    forward(int(Level::Info), message);
}

void JavascriptConsole::warn(const QJSValue &message)
{
    forward(int(Level::Warning), message);
}

void JavascriptConsole::error(const QJSValue &message)
{
    forward(int(Level::Error), message);
}

void JavascriptConsole::forward(int level, const QJSValue &message)
{
    // The QPointer clears itself when the context is destroyed, so a late call is dropped instead
    // of reaching a dead object.
    if (m_context)
        m_context->consoleMessage(level, message.toString());
}
