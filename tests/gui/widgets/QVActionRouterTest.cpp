// The action chain: its order, supplemental targets, validation, and the ways a target can handle an action.

#include "gui/widgets/QVActionRouter.h"
#include "gui/widgets/Layout.h"
#include "gui/widgets/QVView.h"
#include "gui/widgets/QVViewController.h"
#include "gui/widgets/QVWindow.h"
#include "gui/widgets/QVWindowController.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Log shared by every handler below, which append to it in the order they are reached. Each
// Fixture clears it, so a test compares only the entries its own sends produce.
QStringList s_log;

// Handles "doThing" and records who got it; "doOther" is enabled only while `otherEnabled`.
class Handler : public QVViewController {
    Q_OBJECT
public:
    // The name is the text this handler writes to s_log, so a test can tell which of several
    // handlers answered.
    explicit Handler(QString name) : m_name(std::move(name)) {}
    // Read by validateUserInterfaceItem. ValidationAsksTheTargetTheChainFinds sets it to false and
    // expects the "Other" menu item to be disabled.
    bool otherEnabled = true;
    // Set only by doThing. Tests compare it with the focused field or the triggered QAction to
    // check which sender reached the handler.
    QObject *lastSender = nullptr;
public slots:
    // Sent as "doThing:", with the colon, and the router passes the sender as the argument. With
    // sender f.field, lastSender becomes f.field.
    void doThing(QObject *sender)
    {
        lastSender = sender;
        s_log.append(m_name);
    }
    // Takes no sender, so it is sent as "doOther". It logs the name followed by ":other", e.g.
    // "third:other".
    void doOther() { s_log.append(m_name + QStringLiteral(":other")); }
    // Answers true for every item except one whose "action" property is exactly "doOther" while
    // otherEnabled is false. The name is compared without a colon.
    bool validateUserInterfaceItem(QObject *item)
    {
        return item->property("action").toString() != QLatin1String("doOther") || otherEnabled;
    }

private:
    QString m_name;
};

// A handler whose sender has a default: moc makes a second, argument-less method of the same name.
class DefaultedHandler : public QObject {
    Q_OBJECT
public:
    QObject *sender = nullptr;
    int calls = 0;
    // Q_INVOKABLE makes the method callable by name through the meta-object. The test expects one
    // call with the button as argument, so the router has to choose the overload that takes the
    // sender.
    Q_INVOKABLE void doShare(QObject *from = nullptr)
    {
        sender = from;
        ++calls;
    }
};

class HandlingView : public QWidget {
    Q_OBJECT
public slots:
    void doThing() { s_log.append(QStringLiteral("view")); }
};

class HandlingWindow : public QVWindow {
    Q_OBJECT
public slots:
    void doThing() { s_log.append(QStringLiteral("window")); }
};

class HandlingWindowController : public QVWindowController {
    Q_OBJECT
public slots:
    void doThing() { s_log.append(QStringLiteral("windowController")); }
    void doOnlyHere(const QVariant &value) { s_log.append(value.toString()); }
};

// A window with a hosting view whose controller's view holds a field with the focus.
struct Fixture {
    // The setup order builds the chain: the controller owns the window, the host is the central
    // widget, inner's view holds the field, and the field takes focus so the chain starts there.
    // The log is cleared last so that nothing the setup logs is counted.
    Fixture()
    {
        controller.setWindow(window);
        window->setCentralWidget(host);
        host->setViewController(&inner);
        field = new QLineEdit(inner.view());
        field->setFocus();
        s_log.clear();
    }
    HandlingWindowController controller;
    HandlingWindow *window = new HandlingWindow();
    QVView *host = new QVView();
    Handler inner{QStringLiteral("inner")};
    QLineEdit *field = nullptr;
};

// The expected chain is field, inner's view, inner, host, and then the window followed directly by
// its controller, which makes at least six entries.
TEST(QVActionRouter, TheChainRunsFromTheFocusToTheWindowController)
{
    Fixture f;
    const QList<QObject *> chain = QVActionRouter::responderChain(f.window);
    ASSERT_GE(chain.size(), 6);
    EXPECT_EQ(chain.at(0), f.field);
    EXPECT_EQ(chain.at(1), f.inner.view());
    EXPECT_EQ(chain.at(2), &f.inner) << "a controller follows its view";
    EXPECT_EQ(chain.at(3), f.host);
    EXPECT_EQ(chain.indexOf(f.window) + 1, chain.indexOf(&f.controller));

    // A null target means the chain is walked from the focus. The field and the view do not answer
    // doThing, so inner gets it, with the field as its sender.
    EXPECT_TRUE(QVActionRouter::sendAction(QStringLiteral("doThing:"), nullptr, f.field, f.window));
    EXPECT_EQ(s_log, QStringList{QStringLiteral("inner")});
    EXPECT_EQ(f.inner.lastSender, f.field);

    // Without the inner controller in the way the window handles it, and then its controller.
    f.host->setViewController(nullptr);
    // Focus on the window makes the chain start there. Inner is no longer a candidate.
    f.window->setFocus();
    // The window and its controller both have doThing. The window comes first, so only "window" is
    // logged.
    EXPECT_TRUE(QVActionRouter::sendAction(QStringLiteral("doThing"), nullptr, nullptr, f.window));
    EXPECT_TRUE(QVActionRouter::sendAction(QStringLiteral("doOnlyHere"), nullptr, nullptr, f.window));
    // No object in the chain has doNobody, so the call returns false and logs nothing.
    EXPECT_FALSE(QVActionRouter::sendAction(QStringLiteral("doNobody"), nullptr, nullptr, f.window));
    EXPECT_EQ(s_log, (QStringList{QStringLiteral("inner"), QStringLiteral("window"), QString()}));
}

TEST(QVActionRouter, SupplementalTargetsAnswerInRegistrationOrderWhileOnScreen)
{
    Fixture f;
    // Inner also has doOther and would otherwise answer before any supplemental target.
    f.host->setViewController(nullptr);
    Handler first(QStringLiteral("first"));
    Handler second(QStringLiteral("second"));
    Handler third(QStringLiteral("third"));
    // The handlers' views are placed under a child of the window, which puts them inside it.
    auto *side = new QWidget(f.window);
    first.view()->setParent(side);
    second.view()->setParent(side);
    third.view()->setParent(side);
    // Registration order is third, first, second, and answers follow this order, not construction
    // order.
    f.window->registerSupplementalTarget(&third);
    f.window->registerSupplementalTarget(&first);
    f.window->registerSupplementalTarget(&second);

    // All three views are in place, so third, registered first, answers.
    QVActionRouter::sendAction(QStringLiteral("doOther"), nullptr, nullptr, f.window);
    // First is hidden, but third still comes before it, so third answers again.
    first.view()->hide();
    QVActionRouter::sendAction(QStringLiteral("doOther"), nullptr, nullptr, f.window);
    third.view()->setParent(nullptr); // out of the window: never a target
    // Third has left the window and first is hidden, so second answers.
    QVActionRouter::sendAction(QStringLiteral("doOther"), nullptr, nullptr, f.window);
    f.window->unregisterSupplementalTarget(&second);
    // Second is unregistered, which leaves no target that can answer. The call returns false and
    // adds no entry.
    EXPECT_FALSE(QVActionRouter::sendAction(QStringLiteral("doOther"), nullptr, nullptr, f.window));
    EXPECT_EQ(s_log, (QStringList{QStringLiteral("third:other"), QStringLiteral("third:other"),
                                  QStringLiteral("second:other")}));
}

TEST(QVActionRouter, ValidationAsksTheTargetTheChainFinds)
{
    Fixture f;
    QMenu menu(f.window);
    QAction *thing = menu.addAction(QStringLiteral("Thing"));
    QAction *other = menu.addAction(QStringLiteral("Other"));
    QAction *nobody = menu.addAction(QStringLiteral("Nobody"));
    // Each menu item is bound to an action name. Validation and triggering later look this name up
    // along the chain.
    QVActionRouter::connectAction(thing, QStringLiteral("doThing:"));
    QVActionRouter::connectAction(other, QStringLiteral("doOther"));
    QVActionRouter::connectAction(nobody, QStringLiteral("doNobody"));

    f.inner.otherEnabled = false;
    // Inner answers doThing and doOther, but its validator refuses doOther while otherEnabled is
    // false. No object answers doNobody.
    QVActionRouter::validateMenu(&menu, f.window);
    EXPECT_TRUE(thing->isEnabled());
    EXPECT_FALSE(other->isEnabled());
    EXPECT_FALSE(nobody->isEnabled()) << "no handler, no command";
    f.inner.otherEnabled = true;
    QVActionRouter::validateMenu(&menu, f.window);
    EXPECT_TRUE(other->isEnabled());

    // A triggered item sends its action along the chain of its menu's window.
    thing->trigger();
    EXPECT_EQ(s_log, QStringList{QStringLiteral("inner")});
    // When triggered from a menu, the QAction itself is the sender.
    EXPECT_EQ(f.inner.lastSender, thing);
}

TEST(QVActionRouter, LayoutButtonsSendTheirActionAndCallableTargetsServeTheirs)
{
    Fixture f;
    // The button names its action through a dynamic "action" property, with stdset="0".
    const QByteArray ui = R"(<ui version="4.0"><widget class="QWidget" name="pane">
        <widget class="QPushButton" name="go"><property name="action" stdset="0"><string>doThing:</string></property></widget>
      </widget></ui>)";
    // The pane is loaded into inner's view, so the click's chain passes through inner, which
    // handles doThing.
    QWidget *pane = qv::loadLayoutData(ui, f.inner.view());
    ASSERT_NE(pane, nullptr);
    pane->findChild<QPushButton *>(QStringLiteral("go"))->click();
    EXPECT_EQ(s_log, QStringList{QStringLiteral("inner")});

    CallableTarget callable;
    QStringList got;
    // The handler receives the QVariant given to performAction. The validator always refuses.
    callable.addAction(
        QStringLiteral("collect:"), [&got](const QVariant &member) { got.append(member.toString()); },
        [](QObject *) { return false; });
    // The action is registered as "collect:", yet "collect" without the colon is found too.
    EXPECT_TRUE(QVActionRouter::respondsToAction(&callable, QStringLiteral("collect")));
    EXPECT_FALSE(QVActionRouter::respondsToAction(&callable, QStringLiteral("other")));
    // Each call runs the handler once, so got collects "a" and then "b" in order.
    for (const QString &member : {QStringLiteral("a"), QStringLiteral("b")})
        QVActionRouter::performAction(&callable, QStringLiteral("collect:"), QVariant(member));
    EXPECT_EQ(got, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QAction item;
    item.setProperty("action", QStringLiteral("collect"));
    f.window->registerSupplementalTarget(&callable);
    // The streamed reason is that a target without a view never counts as on screen. Here the
    // registered validator would refuse as well.
    EXPECT_FALSE(QVActionRouter::validateAction(QStringLiteral("collect"), &item, f.window))
        << "an object without a view is never on screen";
}

TEST(QVActionRouter, AHandlerWithADefaultedSenderGetsTheSender)
{
    DefaultedHandler handler;
    QAction button;
    // The target is given, so no chain is walked. The window argument is omitted.
    ASSERT_TRUE(QVActionRouter::sendAction(QStringLiteral("doShare:"), &handler, &button));
    EXPECT_EQ(handler.calls, 1);
    EXPECT_EQ(handler.sender, &button) << "the overload taking the sender is the one called";
}

} // namespace

#include "QVActionRouterTest.moc"
