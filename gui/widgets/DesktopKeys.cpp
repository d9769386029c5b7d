/*
 * Filters keys for the whole application from one filter on the application object, so it sees key
 * events for every widget before the widget does. For Undo and Redo, in the shortcut-override
 * phase, it asks whether the focused text control can take the step itself; if not, the key is
 * left to the window's shortcuts. Shift+F10 alone becomes a keyboard context-menu event sent to
 * the widget's window.
 */
#include "gui/widgets/DesktopKeys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QWindow>

namespace {

// Undo or Redo for an editable text control; nothing for any other object.
std::optional<bool> editorStep(const QObject *object, bool undo)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(object))
        return !line->isReadOnly() && (undo ? line->isUndoAvailable() : line->isRedoAvailable());
    // A read-only text view counts as a control with no step, so its keys go on to the window.
    const QTextDocument *document = nullptr;
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(object))
        document = plain->isReadOnly() ? nullptr : plain->document();
    else if (const auto *rich = qobject_cast<const QTextEdit *>(object))
        document = rich->isReadOnly() ? nullptr : rich->document();
    else
        return std::nullopt;
    return document && (undo ? document->isUndoAvailable() : document->isRedoAvailable());
}

} // namespace

void DesktopKeys::install()
{
    static DesktopKeys *s_keys = nullptr;
    // Later calls return here, so the filter is never installed twice.
    if (s_keys)
        return;
    s_keys = new DesktopKeys(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(s_keys);
}

bool DesktopKeys::hasOwnStep(const QObject *object, bool undo)
{
    return editorStep(object, undo).value_or(true);
}

bool DesktopKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::ShortcutOverride) {
        // Left unclaimed, the key reaches the window's shortcut for Undo or Redo.
        const bool undo = key->matches(QKeySequence::Undo);
        // Filtering the override while ignoring it keeps the text control from accepting the key
        // for itself, so the shortcut system goes on to the window's Undo or Redo; for any
        // non-text object, value_or(true) leaves the key alone.
        if ((undo || key->matches(QKeySequence::Redo)) && !editorStep(watched, undo).value_or(true)) {
            event->ignore();
            return true;
        }
        return false;
    }
    // The keypad modifier is masked out; no modifier, or any modifier besides Shift, leaves the
    // key alone.
    if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
        return false;
    // The Menu key's own event, to the window: it goes on to the widget with the focus, at its current item.
    QWidget *window = static_cast<QWidget *>(watched)->window();
    QWindow *handle = window ? window->windowHandle() : nullptr;
    if (!handle)
        return false;
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, handle->mapFromGlobal(QCursor::pos()), QCursor::pos(),
                           Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &menu);
    // The key press is consumed, so the focused widget never sees Shift+F10 itself.
    return true;
}
