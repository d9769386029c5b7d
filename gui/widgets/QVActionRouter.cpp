#include "gui/widgets/QVActionRouter.h"

#include "gui/widgets/DesktopKeys.h"
#include "gui/widgets/QVViewController.h"
#include "gui/widgets/QVWindow.h"
#include "gui/widgets/QVWindowController.h"

#include "kit/Assert.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMetaMethod>
#include <QWidget>

namespace {

QPointer<QObject> s_applicationTarget;

bool isInvokable(const QMetaMethod &method)
{
    return method.methodType() == QMetaMethod::Slot || method.methodType() == QMetaMethod::Method;
}

// The handler method: the name, and nothing, one QObject pointer or one QVariant as parameter. A method taking
// the sender wins over one taking nothing: moc makes an argument-less overload of `doShare(QObject *sender =
// nullptr)`, and calling that one would lose the sender (a menu then opens at the window's corner).
QMetaMethod handlerMethod(const QObject *target, const QString &action)
{
    const QByteArray name = action.toUtf8();
    const QMetaObject *meta = target->metaObject();
    QMetaMethod withoutArgument;
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (!isInvokable(method) || method.name() != name || method.access() == QMetaMethod::Private)
            continue;
        if (method.parameterCount() == 0) {
            if (!withoutArgument.isValid())
                withoutArgument = method;
            continue;
        }
        if (method.parameterCount() != 1)
            continue;
        const QMetaType type = method.parameterMetaType(0);
        if (type.id() == QMetaType::QVariant || (type.flags() & QMetaType::PointerToQObject))
            return method;
    }
    return withoutArgument;
}

QMetaMethod validatorMethod(const QObject *target)
{
    const QMetaObject *meta = target->metaObject();
    const int index = meta->indexOfMethod("validateUserInterfaceItem(QObject*)");
    return index < 0 ? QMetaMethod() : meta->method(index);
}

void append(QList<QObject *> &chain, QObject *object)
{
    if (object && !chain.contains(object))
        chain.append(object);
}

// A supplemental target counts while it is on screen in the window: a widget of the window, or a view
// controller whose view is one; anything else never.
bool isOnScreen(QObject *target, QWidget *window)
{
    QWidget *view = qobject_cast<QWidget *>(target);
    if (!view) {
        if (auto *controller = qobject_cast<QVViewController *>(target))
            view = controller->viewIfLoaded();
    }
    return view && view->window() == window && (view == window || view->isVisibleTo(window));
}

template <class T> QList<QPointer<T>> heldWeakly(const QList<T *> &items)
{
    QList<QPointer<T>> held;
    held.reserve(items.size());
    for (T *item : items)
        held.append(item);
    return held;
}

QWidget *ownerWindow(QWidget *widget)
{
    // A menu is a window of its own while it is open; it acts for the window that owns it.
    while (auto *menu = qobject_cast<QMenu *>(widget)) {
        if (!menu->parentWidget())
            return nullptr;
        widget = menu->parentWidget();
    }
    return widget ? widget->window() : nullptr;
}

} // namespace

void CallableTarget::addAction(const QString &action, Perform perform, Validate validate)
{
    m_actions.insert(QVActionRouter::normalizedAction(action), {std::move(perform), std::move(validate)});
}

bool CallableTarget::respondsToAction(const QString &action) const
{
    return m_actions.contains(action);
}

void CallableTarget::performAction(const QString &action, const QVariant &argument)
{
    const auto it = m_actions.constFind(action);
    if (it != m_actions.constEnd() && it->perform)
        it->perform(argument);
}

bool CallableTarget::validateUserInterfaceItem(const QString &action, QObject *item)
{
    const auto it = m_actions.constFind(action);
    return it == m_actions.constEnd() || !it->validate || it->validate(item);
}

QString QVActionRouter::normalizedAction(const QString &action)
{
    return action.endsWith(u':') ? action.chopped(1) : action;
}

bool QVActionRouter::respondsToAction(const QObject *target, const QString &action)
{
    if (!target || action.isEmpty())
        return false;
    const QString name = normalizedAction(action);
    if (const auto *responder = dynamic_cast<const QVActionResponder *>(target))
        return responder->respondsToAction(name);
    // A text field with nothing of its own to take back leaves Undo and Redo to the window (the library's).
    if ((name == QLatin1String("undo") || name == QLatin1String("redo")) &&
        !DesktopKeys::hasOwnStep(target, name == QLatin1String("undo")))
        return false;
    return handlerMethod(target, name).isValid();
}

bool QVActionRouter::performAction(QObject *target, const QString &action, const QVariant &argument)
{
    if (!target)
        return false;
    const QString name = normalizedAction(action);
    if (auto *responder = dynamic_cast<QVActionResponder *>(target)) {
        if (!responder->respondsToAction(name))
            return false;
        responder->performAction(name, argument);
        return true;
    }
    const QMetaMethod method = handlerMethod(target, name);
    if (!method.isValid())
        return false;
    if (method.parameterCount() == 0)
        return method.invoke(target, Qt::DirectConnection);
    const QMetaType type = method.parameterMetaType(0);
    if (type.id() == QMetaType::QVariant)
        return method.invoke(target, Qt::DirectConnection, Q_ARG(QVariant, argument));
    // A pointer parameter gets the object when it is of the declared class, else null.
    QObject *object = argument.value<QObject *>();
    if (object && type.metaObject() && !object->metaObject()->inherits(type.metaObject()))
        object = nullptr;
    const QByteArray typeName = method.parameterTypeName(0);
    return method.invoke(target, Qt::DirectConnection, QGenericArgument(typeName.constData(), &object));
}

bool QVActionRouter::performAction(QObject *target, const QString &action, QObject *sender)
{
    return performAction(target, action, QVariant::fromValue<QObject *>(sender));
}

QList<QObject *> QVActionRouter::responderChain(QWidget *window)
{
    QList<QObject *> chain;
    if (!window)
        return chain;
    for (QWidget *widget = window->focusWidget(); widget; widget = widget->parentWidget()) {
        append(chain, widget);
        append(chain, QVViewController::controllerOfView(widget));
        if (widget->isWindow())
            break;
    }
    append(chain, window);
    append(chain, QVViewController::controllerOfView(window));
    auto *qvWindow = qobject_cast<QVWindow *>(window);
    if (qvWindow)
        append(chain, qvWindow->windowController());
    if (qvWindow) {
        for (QObject *target : qvWindow->supplementalTargets()) {
            if (isOnScreen(target, window))
                append(chain, target);
        }
    }
    append(chain, s_applicationTarget.data());
    return chain;
}

QObject *QVActionRouter::targetForAction(const QString &action, QWidget *window)
{
    const QList<QObject *> chain = responderChain(window);
    for (QObject *object : chain) {
        if (respondsToAction(object, action))
            return object;
    }
    return nullptr;
}

bool QVActionRouter::sendAction(const QString &action, QObject *target, QObject *sender, QWidget *window)
{
    QVAssertMainThread();
    if (target)
        return performAction(target, action, sender);
    if (!window)
        window = windowOfItem(sender);
    if (QObject *handler = targetForAction(action, window))
        return performAction(handler, action, sender);
    if (s_applicationTarget && respondsToAction(s_applicationTarget, action))
        return performAction(s_applicationTarget, action, sender);
    return false;
}

bool QVActionRouter::validateAction(const QString &action, QObject *item, QWidget *window)
{
    const QString name = normalizedAction(action);
    QObject *handler = targetForAction(name, window);
    if (!handler && s_applicationTarget && respondsToAction(s_applicationTarget, name))
        handler = s_applicationTarget;
    if (!handler)
        return false;
    if (auto *responder = dynamic_cast<QVActionResponder *>(handler))
        return responder->validateUserInterfaceItem(name, item);
    const QMetaMethod validator = validatorMethod(handler);
    if (!validator.isValid())
        return true;
    bool enabled = true;
    validator.invoke(handler, Qt::DirectConnection, Q_RETURN_ARG(bool, enabled), Q_ARG(QObject *, item));
    return enabled;
}

bool QVActionRouter::validateItem(QObject *item, QWidget *window)
{
    if (!item)
        return false;
    const QString action = item->property("action").toString();
    if (action.isEmpty())
        return true;
    if (!window)
        window = windowOfItem(item);
    const bool enabled = validateAction(action, item, window);
    if (auto *qaction = qobject_cast<QAction *>(item))
        qaction->setEnabled(enabled);
    else if (auto *widget = qobject_cast<QWidget *>(item))
        widget->setEnabled(enabled);
    return enabled;
}

void QVActionRouter::validateMenu(QMenu *menu, QWidget *window)
{
    if (!menu)
        return;
    if (!window)
        window = ownerWindow(menu);
    const QList<QAction *> actions = menu->actions();
    for (QAction *item : actions) {
        if (item->menu())
            validateMenu(item->menu(), window);
        else if (!item->property("action").toString().isEmpty())
            validateItem(item, window);
    }
}

void QVActionRouter::validateWindow(QWidget *window)
{
    if (!window)
        return;
    // A sheet is a child of the window it runs on: its controls are its own window's to validate, along its own
    // chain (asked from here, they found no handler and the sheet's Cancel stayed disabled at its next showing).
    const auto ownedElsewhere = [window](QObject *item) {
        const QWidget *widget = qobject_cast<QWidget *>(item);
        if (!widget)
            widget = qobject_cast<QWidget *>(item->parent());
        return widget && widget->window() != window;
    };
    // A validator may change the window (a pane shown or dropped): the items are held weakly while they are asked.
    for (const QPointer<QAction> &item : heldWeakly(window->findChildren<QAction *>())) {
        if (!item || ownedElsewhere(item))
            continue;
        // An item whose property "qvValidatedWhenRun" is set asks the chain itself when it runs (a menu item with a
        // shortcut: its menu validates it when it opens and when the shortcut runs), so its shortcut stays alive.
        if (!item->property("action").toString().isEmpty() && !item->property("qvValidatedWhenRun").toBool())
            validateItem(item, window);
    }
    for (const QPointer<QAbstractButton> &button : heldWeakly(window->findChildren<QAbstractButton *>())) {
        if (!button || ownedElsewhere(button))
            continue;
        // A button whose property "qvOwnerValidates" is set is kept by its view controller: it acts on what that
        // shows, and the chain from a focus elsewhere (a text field, the sidebar) would answer for something else.
        if (!button->property("action").toString().isEmpty() && !button->property("qvOwnerValidates").toBool())
            validateItem(button, window);
    }
}

void QVActionRouter::connectAction(QAbstractButton *button, const QString &action)
{
    if (!button)
        return;
    button->setProperty("action", normalizedAction(action));
    if (button->property("qvRouted").toBool())
        return;
    button->setProperty("qvRouted", true);
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [button] { sendAction(button->property("action").toString(), nullptr, button); });
}

void QVActionRouter::connectAction(QAction *item, const QString &action)
{
    if (!item)
        return;
    item->setProperty("action", normalizedAction(action));
    if (!item->property("qvRouted").toBool()) {
        item->setProperty("qvRouted", true);
        QObject::connect(item, &QAction::triggered, item,
                         [item] { sendAction(item->property("action").toString(), nullptr, item); });
    }
    // Menus ask the chain just before they open, as a menu bar does.
    const QList<QObject *> owners = item->associatedObjects();
    for (QObject *owner : owners) {
        auto *menu = qobject_cast<QMenu *>(owner);
        if (menu && !menu->property("qvRouted").toBool()) {
            menu->setProperty("qvRouted", true);
            QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { validateMenu(menu); });
        }
    }
}

void QVActionRouter::setApplicationTarget(QObject *target)
{
    s_applicationTarget = target;
}

QObject *QVActionRouter::applicationTarget()
{
    return s_applicationTarget.data();
}

QWidget *QVActionRouter::windowOfItem(QObject *item)
{
    if (auto *widget = qobject_cast<QWidget *>(item)) {
        if (QWidget *window = ownerWindow(widget))
            return window;
    }
    if (auto *qaction = qobject_cast<QAction *>(item)) {
        const QList<QObject *> owners = qaction->associatedObjects();
        for (QObject *owner : owners) {
            if (QWidget *window = ownerWindow(qobject_cast<QWidget *>(owner)))
                return window;
        }
    }
    return QApplication::activeWindow();
}
