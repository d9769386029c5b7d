/*
 * A plain-text view without scroll bars whose fixed height follows its wrapped line count, and
 * which sets its pane's height along with its own. Editing ends on focus loss (except to a popup),
 * or on Return in subclasses that ask for it. The callback runs only when the text was modified
 * since it was last shown.
 */
#include "window/inspector/QVInfoNotesTextView.h"

#include "gui/widgets/QVBinding.h"

#include "kit/QVLocalize.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

QVInfoNotesTextView::QVInfoNotesTextView(QWidget *parent) : QVTextView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Text set by setShownText is measured once at its end rather than during setPlainText.
        if (!m_settingText)
            updateHeightAccordingToContent();
    });
}

int QVInfoNotesTextView::contentHeight() const
{
    // The plain text layout counts lines; their height is the font's line spacing.
    const QTextDocument *text = document();
    int lines = 0;
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // For example, 3 lines at spacing 15 with margin 4 give 45 + 8 + 8 = 61. One such line gives
    // 31, which is raised to the 41 minimum.
    const float measured = float(lines) * float(fontMetrics().lineSpacing()) + float(2 * text->documentMargin()) + 8.0f;
    if (std::isnan(measured))
        return kMinimumHeight;
    return std::max(kMinimumHeight, int(std::ceil(measured)));
}

void QVInfoNotesTextView::updateHeightAccordingToContent()
{
    const int height = contentHeight();
    // setFixedHeight causes a resize, and resizeEvent calls back here, so the height is set only
    // when it differs.
    if (this->height() != height)
        setFixedHeight(height);
    // The pane is kept kPaneExtra taller than the view. For example, a view of 61 gives a pane of
    // 97.
    if (m_pane && m_pane->height() != height + kPaneExtra)
        m_pane->setFixedHeight(height + kPaneExtra);
}

void QVInfoNotesTextView::setShownText(const QString &text)
{
    m_settingText = true;
    // Equal text is not set again, so the cursor stays where it is.
    if (toPlainText() != text)
        setPlainText(text);
    // Marks the shown text as unedited, so endEditing does not report it as a user change.
    document()->setModified(false);
    m_settingText = false;
    updateHeightAccordingToContent();
}

void QVInfoNotesTextView::showValue(const QVariant &value)
{
    const bool several = QVBinding::markerOf(value).has_value();
    setPlaceholderText(several ? qv::localize(QStringLiteral("Multiple Values")) : QString());
    // While the view has the focus, an incoming value leaves the typing alone, though the
    // placeholder still updates.
    if (!hasFocus())
        setShownText(several || !value.isValid() ? QString() : value.toString());
}

void QVInfoNotesTextView::resizeEvent(QResizeEvent *event)
{
    QVTextView::resizeEvent(event);
    updateHeightAccordingToContent();
}

void QVInfoNotesTextView::focusOutEvent(QFocusEvent *event)
{
    QVTextView::focusOutEvent(event);
    // Focus lost to a popup, such as a completion list, keeps the editing open.
    if (event->reason() != Qt::PopupFocusReason)
        endEditing();
}

void QVInfoNotesTextView::keyPressEvent(QKeyEvent *event)
{
    if (returnEndsEditing() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        endEditing();
        event->accept();
        return;
    }
    QVTextView::keyPressEvent(event);
}

void QVInfoNotesTextView::endEditing()
{
    // Unmodified text ends silently. The flag is cleared before the callback, so a second focus
    // loss does not report the same change twice.
    if (!document()->isModified())
        return;
    document()->setModified(false);
    if (m_ended)
        m_ended();
}
