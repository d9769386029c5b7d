/*
 * Holds tax and currency settings. Tax rates are read lazily from the stored key and cached under
 * a lock; setting the rates or any change of the key drops the cache. When no rates are stored,
 * defaults come from a bundled property-list table keyed by the current locale's country code.
 * Currency codes come from a locale matched to a country code, with EUR as the last resort.
 */
#include "model/QVOrdaloSettings.h"

#include "platform/plist/QVPropertyList.h"

#include "kit/Coercion.h"
#include "kit/IcuBridge.h"
#include "kit/Log.h"

#include <QFile>
#include <QMutexLocker>
#include <QSet>

namespace {

// Each value is turned into text and then parsed, so strings and numbers both become decimals; the
// order is kept.
QList<QVDecimal> decimalsOf(const QVariantList &values)
{
    QList<QVDecimal> decimals;
    for (const QVariant &value : values)
        decimals.append(QVDecimal::fromString(qv::toString(value)));
    return decimals;
}

// AnyTerritory gives an empty code, which callers read as "no country".
QString countryCodeOf(const QLocale &locale)
{
    if (locale.territory() == QLocale::AnyTerritory)
        return {};
    return QLocale::territoryToCode(locale.territory());
}

} // namespace

std::optional<QList<QVDecimal>> QVOrdaloSettings::taxRates() const
{
    QMutexLocker locker(&m_lock);
    // The cache is an optional of an optional: the outer one empty means not read yet, the inner
    // nullopt means the key is unset.
    if (!m_taxRates) {
        const QVariant stored = objectForKey(kRatesKey);
        // An unset key caches nullopt, so taxRatesForAnalyze falls back to the defaults; a stored
        // empty list stays empty and means no rates.
        if (qv::isNil(stored))
            m_taxRates.emplace(std::nullopt);
        else
            m_taxRates.emplace(decimalsOf(stored.toList()));
    }
    return *m_taxRates;
}

void QVOrdaloSettings::setTaxRates(const QVariantList &rates)
{
    // Decimals go in as their text: a property-list real would not keep 8.1 exact.
    QVariantList stored;
    for (const QVariant &rate : rates)
        stored.append(rate.metaType() == QMetaType::fromType<QVDecimal>() ? QVariant(rate.value<QVDecimal>().toString())
                                                                          : rate);
    QMutexLocker locker(&m_lock);
    setObjectForKey(stored, kRatesKey);
    m_taxRates.reset();
}

QList<QVDecimal> QVOrdaloSettings::taxRatesForAnalyze() const
{
    const std::optional<QList<QVDecimal>> rates = taxRates();
    // Stored rates win even when empty; only an unset key uses the table for the locale.
    return rates ? *rates : defaultTaxRates();
}

bool QVOrdaloSettings::recognizesTax() const
{
    const QVariant stored = objectForKey(kRecognizeTaxKey);
    // Without an explicit setting, recognition is on exactly when some rate applies; a country
    // missing from the table gives an empty list and so false.
    return qv::isNil(stored) ? !taxRatesForAnalyze().isEmpty() : qv::toBool(stored);
}

void QVOrdaloSettings::didChangeKey(const QString &key)
{
    // The VAT pane writes the rates through its bound controls, not through setTaxRates: any change of the key
    // must drop the cache, or recognition would keep the old rates.
    if (key == kRatesKey)
        m_taxRates.reset();
}

QList<QVDecimal> QVOrdaloSettings::defaultTaxRates()
{
    // The table is read once, on first use; function-local static initialization runs only once
    // even across threads.
    static const QVariantMap s_table = [] {
        const QVariant table = QVPropertyList::readFile(QStringLiteral(":/model/taxRates.plist"));
        return table.toMap();
    }();
    return taxRatesFromTable(s_table, defaultCountryCode());
}

QList<QVDecimal> QVOrdaloSettings::taxRatesFromTable(const QVariantMap &table, const QString &countryCode)
{
    if (countryCode.isEmpty())
        return {};
    // The table's keys are looked up in lower case, so "DE" finds the entry "de"; an unknown code
    // yields an empty list.
    return decimalsOf(table.value(countryCode.toLower()).toList());
}

QString QVOrdaloSettings::defaultCountryCode()
{
    return countryCodeOf(QLocale());
}

std::optional<QLocale> QVOrdaloSettings::findLocaleByCountryCode(const QString &countryCode)
{
    const QString message = QStringLiteral("Not able to find locale for country code: %1");
    if (countryCode.isEmpty()) {
        QVLogError(message.arg(countryCode));
        return std::nullopt;
    }
    const QList<QLocale> all =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // The first locale whose territory code equals the given code wins, and the comparison is
    // case-sensitive.
    for (const QLocale &locale : all) {
        if (countryCodeOf(locale) == countryCode)
            return locale;
    }
    // This covers a known territory that no listed locale carries; the locale is then built for
    // any language.
    const QLocale::Territory territory = QLocale::codeToTerritory(countryCode);
    if (territory == QLocale::AnyTerritory) {
        QVLogError(message.arg(countryCode));
        return std::nullopt;
    }
    return QLocale(QLocale::AnyLanguage, territory);
}

QString QVOrdaloSettings::currencyForCountryCode(const QString &countryCode)
{
    const std::optional<QLocale> locale = findLocaleByCountryCode(countryCode);
    if (!locale)
        return {};
    const QString code = locale->currencySymbol(QLocale::CurrencyIsoCode);
    return code.isEmpty() ? QString() : code;
}

QString QVOrdaloSettings::defaultCurrencyCode()
{
    const QString country = defaultCountryCode();
    const QString code = country.isEmpty() ? QString() : currencyForCountryCode(country);
    // EUR is used when the locale has no territory or its country has no ISO currency code.
    return code.isEmpty() ? QStringLiteral("EUR") : code;
}

QStringList QVOrdaloSettings::isoCurrencyCodes()
{
    static const QStringList s_codes = qv::isoCurrencyCodes();
    return s_codes;
}

bool QVOrdaloSettings::isISOCurrencyCode(const QString &code)
{
    // The set is built once from the list, for constant-time membership checks.
    static const QSet<QString> s_codes = [] {
        const QStringList codes = isoCurrencyCodes();
        return QSet<QString>(codes.cbegin(), codes.cend());
    }();
    return s_codes.contains(code);
}

const QStringList &QVOrdaloSettings::migrationKeys()
{
    static const QStringList keys{QStringLiteral("migrationStep-1.5.0-taxes"),
                                  QStringLiteral("migrationStep-1.5.4-classifier.5"),
                                  QStringLiteral("migrationStep-1.5.4-infoplist")};
    return keys;
}
