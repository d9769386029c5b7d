#pragma once
// Stands in for the responder chain. An action (a method name such as "doConfirmSheet"; a trailing ":" is
// ignored) sent without a target goes to the first object that handles it, looked for in this order:
//   1. the window's focus widget and each of its ancestors up to the window, each followed by the view
//      controller whose view it is;
//   2. the window itself (when the focus chain did not reach it), then its window controller;
//   3. the window's supplemental targets in registration order, each only while it is on screen (a widget, or a
//      view controller's view, inside that window and not hidden);
//   4. the application target.
// Menus, toolbars and buttons are validated along the same chain.
//
// An object handles an action when it is a QVActionResponder that says so, or when its meta-object has an
// invokable method (slot or Q_INVOKABLE) of that name taking nothing, one QObject pointer (the sender or the
// member) or one QVariant. The handler enables an item (the QAction or button whose "action" property names the
// action) through its invokable `bool validateUserInterfaceItem(QObject *item)`; without one, every item whose
// action it handles is enabled, and an item whose action nobody handles is disabled. Main thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

class QAbstractButton;
class QAction;
class QMenu;
class QWidget;

class QVActionResponder {
public:
    virtual ~QVActionResponder() = default;
    virtual bool respondsToAction(const QString &action) const = 0;
    virtual void performAction(const QString &action, const QVariant &argument) = 0;
    virtual bool validateUserInterfaceItem(const QString &action, QObject *item)
    {
        Q_UNUSED(action)
        Q_UNUSED(item)
        return true;
    }
};

// A target made of callables, for code without a class to hang methods on.
class CallableTarget : public QObject, public QVActionResponder {
    Q_OBJECT
public:
    using Perform = std::function<void(const QVariant &argument)>;
    using Validate = std::function<bool(QObject *item)>;
    explicit CallableTarget(QObject *parent = nullptr) : QObject(parent) {}

    void addAction(const QString &action, Perform perform, Validate validate = {});

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, const QVariant &argument) override;
    bool validateUserInterfaceItem(const QString &action, QObject *item) override;

private:
    struct Entry {
        Perform perform;
        Validate validate;
    };
    QHash<QString, Entry> m_actions;
};

class QVActionRouter {
public:
    // The action without a trailing ":".
    static QString normalizedAction(const QString &action);

    static bool respondsToAction(const QObject *target, const QString &action);
    // Calls the target's handler with the argument (a QObject pointer travels as QVariant::fromValue<QObject *>);
    // false when the target does not handle the action.
    static bool performAction(QObject *target, const QString &action, const QVariant &argument = {});
    static bool performAction(QObject *target, const QString &action, QObject *sender);

    // The chain of the window as it stands now, without duplicates.
    static QList<QObject *> responderChain(QWidget *window);
    static QObject *targetForAction(const QString &action, QWidget *window);
    // To the target when given (false when it does not handle the action), else along the chain of the window
    // (the sender's window when none is given, then the active window). Answers whether a handler ran.
    static bool sendAction(const QString &action, QObject *target, QObject *sender, QWidget *window = nullptr);

    // Enables or disables the item (a QAction or a widget) by its "action" property; answers the state.
    static bool validateItem(QObject *item, QWidget *window = nullptr);
    static bool validateAction(const QString &action, QObject *item, QWidget *window);
    // Every routed action of the menu, its submenus included.
    static void validateMenu(QMenu *menu, QWidget *window = nullptr);
    // Every routed action and button inside the window (its menus, toolbars and buttons).
    static void validateWindow(QWidget *window);

    // The item sends its action through the router when clicked or triggered; menus validate it before showing.
    static void connectAction(QAbstractButton *button, const QString &action);
    static void connectAction(QAction *item, const QString &action);

    // The last link of every chain (the application's delegate); not owned.
    static void setApplicationTarget(QObject *target);
    static QObject *applicationTarget();

    // The window an item acts in: a widget's window, a menu's owner's window, else the active window.
    static QWidget *windowOfItem(QObject *item);
};
