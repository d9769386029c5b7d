/*
 * Shows one row per library VAT rate, up to kMaxRows, and keeps the rows in step with the
 * inspected documents. setRepresentedObject clears the old rows, reads the rates from the library
 * settings, builds a row per rate and fills it. A valuesChanged from the documents refills the
 * rows through handleUpdateTaxes. Each row's children are found again by their tag property (997
 * button, 998 currency label, 999 field), and m_rates and m_rows share indices, so row i acts on
 * rate i. Every fill ends in the plausibility check, which colours the total, writes its reason
 * and asks fitHeight for the pane height.
 */
#include "window/inspector/QVInfoTaxValues.h"

#include "window/inspector/InspectedDocuments.h"
#include "window/inspector/TaxPlausibility.h"

#include "values/ICUFormat.h"
#include "values/QVAmountTransformer.h"
#include "values/QVValueTransformer.h"

#include "gui/widgets/QVBinding.h"
#include "gui/widgets/QVTextField.h"

#include "model/DocumentEntity.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloSettings.h"

#include "gui/widgets/WidgetPalette.h"
#include "kit/QVLocalize.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {
// Empty both for a marker, where the documents disagree and the placeholder shows instead, and for
// no value; otherwise the amount transformer's text.
QString shownAmount(const QVariant &value)
{
    if (QVBinding::markerOf(value) || !value.isValid())
        return {};
    return QVValueTransformer::shared<QVAmountTransformer>().transformedValue(value).toString();
}

// Searches all descendants, not just direct children, and returns the first whose tag property
// matches; a widget without the property reads as 0, so only nonzero tags are told apart.
QWidget *childWithTag(QWidget *row, int tag)
{
    for (QWidget *child : row->findChildren<QWidget *>())
        if (child->property("tag").toInt() == tag)
            return child;
    return nullptr;
}
} // namespace

QVInfoTaxValues::QVInfoTaxValues() = default;

QVInfoTaxValues::~QVInfoTaxValues() = default;

QWidget *QVInfoTaxValues::valueContainer() const
{
    return outlet<QWidget>("valueContainer");
}

QLabel *QVInfoTaxValues::sumLabel() const
{
    return outlet<QLabel>("sumLabel");
}

QVTextField *QVInfoTaxValues::textField() const
{
    return outlet<QVTextField>("textField");
}

QVTextField *QVInfoTaxValues::rateField(int row) const
{
    // Null for a row outside the built rows, or when the tagged child is not a text field.
    return row >= 0 && row < m_rows.size() ? qobject_cast<QVTextField *>(childWithTag(m_rows.at(row), 999)) : nullptr;
}

QAbstractButton *QVInfoTaxValues::rateButton(int row) const
{
    return row >= 0 && row < m_rows.size() ? qobject_cast<QAbstractButton *>(childWithTag(m_rows.at(row), 997))
                                           : nullptr;
}

int QVInfoTaxValues::rowHeight() const
{
    const QWidget *prototype = outlet<QWidget>("templateView");
    // The prototype row is hidden, so no layout changes its height from the one it was drawn with.
    return std::max(prototype ? prototype->height() : 0, 28);
}

void QVInfoTaxValues::viewDidLoad()
{
    InfoPane::viewDidLoad();
    joinValuePickUp(textField(), QStringLiteral("tax"));
    // The view's resizes reach eventFilter, which refits the height while the hint wraps.
    view()->installEventFilter(this);
}

bool QVInfoTaxValues::eventFilter(QObject *watched, QEvent *event)
{
    // A new width wraps the reason under the total anew.
    if (watched == viewIfLoaded() && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent *>(event)->oldSize().width() != static_cast<QResizeEvent *>(event)->size().width())
        if (QLabel *hint = outlet<QLabel>("plausibleHintLabel"); hint && !hint->isHidden())
            fitHeight();
    return InfoPane::eventFilter(watched, event);
}

void QVInfoTaxValues::setRepresentedObject(const QVariant &object)
{
    // Clearing before the base call also empties m_rates, so with no documents the pane keeps no
    // rows and no rates from the previous object.
    clearRows();
    InfoPane::setRepresentedObject(object);
    if (!documents())
        return;
    QVOrdaloLibrary *owner = documents()->library();
    // No library or no settings means no rates: the sum caption hides and buildRows makes no row.
    m_rates = owner && owner->settings() ? owner->settings()->taxRatesForAnalyze() : QList<QVDecimal>();
    if (QLabel *caption = sumLabel())
        caption->setVisible(!m_rates.isEmpty());
    buildRows();
    handleUpdateTaxes();
}

void QVInfoTaxValues::addObservers()
{
    // The connection is kept so that removeObservers cuts only this one.
    m_changed = connect(documents(), &InspectedDocuments::valuesChanged, this, &QVInfoTaxValues::handleUpdateTaxes);
}

void QVInfoTaxValues::removeObservers()
{
    disconnect(m_changed);
}

void QVInfoTaxValues::clearRows()
{
    // Deleting a row deletes its button, field and label with it; m_rates is emptied too, since
    // setRepresentedObject reloads both.
    for (QWidget *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    m_rates.clear();
}

void QVInfoTaxValues::buildRows()
{
    QWidget *container = valueContainer();
    if (!container)
        return;
    // The container's existing vertical layout is reused; only a container without one gets a
    // margin-free, unspaced stack.
    auto *stack = qobject_cast<QVBoxLayout *>(container->layout());
    if (!stack) {
        stack = new QVBoxLayout(container);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
    }
    const int height = rowHeight();
    // Rates past kMaxRows get no row; updatePlausibility lists their details beside the total
    // instead.
    const qsizetype count = std::min<qsizetype>(m_rates.size(), kMaxRows);
    for (qsizetype index = 0; index < count; ++index) {
        const QVDecimal rate = m_rates.at(index);
        auto *row = new QWidget(container);
        row->setObjectName(QStringLiteral("rateRow%1").arg(index));
        row->setFixedHeight(height);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        const QString percent = ICUFormat::formatNumber(rate);
        auto *button = new QPushButton(percent + u'%', row);
        button->setProperty("tag", 997);
        button->setObjectName(QStringLiteral("rateButton"));
        button->setToolTip(qv::localize(QStringLiteral("Tax the whole gross at this rate")));
        button->setAccessibleName(qv::localize(QStringLiteral("Set tax at %1%")).arg(percent));
        button->setFixedWidth(64);
        button->setCursor(Qt::ArrowCursor);
        auto *field = new QVTextField(row);
        field->setProperty("tag", 999);
        field->setObjectName(QStringLiteral("rateField"));
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setAccessibleName(qv::localize(QStringLiteral("Tax at %1%")).arg(percent));
        field->setResponderDelegate(this, this);
        auto *currency = new QLabel(row);
        currency->setProperty("tag", 998);
        currency->setObjectName(QStringLiteral("rateCurrency"));
        currency->setFixedWidth(40);
        line->addWidget(button);
        line->addWidget(field, 1);
        line->addWidget(currency);
        // The index is captured by value, so each row's button and field act on their own rate
        // even after later rows are added.
        const int at = int(index);
        connect(button, &QPushButton::clicked, this, [this, at] { doQuickSet(at); });
        connect(field, &QLineEdit::editingFinished, this, [this, at] { doRefreshTaxes(at); });
        stack->addWidget(row);
        m_rows.append(row);
    }
    // Three rates at a 28-pixel row make the container 84 high.
    container->setFixedHeight(height * int(count));
    fitHeight();
}

void QVInfoTaxValues::fitHeight()
{
    // Two rates at 28 give 56 + 63 = 119; a shown hint adds its wrapped height at the view's width
    // (at least 240) less the layout margins, plus one layout spacing.
    const qsizetype count = std::min<qsizetype>(m_rates.size(), kMaxRows);
    int height = rowHeight() * int(count) + kFixedHeight;
    // The reason a red total cannot be right is written under it, on as many lines as it needs.
    if (QLabel *hint = outlet<QLabel>("plausibleHintLabel"); hint && !hint->isHidden()) {
        const QMargins margins = view()->layout() ? view()->layout()->contentsMargins() : QMargins();
        const int width = std::max(view()->width(), 240) - margins.left() - margins.right();
        height += hint->heightForWidth(width) + (view()->layout() ? view()->layout()->spacing() : 0);
    }
    setPaneHeight(height);
}

void QVInfoTaxValues::handleUpdateTaxes()
{
    InspectedDocuments *shown = documents();
    if (!shown)
        return;
    const QVariant currency = shown->currencyCode();
    for (int index = 0; index < m_rows.size(); ++index) {
        QVTextField *field = rateField(index);
        const QVariant value = shown->taxForRate(m_rates.at(index));
        // A focused field is left as typed, so a reload while editing does not overwrite it;
        // setModified(false) keeps doRefreshTaxes from writing a loaded value back.
        if (field && !field->hasFocus()) {
            field->setText(shownAmount(value));
            field->setModified(false);
            field->setPlaceholderText(QVBinding::markerOf(value) ? qv::localize(QStringLiteral("Multiple Values"))
                                                                 : QString());
        }
        // The currency label stays blank while the documents' currencies differ.
        if (auto *label = qobject_cast<QLabel *>(childWithTag(m_rows.at(index), 998)))
            label->setText(QVBinding::markerOf(currency) ? QString() : currency.toString());
    }
    updatePlausibility();
}

void QVInfoTaxValues::updatePlausibility()
{
    DocumentEntity *one = document();
    // A null hint means the tax can be right; when document() gives none, the hint stays null.
    m_plausibleHint = one ? TaxPlausibility::of(*one, m_rates).hint() : QString();
    // Without rates of its own (a locale without a country has none) every detail fails: the way out is said too.
    if (!m_plausibleHint.isNull() && m_rates.isEmpty())
        m_plausibleHint += u' ' + qv::localize(QStringLiteral("This library has no VAT rates: they are set in the "
                                                              "library settings, under Import."));
    // The total's text takes the error colour while a hint exists and the application's text
    // colour otherwise; the tooltip carries the hint.
    if (QVTextField *total = textField()) {
        QPalette palette = total->palette();
        palette.setColor(QPalette::Text, m_plausibleHint.isNull() ? QApplication::palette().color(QPalette::Text)
                                                                  : qv::errorTextColor(palette));
        total->setPalette(palette);
        total->setToolTip(m_plausibleHint);
    }
    // The rates of the details no row shows (a library without rates shows none): beside the total they add up to.
    QStringList stray;
    // Each detail's percent is compared as a number against the shown rates but deduplicated by
    // its formatted text, so two details at 19 add one 19%.
    if (one)
        for (const TaxPlausibility::Detail &detail : TaxPlausibility::of(*one, m_rates).details)
            if (const QString percent = ICUFormat::formatNumber(detail.percent) + u'%';
                !m_rates.mid(0, kMaxRows).contains(detail.percent) && !stray.contains(percent))
                stray.append(percent);
    if (QLabel *label = outlet<QLabel>("detailRatesLabel")) {
        label->setText(stray.join(QStringLiteral(", ")));
        label->setVisible(!stray.isEmpty());
    }
    if (QLabel *hint = outlet<QLabel>("plausibleHintLabel")) {
        // Compared before setText: the height is refitted only when the hint appears, disappears
        // or changes its text.
        const bool changed = hint->isHidden() != m_plausibleHint.isNull() || hint->text() != m_plausibleHint;
        hint->setText(m_plausibleHint);
        hint->setVisible(!m_plausibleHint.isNull());
        if (changed)
            fitHeight();
    }
}

void QVInfoTaxValues::doRefreshTaxes(int row)
{
    QVTextField *field = rateField(row);
    InspectedDocuments *shown = documents();
    // Nothing is written unless the field was edited, so leaving an untouched field changes no
    // document.
    if (!field || !shown || !field->isModified() || row >= m_rates.size())
        return;
    // Cleared before writing, so a second editingFinished for the same edit (Return, then the
    // focus leaving) writes nothing.
    field->setModified(false);
    const QString text = field->text().trimmed();
    const QVariant value =
        text.isEmpty() ? QVariant() : QVValueTransformer::shared<QVAmountTransformer>().reverseTransformedValue(text);
    shown->setTaxForRate(m_rates.at(row), value);
    handleUpdateTaxes();
}

void QVInfoTaxValues::doQuickSet(int row)
{
    InspectedDocuments *shown = documents();
    if (!shown || row < 0 || row >= m_rates.size())
        return;
    // What is being typed counts first.
    if (auto *editing = qobject_cast<QVTextField *>(QApplication::focusWidget()))
        editing->commitEditing();
    const QVDecimal rate = m_rates.at(row);
    // For each document, all tax details go, then the tax its gross holds at the rate is set,
    // rounded to two digits; a document without a gross, or where no tax comes out, is left with
    // no tax details.
    shown->edit(QStringLiteral("Tax"), [&rate](DocumentEntity &document) {
        document.removeAllTaxValues();
        if (const auto gross = document.gross())
            if (const auto tax = gross->taxFromGrossWithRate(rate))
                document.setTaxForRate(tax->twoDigits(), rate);
    });
    handleUpdateTaxes();
}
