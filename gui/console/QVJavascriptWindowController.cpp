/*
 * Runs the developer console window. The output view and the input line are looked up by object
 * name on each use, and a lookup returns null when the layout lacks them. windowDidLoad wires
 * Return in the line to doRun. doRun evaluates the text in the weakly held context and appends the
 * command and its result through addOutput, the same path the logger's messages take.
 */
#include "gui/console/QVJavascriptWindowController.h"

#include "scripting/QVJavascript.h"

#include "gui/widgets/QVWindow.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

QVJavascriptWindowController::QVJavascriptWindowController(QObject *parent) : QVWindowController(parent) {}

QPlainTextEdit *QVJavascriptWindowController::output()
{
    return window()->findChild<QPlainTextEdit *>(QStringLiteral("output"));
}

QLineEdit *QVJavascriptWindowController::input()
{
    return window()->findChild<QLineEdit *>(QStringLiteral("input"));
}

void QVJavascriptWindowController::windowDidLoad()
{
    if (QLineEdit *line = input())
        connect(line, &QLineEdit::returnPressed, this, [this] { doRun(); });
}

void QVJavascriptWindowController::addOutput(const QString &text)
{
    QPlainTextEdit *view = output();
    // Without an output view in the layout the text is dropped; it is not kept for later.
    if (!view)
        return;
    const QString old = view->toPlainText();
    // Example: with "a" shown, adding "b" gives "a", a blank line, then "b". An empty transcript
    // takes the text alone, with no leading blank lines.
    view->setPlainText(old.isEmpty() ? text : QStringLiteral("%1\n\n%2").arg(old, text));
    // The whole text is replaced, so the view is scrolled to its maximum afterwards to keep the
    // newest entry in sight.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

void QVJavascriptWindowController::doRun(QObject *sender)
{
    Q_UNUSED(sender)
    QLineEdit *line = input();
    // An empty line runs nothing and adds nothing to the transcript.
    if (!line || line->text().isEmpty())
        return;
    const QString command = line->text();
    QString result;
    if (!m_context) {
        result = tr("No JavaScript context");
    } else {
        const std::optional<QJSValue> value = m_context->eval(command, QStringLiteral("console"));
        // An empty optional means the evaluation failed; the context's last exception description
        // is shown in its place.
        result = value ? value->toString() : m_context->lastExceptionDescription();
    }
    addOutput(QStringLiteral("> %1\n%2").arg(command, result));
    // The line is left as typed and keeps the focus, so it can be edited and run again.
    line->setFocus();
}
