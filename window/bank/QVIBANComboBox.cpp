#include "window/bank/QVIBANComboBox.h"

#include "window/bank/IBANValidator.h"

#include "model/SepaCreditTransfer.h"

#include "gui/widgets/WidgetPalette.h"
#include "kit/QVLocalize.h"

#include <QApplication>
#include <QLineEdit>
#include <QWheelEvent>

QVIBANComboBox::QVIBANComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setFocusPolicy(Qt::StrongFocus);
    lineEdit()->setValidator(new IBANValidator(this));
    // Return and leaving the field commit an acceptable entry; the line edit does not send either for an
    // intermediate one, so a failing IBAN stays in the field unsaved.
    connect(lineEdit(), &QLineEdit::editingFinished, this, &QVIBANComboBox::commit);
    connect(this, &QComboBox::textActivated, this, [this] { commit(); });
    // A failing IBAN shows as it is typed, so the user knows why it is not taken.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { markEntry(); });
}

void QVIBANComboBox::markEntry()
{
    const bool valid = isValidEntry();
    QPalette palette = lineEdit()->palette();
    palette.setColor(QPalette::Text,
                     valid ? QApplication::palette().color(QPalette::Text) : qv::errorTextColor(palette));
    lineEdit()->setPalette(palette);
    lineEdit()->setToolTip(valid ? QString() : qv::localize(QStringLiteral("This is not a valid IBAN.")));
}

void QVIBANComboBox::setDynamicPlaceholderString(const QString &placeholder)
{
    m_placeholder = placeholder;
    lineEdit()->setPlaceholderText(placeholder);
}

void QVIBANComboBox::setIBAN(const QString &iban)
{
    m_settingText = true;
    m_committed = iban;
    setEditText(iban);
    // A long IBAN shows from its country code on, not scrolled to its end.
    if (!lineEdit()->hasFocus())
        lineEdit()->setCursorPosition(0);
    m_settingText = false;
}

QString QVIBANComboBox::iban() const
{
    return SepaCreditTransfer::normalizedIBAN(currentText());
}

bool QVIBANComboBox::isValidEntry() const
{
    return IBANValidator::isValidObject(currentText());
}

void QVIBANComboBox::commit()
{
    if (m_settingText || !isValidEntry())
        return;
    const QString value = iban();
    if (value == m_committed)
        return;
    m_committed = value;
    if (currentText() != value)
        setIBAN(value);
    emit committed(value);
}

void QVIBANComboBox::wheelEvent(QWheelEvent *event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void QVIBANComboBox::focusInEvent(QFocusEvent *event)
{
    // Remembered as editing starts and put back when it ends, so editing never loses it.
    m_placeholder = lineEdit()->placeholderText();
    QComboBox::focusInEvent(event);
}

void QVIBANComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    lineEdit()->setPlaceholderText(m_placeholder);
}
