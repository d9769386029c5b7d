#pragma once
// Loads window layouts: Qt Designer files compiled into the resources as ":/layouts/<name>.ui" beside the
// classes that use them. Custom classes are made through QVClassRegistry; outlets are objectNames. After the
// widgets exist, every object of the layout gets its attributes (dynamic properties, in the layout's order),
// then its awakeFromLayout(); buttons and actions with an "action" attribute send that action through the
// action router (QVActionRouter) with themselves as sender. Views and windows localise themselves on awaking.
// Any widget's attribute "secondaryText" draws its text in the palette's placeholder colour (hints, quiet
// notes) and "errorText" in the palette's error red (qv::errorTextColor), so both read on light and dark desktops.

#include "kit/QVError.h"

#include <QByteArray>
#include <QString>

class QWidget;
class QObject;

namespace qv {

// The resource path of a named layout (":/layouts/<name>.ui"); a name holding "/" or ending in ".ui" is taken as
// a path as it stands.
QString layoutPath(const QString &name);
bool hasLayout(const QString &name);

// A new widget tree from the named layout, owned by `parent` when given; null with the error when the layout is
// missing or cannot be read.
QWidget *loadLayout(const QString &name, QWidget *parent = nullptr, QVError *error = nullptr);
QWidget *loadLayoutData(const QByteArray &ui, QWidget *parent = nullptr, QVError *error = nullptr);

// The steps after loading, for trees made in code as if they came from a layout: attributes, awaking, actions.
void awakeFromLayout(QObject *root);

// The layout's user-defined attributes of one object: its dynamic properties in the order they were set,
// without the kit's private ones (names starting "_q_" or "qv").
QList<QByteArray> layoutAttributeNames(const QObject *object);

} // namespace qv
