/*
 * Localises a view under a prefix: the kit's walk over the view, then the placeholders of bindings
 * on it and every descendant widget.
 */
#include "gui/widgets/LocalizeWidgets.h"

#include "gui/widgets/QVBinding.h"

#include "kit/QVLocalize.h"

#include <QWidget>

namespace qv {

void localizeViewWithPrefix(QWidget *view, const QString &prefix)
{
    if (!view)
        return;
    localizeObjectWithPrefix(view, prefix);
    QList<QWidget *> widgets = view->findChildren<QWidget *>();
    // findChildren leaves out the view itself, so it is added first to reach its own bindings.
    widgets.prepend(view);
    for (QWidget *widget : std::as_const(widgets)) {
        for (QVBinding *binding : QVBinding::bindingsOf(widget))
            binding->localizePlaceholders(prefix);
    }
}

} // namespace qv
