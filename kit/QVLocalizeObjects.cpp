// The localisation of interface objects, apart from the lookup of texts (QVLocalize.cpp, in the kit's unity batch):
// only it asks a button's icon, which needs the GUI library, which a program without windows (the store repair's
// helper) need not load.
#include "kit/QVLocalize.h"

#include "kit/Coercion.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QObject>
#include <QVariant>

namespace {

// Sets a text property to its translation when it holds a non-empty text.
void localizeProperty(QObject *object, const char *name, const QString &prefix)
{
    const QVariant value = object->property(name);
    if (value.typeId() != QMetaType::QString)
        return;
    const QString text = value.toString();
    if (text.isEmpty())
        return;
    const QString translated = qv::localizeWithPrefix(text, prefix);
    if (translated != text)
        object->setProperty(name, translated);
}

void localizeModel(QAbstractItemModel *model, bool items, const QString &prefix)
{
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString title = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        if (!title.isEmpty())
            model->setHeaderData(column, Qt::Horizontal, qv::localizeWithPrefix(title, prefix), Qt::DisplayRole);
    }
    if (!items)
        return;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QString text = model->data(index, Qt::DisplayRole).toString();
        if (!text.isEmpty())
            model->setData(index, qv::localizeWithPrefix(text, prefix), Qt::DisplayRole);
    }
}

void walk(QObject *object, const QString &prefix)
{
    if (auto *model = qobject_cast<QAbstractItemModel *>(object)) {
        // The item models a view or combo box owns: header titles, and a combo box's items.
        const QObject *owner = model->parent();
        localizeModel(model, owner && owner->inherits("QComboBox"), prefix);
        return;
    }
    localizeProperty(object, "windowTitle", prefix);
    localizeProperty(object, "toolTip", prefix);
    localizeProperty(object, "placeholderText", prefix);
    localizeProperty(object, "title", prefix);    // group boxes, menus
    localizeProperty(object, "iconText", prefix); // actions: the toolbar's palette label
    // What a screen reader says of a widget is shown text too.
    localizeProperty(object, "accessibleName", prefix);
    localizeProperty(object, "accessibleDescription", prefix);
    // A tool button that shows its icon only keeps its title (one without an icon shows its title); a combo box's
    // title is its current item.
    const bool iconOnly = object->inherits("QToolButton") && object->property("toolButtonStyle").toInt() == 0 &&
                          !object->property("icon").value<QIcon>().isNull();
    const bool editable =
        object->inherits("QAbstractSpinBox") || object->inherits("QTextEdit") || object->inherits("QPlainTextEdit");
    if (!iconOnly && !editable)
        localizeProperty(object, "text", prefix);
    // Item views: only their headers (through their models), never their inner widgets.
    if (object->inherits("QAbstractItemView")) {
        for (QObject *child : object->children()) {
            if (auto *model = qobject_cast<QAbstractItemModel *>(child))
                localizeModel(model, false, prefix);
        }
        return;
    }
    for (QObject *child : object->children())
        walk(child, prefix);
}

} // namespace

namespace qv {

void localizeObjectWithPrefix(QObject *object, const QString &prefix)
{
    if (object)
        walk(object, prefix);
}

bool localizeMenuFromAttributes(QObject *menu)
{
    if (!menu)
        return false;
    bool localize = false;
    QString prefix;
    for (const QByteArray &name : menu->dynamicPropertyNames()) {
        const QString key = QString::fromUtf8(name);
        const QVariant value = menu->property(name.constData());
        // The fields' own names are set directly; "localizePrefix" thus gives a prefix without switching on.
        if (key == QStringLiteral("localize")) {
            localize = toBool(value);
            continue;
        }
        if (key == QStringLiteral("localizePrefix")) {
            prefix = toString(value);
            continue;
        }
        handleIBKey(key, {{{QStringLiteral("localize")}, [&] { localize = toBool(value); }},
                          {{QStringLiteral("prefix"), QStringLiteral("localizeprefix")}, [&] {
                               localize = true;
                               prefix = toString(value);
                           }}});
    }
    if (localize)
        localizeObjectWithPrefix(menu, prefix);
    return localize;
}

} // namespace qv
