/*
 * Sets up the date pane once its view loads: the date field gets a DatePopover, joins the value
 * pick-up under "date" and shows its refusals; the popover hides when the field gives up the
 * focus.
 */
#include "window/inspector/QVInfoDate.h"

#include "window/inspector/DatePopover.h"

#include "gui/widgets/QVTextField.h"

#include "kit/Assert.h"

#include <QCalendarWidget>

QVInfoDate::QVInfoDate() = default;

QVInfoDate::~QVInfoDate() = default;

QVDateTextField *QVInfoDate::dateTextField() const
{
    return outlet<QVDateTextField>("dateTextField");
}

QCalendarWidget *QVInfoDate::datePicker() const
{
    // Only viewDidLoad sets m_popover, and always to a DatePopover, so the cast holds; null before
    // the view loads.
    return m_popover ? static_cast<DatePopover *>(m_popover)->datePicker() : nullptr;
}

void QVInfoDate::viewDidLoad()
{
    InfoPane::viewDidLoad();
    if (QVDateTextField *field = dateTextField()) {
        auto *popover = new DatePopover(field);
        m_popover = popover;
        field->setPopover(popover);
        joinValuePickUp(field, QStringLiteral("date"));
        showRefusalsOf(field);
    }
}

void QVInfoDate::textFieldDidResignFirstResponder(QWidget *field)
{
    QVAssertMainThread();
    if (field == dateTextField() && m_popover)
        m_popover->hide();
}
