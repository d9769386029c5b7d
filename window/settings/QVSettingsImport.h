#pragma once
// The import settings pane: the library's default currency, the VAT rates recognition uses and the template of
// new reference numbers. Changing the currency asks first, then re-rates the library's documents in the
// background while a progress bar shows how far it got (it can be stopped). Typed VAT rates are checked: each
// must be a finite number above -100; the pane says why a text is refused and stores nothing then. The switch
// "Recognise VAT in documents" shows whether the import takes the VAT it recognises, and says so when it is on
// without any rates to recognise with.

#include "gui/widgets/QVViewController.h"

#include <QWidget>

#include <QPointer>
#include <QVariantList>
#include <memory>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class CurrencyChange;
struct CurrencyChangeResult;
class QVTokenSettingsField;
class QVTokenSettingsReadOnlyField;

class QVSettingsImport : public QVViewController {
    Q_OBJECT
    Q_PROPERTY(bool taxRecognition READ taxRecognition WRITE setTaxRecognition)
    Q_PROPERTY(QString defaultTaxRatesString READ defaultTaxRatesString)
    Q_PROPERTY(QVariant taxRates READ taxRates WRITE setTaxRates)
    Q_PROPERTY(QString currencyCode READ currencyCode WRITE setCurrencyCode)
public:
    QVSettingsImport();
    ~QVSettingsImport() override;

    bool taxRecognition() const { return m_taxRecognition; }
    // Stores the switch in the library settings (written at once) and shows it.
    void setTaxRecognition(bool on);
    // The default rates of the locale's country: "19%, 7%".
    static QString defaultTaxRatesString();
    // The rates as edited: a list of decimals, or nil for none.
    QVariant taxRates() const { return m_taxRates; }
    void setTaxRates(const QVariant &rates) { m_taxRates = rates; }
    QString currencyCode() const { return m_currencyCode; }
    // Also puts the chooser on the code.
    void setCurrencyCode(const QString &code);

    // The rates of a typed text ("19 %, 7,5"): nil for an empty text, a list of decimals, or nothing with the
    // reason in `problem` when a part is no number or a rate is not above -100.
    static std::optional<QVariant> parseTaxRates(const QString &text, QString *problem = nullptr);

    QLineEdit *taxRatesField() const;
    QVTokenSettingsReadOnlyField *referenceTemplateChooser() const;
    QComboBox *currencyChooser() const;
    QAbstractButton *taxRecognitionSwitch() const;

    Q_INVOKABLE void doCurrency(QObject *sender = nullptr);
    Q_INVOKABLE void doVAT(QObject *sender = nullptr);
    Q_INVOKABLE void doUpdateView(QObject *sender = nullptr);
    Q_INVOKABLE void doResetReferencePattern(QObject *sender = nullptr);
    Q_INVOKABLE void doStopCurrencyChange(QObject *sender = nullptr);

signals:
    // After a re-rating ended (done, stopped or failed).
    void currencyChangeFinished(const CurrencyChangeResult &result);

protected:
    void viewDidLoad() override;

private:
    void changeCurrency(const QString &oldCode, const QString &newCode);
    void showProgress(qint64 done, qint64 total);
    void updateReferencePreview();
    // The note under the rates when the switch is on and no rate is set or known for the country.
    void updateTaxRecognitionProblem();

    bool m_taxRecognition = false;
    QVariant m_taxRates;
    QString m_currencyCode;
    std::unique_ptr<CurrencyChange> m_currencyChange;
};
