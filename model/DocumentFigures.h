#pragma once
// The figures a document's stored amounts give: the net, the amounts in the library's currency, the tax of each
// rate in the document's currency and converted, and the signed forms (an expense is negative). The one place
// they are computed: DocumentEntity's getters, the export's rows read from the store, the report and the
// dashboard all take them from here, so that no two of them can come to differ.

#include "kit/DecimalSum.h"
#include "kit/QVDecimal.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class DocumentFigures {
public:
    struct TaxLine {
        std::optional<QVDecimal> percent;
        std::optional<QVDecimal> amount;
    };
    // The stored values the figures are made of, as the store keeps them.
    struct Stored {
        std::optional<QVDecimal> gross;
        std::optional<QVDecimal> tax;
        std::optional<QVDecimal> amount; // the gross in the library's currency, for another currency
        std::optional<QVDecimal> exchangeRate;
        QVariant currencyCode; // invalid: none
        QString libraryCurrency;
        bool credit = false;
        QList<TaxLine> taxLines; // only when the figures of a rate are asked for
    };

    explicit DocumentFigures(Stored stored);

    bool isDefaultCurrency() const { return m_default; }
    bool credit() const { return m_stored.credit; }
    QString currencyCode() const { return m_stored.currencyCode.toString(); }
    const std::optional<QVDecimal> &gross() const { return m_stored.gross; }
    const std::optional<QVDecimal> &tax() const { return m_stored.tax; }
    const std::optional<QVDecimal> &exchangeRate() const { return m_stored.exchangeRate; }

    std::optional<QVDecimal> net() const;
    // In the library's currency: the stored converted amount, else the figure converted with the exchange rate,
    // else with the rate a converted amount stored without one stands for; nothing for another currency with
    // neither (its face value would join the library's sums).
    std::optional<QVDecimal> amountNormalized() const;
    std::optional<QVDecimal> netNormalized() const;
    std::optional<QVDecimal> taxNormalized() const;
    // The tax of the rate's lines, in the document's currency.
    std::optional<QVDecimal> taxForRate(const std::optional<QVDecimal> &rate) const;
    // The same in the library's currency, in its minor units: the rates' taxes add up to the converted tax.
    std::optional<QVDecimal> taxForRateNormalized(const std::optional<QVDecimal> &rate) const;

    // The figure negated for an expense when `isSigned`.
    std::optional<QVDecimal> signedIf(const std::optional<QVDecimal> &number, bool isSigned) const;
    static std::optional<QVDecimal> signedOf(const std::optional<QVDecimal> &number, bool credit);

    // The factor from the document's currency to the library's: 1 in the library's own, the exchange rate, else
    // the converted amount over the gross; nothing without either.
    std::optional<QVDecimal> conversionRate() const;

    // A document whose amount has no figure in the library's currency (another currency with neither an exchange
    // rate nor a stored converted amount): no sum in that currency counts it, and its rows leave those figures
    // empty. Every output asks this, and every figure above is empty exactly for such a document.
    bool isInNoSum() const;
    // How a note names such a document: "Title (GBP 45.00)", the amount in the currency's own minor units.
    QString notInSumsName(const QString &title) const;

    // The amount in the currency's own minor units ("1,235" for JPY, "1,234.567" for BHD, two places for an
    // unknown code), grouped as the user's locale groups.
    static QString moneyText(const QVDecimal &value, const QString &currencyCode);
    // A sum of such amounts, every digit of it.
    static QString moneyText(const DecimalSum &sum, const QString &currencyCode);

    // The places of an amount in the currency: its ISO 4217 minor units (0 for JPY, 3 for BHD), 2 for an unknown
    // code.
    static int minorUnits(const QString &currencyCode);
    // The amount rounded to those places, half away from zero, as moneyText shows it.
    static QVDecimal inMinorUnits(const QVDecimal &value, const QString &currencyCode);
    // The places the decimal has (a rate keeps them all: 0.0061 has 4).
    static int placesOf(const QVDecimal &value);
    // The decimal grouped as the user's locale groups, with `places` places rounded half up; all its own for a
    // negative `places`.
    static QString placesText(const QVDecimal &value, int places);
    // The number pattern of that many places, in the notation ICU and spreadsheets share: "#,##0.000", "#,##0".
    static QString placesPattern(int places);

    static bool isDefaultCurrencyOf(const QString &libraryCode, const QVariant &storedCode);
    static std::optional<QVDecimal> netOf(const std::optional<QVDecimal> &gross, const std::optional<QVDecimal> &tax);

private:
    // A figure of the document's currency in the library's: as it is in that currency, else converted.
    std::optional<QVDecimal> converted(const std::optional<QVDecimal> &value) const;
    bool hasStoredAmountOnly() const;
    // Rounded half up to the library currency's minor units (ISO 4217; two for an unknown code).
    std::optional<QVDecimal> inLibraryUnits(const std::optional<QVDecimal> &value) const;

    Stored m_stored;
    bool m_default = false;
};
