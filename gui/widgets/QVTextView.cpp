#include "gui/widgets/QVTextView.h"

#include <QFontDatabase>

QVTextView::QVTextView(QWidget *parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // No inset at the sides, 2 points above and below, the text 2 points further down.
    document()->setDocumentMargin(0);
    setViewportMargins(0, 4, 0, 2);
}
