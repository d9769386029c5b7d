/*
 * Implements the text controls declared alongside. QVTextField rewrites its text into the form its
 * binding's transformer produces when editing finishes or the focus leaves, and wraps focus
 * changes in the delegate messages of ResponderDelegateHolder; the multi-line field only wraps the
 * focus changes. QVDateTextField builds on the text field: keys step the bound date through the
 * binding, a text that reads as no date is refused and the bound date shown again, and its popover
 * is placed beside the field inside the screen. QVOptionalDimmedTextField picks its text colour at
 * each paint from its dimmed flag and from an ancestor's background style.
 */
#include "gui/widgets/QVTextField.h"

#include "gui/widgets/QVBinding.h"
#include "gui/widgets/WidgetPalette.h"

#include "kit/Coercion.h"
#include "kit/Date.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

QVTextField::QVTextField(QWidget *parent) : QLineEdit(parent)
{
    // Connected before any binding, so the canonical text is what the binding reads.
    connect(this, &QLineEdit::editingFinished, this, &QVTextField::canonicalRedisplay);
}

void QVTextField::canonicalRedisplay()
{
    const QVBinding *binding = QVBinding::bindingOf(this);
    // Without a binding or a transformer the text stays as typed.
    if (!binding || !binding->valueTransformer())
        return;
    // The text shown for the model value stands as it is.
    if (text() == qv::toString(binding->displayValue(binding->modelValue())))
        return;
    // The typed text is read through the transformer and formatted again, so the field shows the
    // transformer's own form of the value; the text is set only when that form differs.
    const QVariant value = binding->valueFromDisplay(text());
    const QString canonical = qv::toString(binding->displayValue(value));
    if (canonical != text())
        setText(canonical);
}

bool QVTextField::commitEditing()
{
    // A text the validator refuses emits nothing and leaves the modified flag set.
    if (!hasAcceptableInput())
        return false;
    // The editingFinished connection made in the constructor runs first, so the canonical text is
    // in place before later connections act on the signal.
    emit editingFinished();
    setModified(false);
    return true;
}

void QVTextField::doBecomeFirstResponder(QObject *)
{
    // Taking the focus goes through focusInEvent, so the delegate is told as with any other focus
    // change.
    setFocus(Qt::OtherFocusReason);
}

void QVTextField::focusInEvent(QFocusEvent *event)
{
    becomeAround(this, [&] { QLineEdit::focusInEvent(event); });
}

void QVTextField::focusOutEvent(QFocusEvent *event)
{
    // A popup of the field's own (its completer, its context menu) does not end the editing.
    if (event->reason() == Qt::PopupFocusReason) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    // The text is made canonical before the delegate hears that the field resigns.
    canonicalRedisplay();
    resignAround(this, [&] { QLineEdit::focusOutEvent(event); });
}

QVTextEditorField::QVTextEditorField(QWidget *parent) : QPlainTextEdit(parent)
{
    // Tab moves to the next control instead of inserting a tab character.
    setTabChangesFocus(true);
}

void QVTextEditorField::focusInEvent(QFocusEvent *event)
{
    becomeAround(this, [&] { QPlainTextEdit::focusInEvent(event); });
}

void QVTextEditorField::focusOutEvent(QFocusEvent *event)
{
    if (event->reason() == Qt::PopupFocusReason) {
        QPlainTextEdit::focusOutEvent(event);
        return;
    }
    resignAround(this, [&] { QPlainTextEdit::focusOutEvent(event); });
}

QVDateTextField::QVDateTextField(QWidget *parent) : QVTextField(parent) {}

void QVDateTextField::addingDays(int days, int months, int years)
{
    QVBinding *binding = QVBinding::bindingOf(this);
    if (!binding) {
        QVLogDebug(QStringLiteral("Date field %1 has no value binding").arg(objectName()));
        return;
    }
    // What was typed counts first; an untouched text would only lose the time of day.
    if (isModified())
        commitEditing();
    // An invalid bound date is not stepped; the current date and time are written instead.
    const QDateTime current = qv::toDate(binding->modelValue());
    const QDateTime moved =
        current.isValid() ? qv::dateByAddingDays(current, days, months, years) : QDateTime::currentDateTime();
    // Written to the model, then refreshed so the field shows the new date.
    binding->setModelValue(moved);
    binding->refresh();
}

void QVDateTextField::showPopover()
{
    if (!m_popover)
        return;
    // Sized to its contents before the size is read for placing.
    m_popover->adjustSize();
    const QSize size = m_popover->size();
    // Beside the field's right edge, centred on it; where the screen ends first (a window as large as the screen),
    // beside its left edge, else below or above it; and never past the screen's available area, where it could not
    // be reached.
    const QRect field(mapToGlobal(QPoint(0, 0)), this->size());
    // Without a screen the area is invalid, and the first place is used unchecked.
    const QRect area = screen() ? screen()->availableGeometry() : QRect();
    // The top edge that centres the popover vertically on the field.
    const int middle = field.center().y() - size.height() / 2;
    // Tried in order: beside the right edge, beside the left edge, below and then above,
    // right-aligned with the field.
    const QList<QPoint> places{{field.right() + 1, middle},
                               {field.left() - size.width(), middle},
                               {field.right() + 1 - size.width(), field.bottom() + 1},
                               {field.right() + 1 - size.width(), field.top() - size.height()}};
    QPoint at = places.constFirst();
    if (area.isValid()) {
        const auto fits = std::find_if(places.cbegin(), places.cend(), [&](const QPoint &place) {
            // The side places also count as fitting when they fit horizontally; their vertical
            // overflow is then clamped. Example: field right edge 1800, popover 300 wide, area
            // right edge 1919: 1801 + 300 > 1920, so the left place is tried.
            return area.contains(QRect(place, size)) ||
                   (place.y() == middle && place.x() >= area.left() && place.x() + size.width() <= area.right() + 1);
        });
        if (fits != places.cend())
            at = *fits;
        // The upper bound is kept no lower than the lower one, because std::clamp needs that order
        // when the popover is larger than the area.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    m_popover->move(at);
    m_popover->show();
}

void QVDateTextField::cancelOperation()
{
    if (!m_popover)
        return;
    // Escape and F4 toggle the popover.
    if (m_popover->isVisible())
        m_popover->hide();
    else
        showPopover();
}

void QVDateTextField::doSetToday(QObject *)
{
    if (QVBinding *binding = QVBinding::bindingOf(this)) {
        binding->setModelValue(QDateTime::currentDateTime());
        binding->refresh();
    }
    if (m_popover)
        m_popover->hide();
}

QDateTime QVDateTextField::shownDate() const
{
    const QVBinding *binding = QVBinding::bindingOf(this);
    if (!binding)
        return {};
    // A modified text is taken only when it reads as a valid date; otherwise the bound value
    // counts.
    if (isModified() && binding->valueTransformer()) {
        const QDateTime typed = qv::toDate(binding->valueFromDisplay(text()));
        if (typed.isValid())
            return typed;
    }
    const QVariant bound = binding->modelValue();
    // A marker value bound here gives an invalid date.
    return QVBinding::markerOf(bound) ? QDateTime() : qv::toDate(bound);
}

bool QVDateTextField::isNoDate() const
{
    const QVBinding *binding = QVBinding::bindingOf(this);
    // An empty or blank text is never refused; only a non-blank text whose transformed value is
    // invalid is.
    return binding && binding->valueTransformer() && !text().trimmed().isEmpty() &&
           !binding->valueFromDisplay(text()).isValid();
}

void QVDateTextField::setRefusal(const QString &refusal)
{
    // The signal is emitted only when the refusal changes.
    if (m_refusal == refusal)
        return;
    m_refusal = refusal;
    emit refusalChanged(m_refusal);
}

void QVDateTextField::canonicalRedisplay()
{
    if (isNoDate()) {
        // Not a date: the text goes back to the date it stood for, which the binding then leaves as it is, and the
        // field says why.
        setRefusal(qv::localize(QStringLiteral("'%1' is no date.")).arg(text().trimmed()));
        const QVBinding *binding = QVBinding::bindingOf(this);
        const QVariant bound = binding->modelValue();
        // The bound date is shown again, or an empty text for a marker value.
        setText(QVBinding::markerOf(bound) ? QString() : qv::toString(binding->displayValue(bound)));
        QApplication::beep();
        return;
    }
    if (isModified())
        setRefusal({});
    QVTextField::canonicalRedisplay();
}

void QVDateTextField::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is dropped, so keypad arrows act like the main arrow keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool up = key == Qt::Key_Up || key == Qt::Key_PageUp;
    // The Up keys step forward and all others back; sign is only used by the stepping keys.
    const int sign = up ? 1 : -1;
    bool handled = true;
    // The first matching case wins; Alt+Down opens only a closed popover.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && modifiers == Qt::NoModifier)
        addingDays(sign, 0, 0);
    else if ((key == Qt::Key_PageUp || key == Qt::Key_PageDown) && modifiers == Qt::NoModifier)
        addingDays(0, sign, 0);
    else if ((key == Qt::Key_Up || key == Qt::Key_Down) && modifiers == Qt::ControlModifier)
        addingDays(0, 0, sign);
    else if (key == Qt::Key_Down && modifiers == Qt::AltModifier && m_popover && !m_popover->isVisible())
        showPopover();
    else if (key == Qt::Key_Up && modifiers == Qt::AltModifier && m_popover)
        m_popover->hide();
    else if ((key == Qt::Key_Escape || key == Qt::Key_F4) && modifiers == Qt::NoModifier)
        cancelOperation();
    else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && isNoDate()) {
        // Return on a text that is no date keeps it, selected, for the user to mend.
        setRefusal(qv::localize(QStringLiteral("'%1' is no date.")).arg(text().trimmed()));
        selectAll();
        QApplication::beep();
    } else
        handled = false;
    // Unhandled keys, among them Return on a valid date, go to the text field.
    if (handled)
        event->accept();
    else
        QVTextField::keyPressEvent(event);
}

void QVDateTextField::mousePressEvent(QMouseEvent *event)
{
    QVTextField::mousePressEvent(event);
    // The base handling runs first, so the cursor is placed before the popover opens.
    if (event->button() == Qt::LeftButton && m_popover && !m_popover->isVisible())
        showPopover();
}

QVOptionalDimmedTextField::QVOptionalDimmedTextField(QWidget *parent) : QLineEdit(parent) {}

void QVOptionalDimmedTextField::setDimmed(bool dimmed)
{
    m_dimmed = dimmed;
    update();
}

QColor QVOptionalDimmedTextField::textColor() const
{
    const QColor normal = palette().color(QPalette::Active, QPalette::Text);
    // The nearest ancestor that has the property decides; a style of 1 means white text unless the
    // field has the focus.
    for (const QWidget *up = this; up; up = up->parentWidget()) {
        const QVariant style = up->property("backgroundStyle");
        if (style.isValid()) {
            if (style.toInt() == 1)
                return hasFocus() ? normal : QColor(Qt::white);
            break;
        }
    }
    // Otherwise the dimmed flag alone picks the colour.
    return m_dimmed ? qv::disabledControlTextColor(this) : normal;
}

void QVOptionalDimmedTextField::paintEvent(QPaintEvent *event)
{
    QPalette colours = palette();
    const QColor colour = textColor();
    // The palette is set only when the colour changed.
    if (colours.color(QPalette::Text) != colour) {
        colours.setColor(QPalette::Text, colour);
        setPalette(colours);
    }
    QLineEdit::paintEvent(event);
}
