/*
 * The controller owns its view through a guarded pointer and marks the view with a dynamic
 * property naming the controller, so controllerOfView can find it from the widget. It watches the
 * view through an event filter to report showing and hiding. view() builds the view lazily:
 * loadView tries the layout named by layoutName, an empty QVView is used when none was set, and
 * viewDidLoad runs once after either.
 */
#include "gui/widgets/QVViewController.h"

#include "gui/widgets/Layout.h"
#include "gui/widgets/QVBinding.h"
#include "gui/widgets/QVView.h"

#include "model/QVLibraryController.h"

#include <QEvent>
#include <QWidget>

namespace {
const char *const kControllerProperty = "qvViewController";
}

QVViewController::QVViewController(QObject *parent) : QObject(parent) {}

QVViewController::~QVViewController()
{
    // The view no longer names this controller while it goes: what asks a view for its controller (the action
    // router) must not reach one being destroyed.
    if (m_view)
        m_view->setProperty(kControllerProperty, QVariant());
    // Deleting through the guarded pointer's data does nothing when the view is already gone.
    delete m_view.data();
}

QWidget *QVViewController::view()
{
    if (!m_view) {
        loadView();
        // A loadView override that sets no view still gets an empty QVView before viewDidLoad
        // runs.
        if (!m_view)
            setView(new QVView());
        viewDidLoad();
    }
    return m_view.data();
}

void QVViewController::setView(QWidget *view)
{
    // Setting the held view again must be a no-op, or the view would be deleted just before being
    // taken back.
    if (view == m_view.data())
        return;
    if (m_view) {
        m_view->removeEventFilter(this);
        m_view->setProperty(kControllerProperty, QVariant());
        delete m_view.data();
    }
    m_view = view;
    if (view) {
        view->setProperty(kControllerProperty, QVariant::fromValue<QObject *>(this));
        view->installEventFilter(this);
    }
}

QString QVViewController::layoutName() const
{
    return QString::fromLatin1(metaObject()->className());
}

void QVViewController::loadView()
{
    const QString name = layoutName();
    if (!qv::hasLayout(name))
        return;
    setView(qv::loadLayout(name));
    // The bindings are made after setView, against the view just loaded and this controller.
    QVBinding::bindLayout(viewIfLoaded(), this);
}

void QVViewController::setRepresentedObject(const QVariant &object)
{
    m_representedObject = object;
    emit representedObjectChanged();
}

QVOrdaloLibrary *QVViewController::library() const
{
    return QVLibraryController::sharedController()->currentLibrary();
}

QVViewController *QVViewController::controllerOfView(const QWidget *view)
{
    if (!view)
        return nullptr;
    // The cast gives null when the property is missing or names an object that is not a
    // controller.
    return qobject_cast<QVViewController *>(view->property(kControllerProperty).value<QObject *>());
}

bool QVViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view.data()) {
        if (event->type() == QEvent::Show)
            viewDidAppear();
        else if (event->type() == QEvent::Hide)
            viewWillDisappear();
    }
    // The event is always passed on, so watching it never stops the view from receiving it.
    return QObject::eventFilter(watched, event);
}
