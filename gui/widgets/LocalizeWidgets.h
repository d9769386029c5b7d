#pragma once
// The localisation walk over loaded widgets: the kit's walk over texts, tool tips, titles, placeholders, menus
// and headers, then the placeholders of each widget's value bindings (re-bound only when one has a
// translation).

#include <QString>

class QWidget;

namespace qv {
void localizeViewWithPrefix(QWidget *view, const QString &prefix = {});
}
