#pragma once
// The settings of an Ordalo library: the library settings plus the VAT rates that recognition uses, and the
// defaults that follow the user's locale (country, currency, the country's rates), and the ISO 4217 codes the
// system knows.

#include "model/QVLibrarySettings.h"

#include "kit/QVDecimal.h"

#include <QLocale>
#include <QStringList>

#include <optional>

class QVOrdaloSettings : public QVLibrarySettings {
    Q_OBJECT

public:
    static inline const QString kRatesKey = QStringLiteral("QVPrefRatesVAT");
    static inline const QString kRecognizeTaxKey = QStringLiteral("QVPrefRecognizeVAT");
    // The keys of the one-time data migrations, in the order they run; each is YES once its step is done. A new
    // library is made with all of them YES: it has nothing to migrate.
    static const QStringList &migrationKeys();

    using QVLibrarySettings::QVLibrarySettings;

    // The rates of "QVPrefRatesVAT" (numbers or numeric texts) as decimals, in order; nothing when the setting
    // has no value. Cached until the setting changes.
    std::optional<QList<QVDecimal>> taxRates() const;
    // Stores the rates under "QVPrefRatesVAT" (announced, written at the next synchronize).
    void setTaxRates(const QVariantList &rates);
    // taxRates, or the locale's defaultTaxRates when there are none: what the receipt parser gets.
    QList<QVDecimal> taxRatesForAnalyze() const;
    // Whether the import takes the VAT values it recognises: "QVPrefRecognizeVAT" as the user set it; a library
    // where it was never set recognises VAT when it has rates to recognise it with, as it always did.
    bool recognizesTax() const;

    // The rates of the current locale's country from the rate table; empty when the country has no row.
    static QList<QVDecimal> defaultTaxRates();
    // The same from a table keyed by lower-case country code (the table's form is the resource's).
    static QList<QVDecimal> taxRatesFromTable(const QVariantMap &table, const QString &countryCode);
    // The country code ("DE") of the current locale; empty when the locale has no country.
    static QString defaultCountryCode();
    // The first locale of the country (code compared exactly), else the locale that the country alone names;
    // nothing (logged) when there is none.
    static std::optional<QLocale> findLocaleByCountryCode(const QString &countryCode);
    // The currency of the country's locale; null when there is none.
    static QString currencyForCountryCode(const QString &countryCode);
    // The currency of the current locale's country; "EUR" when none is found.
    static QString defaultCurrencyCode();

    // Every ISO 4217 code the system knows, current and historic, in the system's order.
    static QStringList isoCurrencyCodes();
    static bool isISOCurrencyCode(const QString &code);

protected:
    void didChangeKey(const QString &key) override;

private:
    mutable std::optional<std::optional<QList<QVDecimal>>> m_taxRates; // outer: filled; inner: the rates or none
};
