#include "window/inspector/DatePopover.h"

#include "gui/widgets/QVBinding.h"
#include "gui/widgets/QVTextField.h"

#include "kit/Date.h"

#include <QCalendarWidget>
#include <QVBoxLayout>

// A window of the tool-tip kind: placed where it is asked to be, above the window, never active (a window of its
// own that became active would take the focus from the field, which closes it).
DatePopover::DatePopover(QVDateTextField *field)
    : QFrame(field, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_field(field)
{
    setObjectName(QStringLiteral("popover"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_picker = new QCalendarWidget(this);
    m_picker->setObjectName(QStringLiteral("datePicker"));
    m_picker->setAccessibleName(field->accessibleName());
    m_picker->setGridVisible(false);
    layout->addWidget(m_picker);
    // Clicks pick; the keys stay with the field.
    for (QWidget *part : m_picker->findChildren<QWidget *>())
        part->setFocusPolicy(Qt::NoFocus);
    m_picker->setFocusPolicy(Qt::NoFocus);
    connect(m_picker, &QCalendarWidget::clicked, field, [this, field](QDate day) {
        if (QVBinding *binding = QVBinding::bindingOf(field)) {
            binding->setModelValue(day.startOfDay());
            binding->refresh();
        }
        hide();
    });
    connect(m_picker, &QCalendarWidget::activated, m_picker, &QCalendarWidget::clicked);
    // Typing and stepping with the keys move the calendar along while it shows.
    connect(field, &QLineEdit::textChanged, this, [this] {
        if (isVisible())
            showFieldDate();
    });
}

void DatePopover::showEvent(QShowEvent *event)
{
    showFieldDate();
    QFrame::showEvent(event);
}

void DatePopover::showFieldDate()
{
    if (m_field)
        showDateOf(m_field->shownDate());
}

void DatePopover::showDateOf(const QVariant &value)
{
    // The day as the user's calendar has it: a date is kept in UTC, its day starting the evening before.
    const QDateTime date = value.toDateTime();
    m_picker->setSelectedDate(date.isValid() ? date.toLocalTime().date() : QDate::currentDate());
}
