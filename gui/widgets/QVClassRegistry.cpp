/*
 * Maps class names to factory functions in three tables held by one function-local static. Widget
 * calls first register the kit's own widget classes, once, so layouts can name them without any
 * registration by the program. The controller tables hold only what was registered.
 * makeViewController() goes through makeConfigured(), which calls configure() on each new
 * controller before handing it out and logs a warning for an unknown name.
 */
#include "gui/widgets/QVClassRegistry.h"

#include "gui/widgets/QVAlert.h"
#include "gui/widgets/QVButton.h"
#include "gui/widgets/QVImageView.h"
#include "gui/widgets/QVLabel.h"
#include "gui/widgets/QVSplitView.h"
#include "gui/widgets/QVTextField.h"
#include "gui/widgets/QVTextView.h"
#include "gui/widgets/QVTintButton.h"
#include "gui/widgets/QVView.h"
#include "gui/widgets/QVViewController.h"
#include "gui/widgets/QVWindow.h"
#include "gui/widgets/QVWindowController.h"

#include "kit/Assert.h"
#include "kit/Log.h"

#include <QHash>
#include <mutex>

namespace {

struct Registry {
    QHash<QString, QVClassRegistry::WidgetMaker> widgets;
    QHash<QString, QVClassRegistry::ViewControllerMaker> viewControllers;
    QHash<QString, QVClassRegistry::WindowControllerMaker> windowControllers;
};

Registry &registry()
{
    static Registry s_registry;
    return s_registry;
}

// The kit's own classes; referenced here so that the linker keeps them in every program.
void registerKitClasses()
{
    // call_once runs the kit registration exactly once, however many widget calls reach it.
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        auto &widgets = registry().widgets;
        const auto add = [&widgets](const QString &name, QVClassRegistry::WidgetMaker maker) {
            // Names already in the table are left as they are.
            if (!widgets.contains(name))
                widgets.emplace(name, std::move(maker));
        };
        // The null pointer only carries the type T; the name comes from Qt's meta-object, such as
        // "QVButton".
        const auto addClass = [&add]<class T>(T *) {
            add(QString::fromLatin1(T::staticMetaObject.className()),
                [](QWidget *parent) -> QWidget * { return new T(parent); });
        };
        addClass(static_cast<QVView *>(nullptr));
        addClass(static_cast<QVViewFlipped *>(nullptr));
        addClass(static_cast<QVWindow *>(nullptr));
        addClass(static_cast<QVSplitView *>(nullptr));
        addClass(static_cast<QVSplitViewCollapsable *>(nullptr));
        addClass(static_cast<QVTextField *>(nullptr));
        addClass(static_cast<QVTextEditorField *>(nullptr));
        addClass(static_cast<QVDateTextField *>(nullptr));
        addClass(static_cast<QVOptionalDimmedTextField *>(nullptr));
        addClass(static_cast<QVLabel *>(nullptr));
        addClass(static_cast<QVTextView *>(nullptr));
        addClass(static_cast<QVButton *>(nullptr));
        addClass(static_cast<QVPopUpButton *>(nullptr));
        addClass(static_cast<QVMenuButton *>(nullptr));
        addClass(static_cast<QVTintButton *>(nullptr));
        addClass(static_cast<QVConfirmTintButton *>(nullptr));
        addClass(static_cast<QVImageView *>(nullptr));
        addClass(static_cast<QVImageTemplateView *>(nullptr));
    });
}

// A new controller of the class, configured (the second phase of creation); null for an unknown class.
template <class Maker>
auto makeConfigured(const QHash<QString, Maker> &makers, const QString &className, const char *kind)
{
    const auto it = makers.constFind(className);
    if (it == makers.constEnd()) {
        QVLogWarn(QStringLiteral("No %1 class %2").arg(QLatin1String(kind), className));
        // Value-initialises the maker's return type, which gives an empty unique_ptr for the
        // controller makers.
        return decltype((*it)())();
    }
    auto controller = (*it)();
    // A maker that returns null is passed through without configure().
    if (controller)
        controller->configure();
    return controller;
}

} // namespace

void QVClassRegistry::registerWidget(const QString &className, WidgetMaker maker)
{
    QVAssertMainThread();
    // The kit's classes go in first, so their one-time registration can never overwrite this class
    // afterwards.
    registerKitClasses();
    registry().widgets.emplace(className, std::move(maker));
}

QWidget *QVClassRegistry::makeWidget(const QString &className, QWidget *parent)
{
    registerKitClasses();
    const auto it = registry().widgets.constFind(className);
    // An unknown name gives null here without logging, unlike the controller makers.
    if (it == registry().widgets.constEnd())
        return nullptr;
    QWidget *widget = (*it)(parent);
    return widget;
}

bool QVClassRegistry::hasWidget(const QString &className)
{
    registerKitClasses();
    return registry().widgets.contains(className);
}

void QVClassRegistry::registerViewController(const QString &className, ViewControllerMaker maker)
{
    QVAssertMainThread();
    registry().viewControllers.emplace(className, std::move(maker));
}

bool QVClassRegistry::hasViewController(const QString &className)
{
    // Controller tables are filled only by registration; the kit adds none.
    return registry().viewControllers.contains(className);
}

std::unique_ptr<QVViewController> QVClassRegistry::makeViewController(const QString &className)
{
    return makeConfigured(registry().viewControllers, className, "view controller");
}

void QVClassRegistry::registerWindowController(const QString &className, WindowControllerMaker maker)
{
    QVAssertMainThread();
    registry().windowControllers.emplace(className, std::move(maker));
}
