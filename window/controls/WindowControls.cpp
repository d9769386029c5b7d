/*
 * Constructs the library window's toolbar and dimmed label. It registers them, along with the
 * outline and table views, with the class registry once per process.
 */
#include "window/controls/WindowControls.h"

#include "window/controls/QVOutlineView.h"
#include "window/controls/QVTableView.h"

#include "gui/widgets/QVClassRegistry.h"

QVToolbar::QVToolbar(QWidget *parent) : QToolBar(parent)
{
    // One size and one place: the desktop's toolbars neither float nor switch their icon size.
    setMovable(false);
    setFloatable(false);
    // No context menu on the toolbar, and its toggle action is hidden, so nothing offers to hide
    // it.
    setContextMenuPolicy(Qt::PreventContextMenu);
    toggleViewAction()->setVisible(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

QVDimmedTextField::QVDimmedTextField(QWidget *parent) : QLabel(parent)
{
    QPalette dimmed = palette();
    QColor text = dimmed.color(QPalette::WindowText);
    // Half the alpha of the window text colour, read from the palette once when the label is made.
    text.setAlphaF(0.5);
    dimmed.setColor(QPalette::WindowText, text);
    setPalette(dimmed);
}

void qv::registerWindowControls()
{
    static bool s_done = false;
    // A later call returns at once, so each class is registered a single time.
    if (s_done)
        return;
    s_done = true;
    QVClassRegistry::registerWidget<QVOutlineView>();
    QVClassRegistry::registerWidget<QVTableView>();
    QVClassRegistry::registerWidget<QVToolbar>();
    QVClassRegistry::registerWidget<QVDimmedTextField>();
}
