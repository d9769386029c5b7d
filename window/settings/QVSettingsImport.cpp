/*
 * Runs the import settings pane. viewDidLoad fills and wires the controls from the library
 * settings and keeps the currency code, the typed rates and the recognition switch in members.
 * Each control then writes back through its own path. The currency chooser goes through a
 * confirmation sheet into a background CurrencyChange, whose progress drives the bar and the stop
 * button. The rates field is parsed by parseTaxRates and stored by doVAT. The template field
 * updates the library's next reference number, whose change signal refreshes the preview label.
 */
#include "window/settings/QVSettingsImport.h"

#include "window/settings/QVTokenSettingsReadOnlyField.h"
#include "window/settings/SettingsControls.h"

#include "app/QVGlobal.h"

#include "values/templates/QVTokenCounter.h"
#include "values/templates/QVTokenDate.h"

#include "model/CurrencyChange.h"
#include "model/LibraryPresenter.h"
#include "model/QVOrdaloLibrary.h"

#include "values/ICUFormat.h"
#include "values/QVTaxRatesTransformer.h"
#include "values/QVValueTransformer.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QVMainQueue.h"

#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/QVDecimal.h"
#include "kit/QVLocalize.h"
#include "kit/QVRegex.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

namespace {
// Localization prefix shared by every string this pane shows.
const QString kPrefix = QStringLiteral("QVSettingsImport");

QString text(const char *english)
{
    return qv::localizeWithPrefix(QString::fromUtf8(english), kPrefix);
}
} // namespace

QVSettingsImport::QVSettingsImport()
{
    // Registers the result type with Qt's meta-type system so it can travel through signals and
    // QVariants.
    qRegisterMetaType<CurrencyChangeResult>();
}

QVSettingsImport::~QVSettingsImport() = default;

QString QVSettingsImport::defaultTaxRatesString()
{
    // Joins the locale defaults with ", " and adds "%" to each, so 19 and 7 give "19%, 7%"; an
    // empty list gives an empty string.
    QStringList parts;
    for (const QVDecimal &rate : QVOrdaloSettings::defaultTaxRates())
        parts.append(ICUFormat::formatNumber(rate) + u'%');
    return parts.join(QStringLiteral(", "));
}

std::optional<QVariant> QVSettingsImport::parseTaxRates(const QString &typed, QString *problem)
{
    // Writes the reason only when the caller asked for it, and returns an empty optional so
    // callers can tell a refused text from the invalid QVariant that means "no rates".
    auto refuse = [problem](const QString &reason) -> std::optional<QVariant> {
        if (problem)
            *problem = reason;
        return std::nullopt;
    };
    const QString trimmed = typed.trimmed();
    // A blank text is accepted and means no rates, not an error.
    if (trimmed.isEmpty())
        return QVariant();
    // A rate is an optional sign, digits and an optional fraction after "." or ","; a "%" may follow it. Rates
    // are parted by ";", blanks, or a "," that no digit follows.
    static const QVRegex s_rate(QStringLiteral("^\\s*([-+\u2212]?)(\\d+)(?:[.,](\\d+))?\\s*%?\\s*(?:;|,(?!\\d)|\\s|$)"),
                                0);
    // Worked example: "19 %, 7,5" first matches "19 %," because that comma has no digit after it,
    // giving 19; the rest " 7,5" matches with fraction 5, giving 7.5. The result is the list [19,
    // 7.5].
    QVariantList rates;
    QString rest = trimmed;
    while (!rest.trimmed().isEmpty()) {
        const QVRegexMatch match = s_rate.firstMatchInString(rest);
        if (!match.isValid()) {
            // For the message, only the first word of the unmatched rest is quoted, so "abc 19"
            // reports "abc".
            QString part = rest.trimmed();
            for (qsizetype i = 0; i < part.size(); ++i) {
                if (part.at(i).isSpace() || part.at(i) == u';') {
                    part.truncate(i);
                    break;
                }
            }
            return refuse(text("\u201c%1\u201d is not a rate.").arg(part));
        }
        // Rebuilds the number in a form QVDecimal reads, so a "," decimal separator becomes ".".
        QString number = match.inStringAt(2);
        if (!match.inStringAt(3).isEmpty())
            number += QLatin1Char('.') + match.inStringAt(3);
        // Any sign other than "+", including U+2212, makes the rate negative.
        if (!match.inStringAt(1).isEmpty() && match.inStringAt(1) != QStringLiteral("+"))
            number.prepend(QLatin1Char('-'));
        const QVDecimal rate = QVDecimal::fromString(number);
        if (rate.isNaN())
            return refuse(text("\u201c%1\u201d is not a rate.").arg(number));
        // The bound is exclusive: -100 is refused and -99.5 is accepted.
        if (!(rate > QVDecimal::fromString(u"-100")))
            return refuse(text("A rate must be above -100%: %1% is not.").arg(ICUFormat::formatNumber(rate)));
        rates.append(QVariant::fromValue(rate));
        const QVRegexMatch::Range whole = match.rangeAt(0);
        // An empty match at the end would loop for ever.
        if (whole.length == 0)
            break;
        // Continues after the whole match, which includes its separator.
        rest = rest.mid(whole.start + whole.length);
    }
    return QVariant(rates);
}

// Each of these lookups finds a control by its object name, and returns null until the view is
// loaded or when the control is absent.
QLineEdit *QVSettingsImport::taxRatesField() const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QLineEdit *>(QStringLiteral("taxRatesField")) : nullptr;
}

QVTokenSettingsReadOnlyField *QVSettingsImport::referenceTemplateChooser() const
{
    return viewIfLoaded()
               ? viewIfLoaded()->findChild<QVTokenSettingsReadOnlyField *>(QStringLiteral("referenceTemplateChooser"))
               : nullptr;
}

QComboBox *QVSettingsImport::currencyChooser() const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QComboBox *>(QStringLiteral("currencyChooser")) : nullptr;
}

QAbstractButton *QVSettingsImport::taxRecognitionSwitch() const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QAbstractButton *>(QStringLiteral("taxRecognitionSwitch"))
                          : nullptr;
}

// Reached both from the switch's toggled signal and from code through the property. The signal
// blocker keeps a programmatic change from firing toggled and calling back in here.
void QVSettingsImport::setTaxRecognition(bool on)
{
    m_taxRecognition = on;
    if (QAbstractButton *box = taxRecognitionSwitch()) {
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
    if (QVOrdaloSettings *settings = library() ? library()->settings() : nullptr) {
        // Writes the switch value and synchronizes at once, so the stored value does not wait for
        // another save.
        settings->setObjectForKey(on, QVOrdaloSettings::kRecognizeTaxKey);
        settings->synchronize();
    }
    updateTaxRecognitionProblem();
}

void QVSettingsImport::updateTaxRecognitionProblem()
{
    // Shown under the rates only when recognition is on, a library exists, and the settings have
    // no rates for analysis.
    auto *problem =
        viewIfLoaded() ? viewIfLoaded()->findChild<QLabel *>(QStringLiteral("taxRecognitionProblem")) : nullptr;
    if (!problem)
        return;
    const QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
    // On without rates finds no VAT at all: the rates are what is missing.
    problem->setVisible(m_taxRecognition && settings && settings->taxRatesForAnalyze().isEmpty());
}

// Stores the code and moves the chooser to it without emitting signals. An unknown code gives
// findData -1, which leaves the chooser with no selection.
void QVSettingsImport::setCurrencyCode(const QString &code)
{
    m_currencyCode = code;
    if (QComboBox *chooser = currencyChooser()) {
        const QSignalBlocker blocker(chooser);
        chooser->setCurrentIndex(chooser->findData(code));
    }
}

// Order matters here. The currency items are added before setCurrencyCode looks them up, and the
// rates and switch are read before the labels that depend on them are updated at the end.
void QVSettingsImport::viewDidLoad()
{
    QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
    SettingsControls::bind(view(), settings);
    if (QComboBox *chooser = currencyChooser()) {
        for (const QVariant &entry : QVGlobal::sharedObject()->supportedCurrencies()) {
            const QVariantMap currency = entry.toMap();
            chooser->addItem(currency.value(QStringLiteral("description")).toString(),
                             currency.value(QStringLiteral("name")));
        }
        chooser->setEnabled(settings != nullptr);
        // activated fires only on user choice, not on setCurrentIndex, so restoring the chooser
        // never starts another currency change.
        connect(chooser, &QComboBox::activated, this, [this, chooser](int index) {
            m_currencyCode = chooser->itemData(index).toString();
            doCurrency(chooser);
        });
    }
    setCurrencyCode(settings ? qv::toString(settings->objectForKey(QStringLiteral("QVDefaultCurrency"))) : QString());
    // What the import does: a library that never set the switch recognises VAT when it has rates for it.
    m_taxRecognition = settings && settings->recognizesTax();
    if (QAbstractButton *box = taxRecognitionSwitch()) {
        box->setChecked(m_taxRecognition);
        box->setEnabled(settings != nullptr);
        connect(box, &QAbstractButton::toggled, this, &QVSettingsImport::setTaxRecognition);
    }
    if (QLineEdit *field = taxRatesField()) {
        field->setPlaceholderText(defaultTaxRatesString());
        field->setEnabled(settings != nullptr);
        QVariantList rates;
        if (settings) {
            // The member stays an invalid QVariant when no rates are stored. The field then stays
            // empty and its placeholder shows the locale defaults.
            if (const auto stored = settings->taxRates()) {
                for (const QVDecimal &rate : *stored)
                    rates.append(QVariant::fromValue(rate));
                m_taxRates = rates;
            }
        }
        field->setText(
            m_taxRates.isValid()
                ? qv::toString(QVValueTransformer::shared<QVTaxRatesTransformer>().transformedValue(m_taxRates))
                : QString());
        // The handler re-reads the field by name instead of capturing the pointer.
        connect(field, &QLineEdit::editingFinished, this, [this] { doVAT(taxRatesField()); });
    }
    if (QVTokenSettingsReadOnlyField *palette = referenceTemplateChooser()) {
        // Fills the read-only palette with the tokens a user can drag into the template: a
        // counter, a space and the current date.
        palette->setObjectValue({
            QVToken::toVariant(QVToken::make<QVTokenCounter>(text("Counter"), QStringLiteral("counter"))),
            QStringLiteral(" "),
            QVToken::toVariant(QVToken::make<QVTokenDate>(text("Current Date"), QStringLiteral("today"))),
        });
    }
    if (auto *field = view()->findChild<QVTokenSettingsField *>(QStringLiteral("referenceTemplateField"))) {
        field->bindLibrarySetting(settings, QStringLiteral("referencePattern"));
        field->setEnabled(settings != nullptr);
        // Any edit of the template makes the library recompute its next number. That emits
        // nextReferenceNumberChanged, and the connection below refreshes the preview.
        connect(field, &QVTokenSettingsField::objectValueEdited, this, [this] {
            if (library())
                library()->updateNextReferenceNumber();
        });
    }
    if (library())
        connect(library(), &QVOrdaloLibrary::nextReferenceNumberChanged, this,
                &QVSettingsImport::updateReferencePreview);
    // Progress and problem widgets start hidden; showProgress and doVAT reveal them when needed.
    if (auto *bar = view()->findChild<QProgressBar *>(QStringLiteral("currencyProgress")))
        bar->hide();
    if (auto *problem = view()->findChild<QLabel *>(QStringLiteral("taxRatesProblem")))
        problem->hide();
    if (auto *stop = view()->findChild<QAbstractButton *>(QStringLiteral("currencyStopButton")))
        stop->hide();
    updateTaxRecognitionProblem();
    updateReferencePreview();
}

void QVSettingsImport::updateReferencePreview()
{
    auto *preview = viewIfLoaded() ? viewIfLoaded()->findChild<QLabel *>(QStringLiteral("referencePreview")) : nullptr;
    if (!preview)
        return;
    const QString next = library() ? library()->nextReferenceNumber() : QString();
    // With no next number the preview label is emptied rather than showing the prefix alone.
    preview->setText(next.isEmpty() ? QString() : text("Next reference number: %1").arg(next));
}

void QVSettingsImport::doCurrency(QObject *)
{
    // Compares with the code in effect globally, not with the chooser. A null current code always
    // leads to the question.
    const QString oldCode = QVGlobal::sharedObject()->currentCurrencyCode();
    const QString newCode = m_currencyCode;
    if (!oldCode.isNull() && oldCode == newCode)
        return;
    LibraryPresenter::Alert alert;
    alert.style = LibraryPresenter::Style::Warning;
    alert.message = text("Do you really want to change the default currency of this library?");
    alert.informativeText = text("This operation might take up to a minute, depending on the size of your library.");
    alert.buttons = {text("OK"), text("Cancel")};
    alert.window = view()->window();
    // The sheet answers later. The guarded pointer lets the callback do nothing if the pane was
    // destroyed meanwhile.
    QPointer<QVSettingsImport> self(this);
    const QString ok = alert.buttons.first();
    LibraryPresenter::askAsSheet(alert, [self, ok, oldCode, newCode](const QString &answer) {
        if (!self)
            return;
        // Any answer but OK puts the chooser back on the old code and changes nothing.
        if (answer != ok) {
            self->setCurrencyCode(oldCode);
            return;
        }
        self->changeCurrency(oldCode, newCode);
    });
}

void QVSettingsImport::changeCurrency(const QString &oldCode, const QString &newCode)
{
    QVOrdaloLibrary *library = this->library();
    if (!library)
        return;
    QVLogInfo(QStringLiteral("Default currency %1 -> %2").arg(oldCode, newCode));
    // The new code is set and synchronized before the conversion starts.
    QVGlobal::sharedObject()->setCurrentCurrencyCode(newCode);
    library->settings()->synchronize();
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent,
                                               QStringLiteral("currency_%1").arg(newCode));
    // A change still running stops; the new one clears and converts everything again.
    if (m_currencyChange)
        m_currencyChange->cancel();
    m_currencyChange = std::make_unique<CurrencyChange>(library, newCode);
    CurrencyChange *change = m_currencyChange.get();
    connect(change, &CurrencyChange::progressChanged, this, &QVSettingsImport::showProgress);
    connect(change, &CurrencyChange::finished, this, [this, change](const CurrencyChangeResult &result) {
        QVLogInfo(QStringLiteral("Currency change to %1: %2 cleared, %3 converted, %4 days failed%5")
                      .arg(change->currency())
                      .arg(result.cleared)
                      .arg(result.converted)
                      .arg(result.daysFailed)
                      .arg(result.cancelled ? QStringLiteral(", stopped") : QString()));
        // Only the change that is still current hides the progress and is released. release gives
        // up ownership before deleteLater, so the object is not deleted while its own finished
        // signal is still being handled.
        if (m_currencyChange.get() == change) {
            showProgress(-1, -1);
            m_currencyChange.release()->deleteLater();
        }
        doUpdateView();
        emit currencyChangeFinished(result);
    });
    // A 0..0 range puts the bar in its busy state until the first real progress arrives.
    showProgress(0, 0);
    change->start();
}

void QVSettingsImport::showProgress(qint64 done, qint64 total)
{
    auto *bar =
        viewIfLoaded() ? viewIfLoaded()->findChild<QProgressBar *>(QStringLiteral("currencyProgress")) : nullptr;
    auto *stop =
        viewIfLoaded() ? viewIfLoaded()->findChild<QAbstractButton *>(QStringLiteral("currencyStopButton")) : nullptr;
    // A negative done, as in showProgress(-1, -1), hides the bar and stop button. Negative totals
    // clamp to 0 for the range.
    const bool running = done >= 0;
    if (bar) {
        bar->setVisible(running);
        bar->setRange(0, int(std::max<qint64>(total, 0)));
        bar->setValue(int(std::max<qint64>(done, 0)));
    }
    if (stop)
        stop->setVisible(running);
}

void QVSettingsImport::doStopCurrencyChange(QObject *)
{
    // Only asks the running change to stop; the finished handler above does the cleanup.
    if (m_currencyChange)
        m_currencyChange->cancel();
}

void QVSettingsImport::doVAT(QObject *)
{
    QLineEdit *field = taxRatesField();
    auto *problemLabel =
        viewIfLoaded() ? viewIfLoaded()->findChild<QLabel *>(QStringLiteral("taxRatesProblem")) : nullptr;
    QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
    if (field) {
        QString problem;
        // A refused text shows its reason and leaves both the member and the stored settings
        // unchanged. An accepted one clears the label.
        const std::optional<QVariant> parsed = parseTaxRates(field->text(), &problem);
        if (problemLabel) {
            problemLabel->setText(problem);
            problemLabel->setVisible(!problem.isEmpty());
        }
        if (!parsed)
            return;
        m_taxRates = *parsed;
    }
    if (!settings)
        return;
    // Saving rates marks the initial setup as done.
    settings->setObjectForKey(QVariant(true), QStringLiteral("QVPrefSetupDone"));
    if (m_taxRates.isValid())
        settings->setTaxRates(m_taxRates.toList());
    else
        settings->setObjectForKey(QVariant(), QVOrdaloSettings::kRatesKey);
    if (field) {
        field->setPlaceholderText(defaultTaxRatesString());
        // Rewrites the field in the transformer's form, so text like "19 %, 7,5" is shown
        // normalized.
        if (m_taxRates.isValid())
            field->setText(
                qv::toString(QVValueTransformer::shared<QVTaxRatesTransformer>().transformedValue(m_taxRates)));
    }
    settings->synchronize();
    updateTaxRecognitionProblem();
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateView);
}

void QVSettingsImport::doUpdateView(QObject *)
{
    // Posts on the next main-queue turn, not at once, unlike doVAT's direct post.
    QVMainQueue::async([] { QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateView); });
}

void QVSettingsImport::doResetReferencePattern(QObject *)
{
    QVOrdaloSettings *settings = library() ? library()->settings() : nullptr;
    if (!settings)
        return;
    QVError error;
    // Builds a template made of a single counter token with the "default" setting.
    const QByteArray data =
        QVToken::archivedTemplate({QVToken::toVariant(QVToken::make<QVTokenCounter>(
                                      text("Counter"), QStringLiteral("counter"), QStringLiteral("default")))},
                                  &error);
    // On archive failure the error is logged and a null value is stored instead of the empty data.
    if (data.isEmpty())
        QVLogError(QStringLiteral("hxDataSerialize: %1").arg(error.localizedDescription()));
    settings->setObjectForKey(data.isEmpty() ? QVariant() : QVariant(data), QStringLiteral("referencePattern"));
    settings->synchronize();
    // Recomputing the next number refreshes the preview through the connection made in
    // viewDidLoad.
    if (library())
        library()->updateNextReferenceNumber();
}
