#pragma once
// The developer console window: the transcript of a JavaScript context's console output, and a line in which a
// developer types an expression and runs it in that context. Main thread.

#include "scripting/QVJavascript.h"

#include "gui/widgets/QVWindow.h"
#include "gui/widgets/QVWindowController.h"

#include <QPointer>

class QLineEdit;
class QPlainTextEdit;

class QVJavascriptWindowController : public QVWindowController {
    Q_OBJECT
public:
    explicit QVJavascriptWindowController(QObject *parent = nullptr);

    QPlainTextEdit *output();
    QLineEdit *input();
    // The context the typed lines run in; weak.
    QVJavascript *context() const { return m_context.data(); }
    void setContext(QVJavascript *context) { m_context = context; }

    // The transcript becomes the old one, a blank line and the text; the view scrolls to the end.
    void addOutput(const QString &text);
    // Runs the input line in the context and appends "> line" and the result (or the exception). The line stays.
    Q_INVOKABLE void doRun(QObject *sender = nullptr);

protected:
    void windowDidLoad() override;

private:
    QPointer<QVJavascript> m_context;
};
