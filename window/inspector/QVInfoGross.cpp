/*
 * Runs the gross pane: gross and amount fields validated as amounts of 0 or more, the currency
 * button, and a details line under the gross that shows either the last refused entry or, for a
 * single document, its exchange-rate text. The amount row is shown only when some document shows a
 * converted amount, rechecked whenever the documents' values change. Refusals come from
 * checkTypedAmount, called on Return, focus loss and doSetAmount, and clear once an acceptable
 * entry is checked. Each change of the line refits the pane's height to the wrapped text.
 */
#include "window/inspector/QVInfoGross.h"

#include "window/inspector/InspectedDocuments.h"
#include "window/inspector/QVInfoGrossCurrencyButton.h"
#include "window/inspector/QVInfoGrossTextField.h"

#include "values/QVDecimalTransformer.h"

#include "gui/widgets/QVBinding.h"

#include "model/DocumentEntity.h"
#include "model/ExchangeRateDisplay.h"
#include "model/QVOrdaloLibrary.h"

#include "gui/widgets/WidgetPalette.h"
#include "kit/QVLocalize.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QResizeEvent>
#include <QValidator>

#include <algorithm>

namespace {
// Lets the field end its editing only with an amount that may be stored: empty, or a number of 0 or more.
class AmountValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Intermediate rather than Invalid lets the user keep typing through forms such as "-" or
    // "12,"; the field only refuses to end its editing with them.
    State validate(QString &input, int &) const override
    {
        if (input.trimmed().isEmpty())
            return Acceptable;
        const auto value = QVDecimalTransformer::decimalFromText(input);
        return value && !value->isNegative() ? Acceptable : Intermediate;
    }
};

// "abc" in either field gives the no-amount message; a number that parsed here can only be
// negative, so "-12" gives the amount message, or the credit hint in the gross field.
QString messageFor(const QVTextField *field, const QString &text)
{
    const auto value = QVDecimalTransformer::decimalFromText(text);
    const bool gross = field->objectName() == QLatin1String("grossTextField");
    if (!value)
        return qv::localize(QStringLiteral("'%1' is no amount.")).arg(text.trimmed());
    if (!gross)
        return qv::localize(QStringLiteral("The amount cannot be negative."));
    // The box is named as the inspector shows it, in the user's language and without its mnemonic.
    const QString box = qv::localize(QStringLiteral("Inco&me (credit)")).remove(u'&');
    return qv::localize(QStringLiteral("The gross cannot be negative; for an income tick “%1”.")).arg(box);
}
} // namespace

QVInfoGross::QVInfoGross() = default;

QVInfoGross::~QVInfoGross() = default;

QVTextField *QVInfoGross::grossTextField() const
{
    return outlet<QVTextField>("grossTextField");
}

QVTextField *QVInfoGross::netTextField() const
{
    return outlet<QVTextField>("netTextField");
}

QVTextField *QVInfoGross::amountTextField() const
{
    return outlet<QVTextField>("amountTextField");
}

QLabel *QVInfoGross::grossDetailsLabel() const
{
    return outlet<QLabel>("grossDetailsLabel");
}

QVInfoGrossCurrencyButton *QVInfoGross::currencyButton() const
{
    return outlet<QVInfoGrossCurrencyButton>("currencyButton");
}

void QVInfoGross::viewDidLoad()
{
    InfoPane::viewDidLoad();
    joinValuePickUp(grossTextField(), QStringLiteral("gross"));
    view()->installEventFilter(this);
    for (QVTextField *field : {grossTextField(), amountTextField()}) {
        if (!field)
            continue;
        field->setValidator(new AmountValidator(field));
        field->installEventFilter(this);
    }
    if (QVInfoGrossCurrencyButton *button = currencyButton())
        connect(button, &QVInfoGrossCurrencyButton::currencyChosen, this, [this](const QString &code) {
            if (InspectedDocuments *shown = documents())
                shown->setCurrencyCode(code);
        });
}

void QVInfoGross::setRepresentedObject(const QVariant &object)
{
    // A refusal belongs to the documents it was typed for, so it is dropped before new ones are
    // shown.
    m_refusal.clear();
    InfoPane::setRepresentedObject(object);
    if (documents())
        setDefaultCurrency();
}

void QVInfoGross::addObservers()
{
    m_changed = connect(documents(), &InspectedDocuments::valuesChanged, this, [this] { setDefaultCurrency(); });
    if (LibraryExchangeRates *exchange = exchangeService())
        m_fetch = connect(exchange, &LibraryExchangeRates::fetchStateChanged, this, [this](const QString &uid) {
            if (const DocumentEntity *one = document(); one && one->uid() == uid)
                updateDetails();
        });
}

void QVInfoGross::removeObservers()
{
    disconnect(m_changed);
    disconnect(m_fetch);
}

// Each document is judged with no fetch state, so a running or failed fetch does not change which
// rows show; no documents count as the default currency.
bool QVInfoGross::defaultCurrency() const
{
    InspectedDocuments *shown = documents();
    if (!shown)
        return true;
    for (const DocumentEntity *one : shown->documents())
        if (ExchangeRateDisplay::of(*one, LibraryExchangeRates::FetchState::None).showsAmount)
            return false;
    return true;
}

void QVInfoGross::setDefaultCurrency(bool)
{
    const bool same = defaultCurrency();
    for (const char *name : {"amountLabel", "amountTextField"})
        if (auto *widget = outlet<QWidget>(name))
            widget->setVisible(!same);
    updateDetails();
}

void QVInfoGross::updateDetails()
{
    InspectedDocuments *shown = documents();
    QLabel *label = grossDetailsLabel();
    if (!shown || !label)
        return;
    const QList<DocumentEntity *> list = shown->documents();
    if (QVInfoGrossCurrencyButton *button = currencyButton()) {
        const QVariant code = shown->currencyCode();
        // A multiple-values marker gives the button no currency; the first document's default
        // currency goes with it.
        button->setCurrency(QVBinding::markerOf(code) ? QString() : code.toString(),
                            list.isEmpty() ? QString() : list.first()->defaultCurrencyCode());
    }
    QString line;
    // A pending refusal takes the line in place of the exchange-rate text and is coloured as an
    // error.
    bool failed = !m_refusal.isNull();
    if (failed) {
        line = m_refusal;
    } else if (const DocumentEntity *one = document()) {
        LibraryExchangeRates *exchange = exchangeService();
        const ExchangeRateDisplay display = ExchangeRateDisplay::of(
            *one, exchange ? exchange->fetchStateOf(one->uid()) : LibraryExchangeRates::FetchState::None);
        line = display.text;
        failed = display.kind == ExchangeRateDisplay::Kind::Unavailable;
    }
    label->setText(line);
    label->setToolTip(line);
    label->setVisible(!line.isEmpty());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     failed ? qv::errorTextColor(palette) : QApplication::palette().color(QPalette::PlaceholderText));
    label->setPalette(palette);
    fitHeight();
}

void QVInfoGross::fitHeight()
{
    QLayout *rows = view()->layout();
    if (!rows)
        return;
    // Invalidating and activating make the layout take up the label's new text at once, before its
    // height is read.
    rows->invalidate();
    rows->activate();
    // The line under the gross wraps: as high as it needs at the pane's width (the stack's width before it shows).
    const int width = std::max(view()->width(), 240);
    setPaneHeight(rows->hasHeightForWidth() ? rows->totalHeightForWidth(width) : rows->sizeHint().height());
}

void QVInfoGross::setRefusal(const QString &text)
{
    m_refusal = text;
    updateDetails();
}

bool QVInfoGross::checkTypedAmount(QVTextField *field)
{
    // hasAcceptableInput asks the AmountValidator, so an empty text passes as well.
    if (field->hasAcceptableInput()) {
        if (!m_refusal.isNull())
            setRefusal({});
        return true;
    }
    setRefusal(messageFor(field, field->text()));
    return false;
}

bool QVInfoGross::eventFilter(QObject *watched, QEvent *event)
{
    // A new width wraps the line under the gross anew.
    if (watched == viewIfLoaded() && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent *>(event)->oldSize().width() != static_cast<QResizeEvent *>(event)->size().width())
        fitHeight();
    auto *field = qobject_cast<QVTextField *>(watched);
    if (!field)
        return InfoPane::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return on a refused text keeps it in the field, selected, with the message under the gross.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !checkTypedAmount(field)) {
            field->selectAll();
            // Returning true keeps the Return key from the field.
            return true;
        }
        // Escape takes the typed text back.
        if (key == Qt::Key_Escape && field->isModified()) {
            if (QVBinding *binding = QVBinding::bindingOf(field))
                binding->refresh();
            field->setModified(false);
            setRefusal({});
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && !checkTypedAmount(field)) {
        // Leaving a refused text shows the stored value again; the message stays.
        if (QVBinding *binding = QVBinding::bindingOf(field))
            binding->refresh();
        // Leaving with a refused text is not blocked: the field still loses the focus, reset to
        // the stored value and unmodified.
        field->setModified(false);
    }
    return InfoPane::eventFilter(watched, event);
}

void QVInfoGross::doSetAmount()
{
    // The binding writes the amount, and the documents set the rate from it in the same step.
    QVTextField *field = amountTextField();
    // A refused amount is not committed; its message shows under the gross instead.
    if (field && checkTypedAmount(field))
        if (QVBinding *binding = QVBinding::bindingOf(field))
            binding->commit();
}

LibraryExchangeRates *QVInfoGross::exchangeService() const
{
    InspectedDocuments *shown = documents();
    QVOrdaloLibrary *owner = shown ? shown->library() : nullptr;
    // Null without documents, without a library, or when the exchange service is not a
    // LibraryExchangeRates.
    return owner ? qobject_cast<LibraryExchangeRates *>(owner->service(LibraryServices::Role::Exchange)) : nullptr;
}
