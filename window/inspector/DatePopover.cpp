#include "window/inspector/DatePopover.h"

#include "widgets/QVBinding.h"
#include "widgets/QVTextField.h"

#include "kit/QVDate.h"

#include <QCalendarWidget>
#include <QVBoxLayout>

DatePopover::DatePopover(QVDateTextField *field) : QFrame(field, Qt::Popup)
{
    setObjectName(QStringLiteral("popover"));
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_picker = new QCalendarWidget(this);
    m_picker->setObjectName(QStringLiteral("datePicker"));
    m_picker->setAccessibleName(field->accessibleName());
    m_picker->setGridVisible(false);
    layout->addWidget(m_picker);
    connect(m_picker, &QCalendarWidget::clicked, field, [this, field](QDate day) {
        if (QVBinding *binding = QVBinding::bindingOf(field)) {
            binding->setModelValue(day.startOfDay());
            binding->refresh();
        }
        hide();
    });
    connect(m_picker, &QCalendarWidget::activated, m_picker, &QCalendarWidget::clicked);
}

void DatePopover::showDateOf(const QVariant &value)
{
    const QDateTime date = value.toDateTime();
    m_picker->setSelectedDate(date.isValid() ? date.date() : QDate::currentDate());
}
