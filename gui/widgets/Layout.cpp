#include "gui/widgets/Layout.h"

#include "gui/widgets/LayoutObject.h"
#include "gui/widgets/LocalizeWidgets.h"
#include "gui/widgets/QVActionRouter.h"
#include "gui/widgets/QVClassRegistry.h"
#include "gui/widgets/QVView.h"
#include "gui/widgets/QVWindow.h"
#include "gui/widgets/WidgetPalette.h"

#include "kit/Log.h"
#include "kit/LookupTranslator.h"
#include "kit/QVLocalize.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>
#include <QUiLoader>
#include <QWidget>
#include <algorithm>

namespace {

// Designer's loader, asked first for the classes of the registry.
class Loader : public QUiLoader {
public:
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        if (QWidget *widget = QVClassRegistry::makeWidget(className, parent)) {
            widget->setObjectName(name);
            return widget;
        }
        return QUiLoader::createWidget(className, parent, name);
    }
};

// A text's colour by what it says, from the widget's palette: a fixed grey or red in a style sheet all but
// vanishes on a dark desktop.
void colourTextByMeaning(QWidget *widget)
{
    if (widget->property("secondaryText").toBool())
        widget->setForegroundRole(QPalette::PlaceholderText);
    if (widget->property("errorText").toBool()) {
        QPalette palette = widget->palette();
        const QColor error = qv::errorTextColor(palette);
        palette.setColor(QPalette::WindowText, error);
        palette.setColor(QPalette::Text, error);
        widget->setPalette(palette);
    }
}

// Pre-order: a parent's attributes before its children's, siblings in creation order.
void collect(QObject *object, QList<QObject *> &into)
{
    into.append(object);
    for (QObject *child : object->children())
        collect(child, into);
}

} // namespace

namespace qv {

QString layoutPath(const QString &name)
{
    if (name.contains(u'/') || name.endsWith(QLatin1String(".ui")))
        return name;
    return QStringLiteral(":/layouts/%1.ui").arg(name);
}

bool hasLayout(const QString &name)
{
    return QFile::exists(layoutPath(name));
}

QWidget *loadLayout(const QString &name, QWidget *parent, QVError *error)
{
    QFile file(layoutPath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QVError(QStringLiteral("QVLayout"), 1, QStringLiteral("No window layout %1").arg(name));
        return nullptr;
    }
    return loadLayoutData(file.readAll(), parent, error);
}

QWidget *loadLayoutData(const QByteArray &ui, QWidget *parent, QVError *error)
{
    QByteArray data = ui;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    Loader loader;
    QWidget *root = nullptr;
    {
        // The walk after loading localises what a layout shows; Qt's own translation would also reach its
        // attributes (key paths, defaults keys).
        loader.setTranslationEnabled(false);
        const LookupTranslator::Pause untranslated;
        root = loader.load(&buffer, parent);
    }
    if (!root) {
        if (error)
            *error = QVError(QStringLiteral("QVLayout"), 2, loader.errorString());
        QVLogWarn(QStringLiteral("Window layout not loaded: %1").arg(loader.errorString()));
        return nullptr;
    }
    awakeFromLayout(root);
    return root;
}

QList<QByteArray> layoutAttributeNames(const QObject *object)
{
    QList<QByteArray> names;
    for (const QByteArray &name : object->dynamicPropertyNames()) {
        if (!name.startsWith("_q_") && !name.startsWith("qv"))
            names.append(name);
    }
    return names;
}

void awakeFromLayout(QObject *root)
{
    if (!root)
        return;
    QList<QObject *> objects;
    collect(root, objects);
    for (QObject *object : std::as_const(objects)) {
        if (auto *widget = qobject_cast<QWidget *>(object))
            colourTextByMeaning(widget);
        auto *layoutObject = dynamic_cast<LayoutObject *>(object);
        if (!layoutObject)
            continue;
        for (const QByteArray &name : layoutAttributeNames(object))
            layoutObject->setLayoutAttribute(QString::fromUtf8(name), object->property(name.constData()));
    }
    for (QObject *object : std::as_const(objects)) {
        if (auto *layoutObject = dynamic_cast<LayoutObject *>(object))
            layoutObject->awakeFromLayout();
    }
    // Views localise everything inside them; a view inside another one of the same layout is already done. A
    // layout whose root is a plain widget (a sheet's or window's contents) is localised whole, with its name as
    // the prefix.
    const QSet<QObject *> loaded(objects.cbegin(), objects.cend());
    auto *plainRoot = qobject_cast<QWidget *>(root);
    if (plainRoot && (qobject_cast<QVView *>(plainRoot) || qobject_cast<QVWindow *>(plainRoot)))
        plainRoot = nullptr;
    if (plainRoot) {
        // Its own texts and every widget inside it; its menus follow their own attributes, as everywhere.
        const QString prefix = plainRoot->objectName();
        plainRoot->setWindowTitle(qv::localizeWithPrefix(plainRoot->windowTitle(), prefix));
        if (!plainRoot->toolTip().isEmpty())
            plainRoot->setToolTip(qv::localizeWithPrefix(plainRoot->toolTip(), prefix));
        for (QObject *child : plainRoot->children()) {
            auto *widget = qobject_cast<QWidget *>(child);
            if (widget && !qobject_cast<QMenuBar *>(widget) && !qobject_cast<QMenu *>(widget))
                localizeViewWithPrefix(widget, prefix);
        }
    }
    for (QObject *object : std::as_const(objects)) {
        // Menus localise themselves when their attributes ask; toolbar items always, without a prefix.
        if (auto *menu = qobject_cast<QMenu *>(object)) {
            qv::localizeMenuFromAttributes(menu);
            continue;
        }
        if (auto *item = qobject_cast<QAction *>(object)) {
            const QList<QObject *> owners = item->associatedObjects();
            if (std::any_of(owners.cbegin(), owners.cend(), [](QObject *o) { return qobject_cast<QToolBar *>(o); }))
                localizeObjectWithPrefix(item);
            continue;
        }
        if (auto *window = qobject_cast<QVWindow *>(object)) {
            window->setWindowTitle(qv::localize(window->windowTitle()));
            continue;
        }
        auto *view = qobject_cast<QVView *>(object);
        if (!view || plainRoot)
            continue;
        bool inner = false;
        for (QObject *up = view->parent(); up && loaded.contains(up) && !inner; up = up->parent())
            inner = qobject_cast<QVView *>(up) != nullptr;
        if (!inner)
            localizeViewWithPrefix(view, view->localizationPrefix());
    }
    for (QObject *object : std::as_const(objects)) {
        const QString action = object->property("action").toString();
        if (action.isEmpty())
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(object))
            QVActionRouter::connectAction(button, action);
        else if (auto *qaction = qobject_cast<QAction *>(object))
            QVActionRouter::connectAction(qaction, action);
    }
}

} // namespace qv
