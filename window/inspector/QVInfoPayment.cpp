/*
 * Builds the payment field's date popover with Today and Document Date buttons, and writes the
 * chosen date to the inspected documents. The popover is made once in viewDidLoad. Each time it
 * shows, the event filter sets whether Document Date is enabled, and either button closes the
 * popover after writing. Losing the field's focus also closes it, and openDatePopover opens it
 * only when hidden.
 */
#include "window/inspector/QVInfoPayment.h"

#include "window/inspector/DatePopover.h"
#include "window/inspector/InspectedDocuments.h"

#include "gui/widgets/QVTextField.h"

#include "model/DocumentEntity.h"

#include "kit/Date.h"
#include "kit/QVLocalize.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

QVInfoPayment::QVInfoPayment() = default;

QVInfoPayment::~QVInfoPayment() = default;

QVDateTextField *QVInfoPayment::textField() const
{
    return outlet<QVDateTextField>("textField");
}

QCalendarWidget *QVInfoPayment::datePicker() const
{
    // Null until viewDidLoad has made the popover, and it stays null when the pane has no text
    // field.
    return m_popover ? static_cast<DatePopover *>(m_popover)->datePicker() : nullptr;
}

void QVInfoPayment::viewDidLoad()
{
    InfoPane::viewDidLoad();
    QVDateTextField *field = textField();
    // Without the field no popover or button is made, so the methods that use them return early on
    // the null popover.
    if (!field)
        return;
    // The popover is parented to the field and is deleted with it.
    auto *popover = new DatePopover(field);
    m_popover = popover;
    auto *buttons = new QHBoxLayout;
    auto *today = new QPushButton(qv::localize(QStringLiteral("Today")), popover);
    today->setObjectName(QStringLiteral("todayButton"));
    m_documentDateButton = new QPushButton(qv::localize(QStringLiteral("Document Date")), popover);
    m_documentDateButton->setObjectName(QStringLiteral("documentDateButton"));
    // The field keeps the keys while its popover is clicked.
    today->setFocusPolicy(Qt::NoFocus);
    m_documentDateButton->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(today);
    buttons->addWidget(m_documentDateButton);
    popover->layout()->addItem(buttons);
    connect(today, &QPushButton::clicked, this, [this] { doSetToday(); });
    connect(m_documentDateButton, &QPushButton::clicked, this, [this] { doSetDate(); });
    // The pane watches the popover's Show event to refresh the Document Date button before it
    // appears.
    popover->installEventFilter(this);
    field->setPopover(popover);
    showRefusalsOf(field);
}

bool QVInfoPayment::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popover && event->type() == QEvent::Show)
        prepareDatePopover();
    return InfoPane::eventFilter(watched, event);
}

void QVInfoPayment::prepareDatePopover()
{
    InspectedDocuments *shown = documents();
    if (!shown)
        return;
    const QVariant date = shown->date();
    // Enabled only when the documents' date converts to a valid date-time; a null or non-date
    // value disables it.
    m_documentDateButton->setEnabled(date.toDateTime().isValid());
}

void QVInfoPayment::openDatePopover()
{
    if (!m_popover || !textField())
        return;
    // The field is asked to show the popover only while it is hidden.
    if (!m_popover->isVisible())
        textField()->showPopover();
}

void QVInfoPayment::textFieldDidResignFirstResponder(QWidget *field)
{
    if (field == textField())
        closeDatePopover();
}

void QVInfoPayment::closeDatePopover()
{
    if (m_popover)
        m_popover->hide();
}

void QVInfoPayment::doSetDate(QObject *)
{
    InspectedDocuments *shown = documents();
    if (!shown)
        return;
    // Each document takes its own date, time of day included; those without one keep what they have.
    shown->edit(QStringLiteral("Payment Date"), [](DocumentEntity &document) {
        if (document.date().isValid())
            document.setPaymentDate(document.date());
    });
    // The popover closes even when no document had a date and nothing changed.
    closeDatePopover();
}

void QVInfoPayment::doSetToday(QObject *)
{
    if (InspectedDocuments *shown = documents())
        shown->setPaymentDate(qv::dayStart(QDateTime::currentDateTime()));
    closeDatePopover();
}
