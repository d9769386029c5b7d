#pragma once
// The amount pane: the gross amount with its currency (chosen in the button inside the field), the net amount,
// and for a document in another currency than the library's the amount in the library currency, from which the
// exchange rate is set by hand. The line under the gross says how the amount was converted (ExchangeRateDisplay),
// or why a typed value was refused: amounts are typed in the user's locale, and a negative amount or a text that
// is no amount is never stored (income and expense are the in/out switch). The pane is as high as its rows: the
// converted amount's row shows only for another currency. It lights the gross field while the pointer rests on a found
// amount in the PDF and tells the PDF detail when its fields gain or lose the focus.

#include "window/inspector/InfoPane.h"

#include "model/LibraryExchangeRates.h"

#include <QPointer>

class QLabel;
class QVInfoGrossCurrencyButton;

class QVInfoGross : public InfoPane {
    Q_OBJECT
public:
    QVInfoGross();
    ~QVInfoGross() override;

    void setRepresentedObject(const QVariant &object) override;

    QVTextField *grossTextField() const;
    QVTextField *netTextField() const;
    QVTextField *amountTextField() const;
    QLabel *grossDetailsLabel() const;
    QVInfoGrossCurrencyButton *currencyButton() const;

    // YES when every shown document is in the library currency.
    bool defaultCurrency() const;
    // Shows the converted amount's row for another currency, and the stack lays out anew (the value is not used).
    void setDefaultCurrency(bool ignored = true);
    // Writes the amount typed in the library currency, which sets the exchange rate (amount ÷ gross) and clears
    // its date in the same undo step.
    void doSetAmount();
    // The refusal shown under the gross; null when none.
    const QString &refusal() const { return m_refusal; }
    // Shows the conversion line (or the refusal) and the currency again.
    void updateDetails();

protected:
    void viewDidLoad() override;
    void addObservers() override;
    void removeObservers() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // True when the field's text may be stored; otherwise shows the field's message and keeps the text.
    bool checkTypedAmount(QVTextField *field);
    void setRefusal(const QString &text);
    void fitHeight();
    LibraryExchangeRates *exchangeService() const;

    QString m_refusal;
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_fetch;
};
