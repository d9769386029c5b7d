/*
 * Implements the document entity: currency normalisation, money figures, tax lines, display texts
 * and key-value access. Setting the gross or the currency goes through one path that stores the
 * value and asks the library for a new exchange rate when a saved document is edited. Figures in
 * the library's currency are computed by DocumentFigures from a snapshot of the stored values. Tax
 * lines are related entities whose sum becomes the document's tax. derivedValue serves computed
 * keys from one static table and keyDependencies tells observers which stored keys each of them
 * follows, so both tables must be changed together.
 */
#include "model/DocumentEntity.h"

#include "model/BankEntity.h"
#include "model/CategoryEntity.h"
#include "model/DocumentObject.h"
#include "model/EntityLibrary.h"
#include "model/FileEntity.h"
#include "model/QVOrdaloSettings.h"
#include "model/SenderEntity.h"
#include "model/SourceEntity.h"
#include "model/TagEntity.h"
#include "model/TaxValueEntity.h"

#include "values/QVAmountTransformer.h"
#include "values/QVShortDateTransformer.h"
#include "values/QVValueTransformer.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/Date.h"
#include "kit/Log.h"
#include "kit/QVRegex.h"
#include "kit/String.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <optional>

namespace {
// Joins a currency code to its amount text so that the two are never split across lines.
const QString kNoBreakSpace = QStringLiteral("\u00A0");

QList<DocumentFigures::TaxLine> taxLinesOf(const DocumentEntity &document)
{
    QList<DocumentFigures::TaxLine> lines;
    for (const TaxValueEntity *line : document.taxValues())
        lines.append({line->percent(), line->amount()});
    return lines;
}
} // namespace

const QHash<QString, QString> &DocumentEntity::currencyAliases()
{
    // Keys are lower case because setCurrencyCode looks up the lowered input: "€" and "Euros" both
    // become EUR, and "$A" becomes AUD.
    static const QHash<QString, QString> s_aliases{
        {QStringLiteral("euro"), QStringLiteral("EUR")}, {QStringLiteral("euros"), QStringLiteral("EUR")},
        {QStringLiteral("€"), QStringLiteral("EUR")},    {QStringLiteral("$"), QStringLiteral("USD")},
        {QStringLiteral("us$"), QStringLiteral("USD")},  {QStringLiteral("sfr"), QStringLiteral("CHF")},
        {QStringLiteral("£"), QStringLiteral("GBP")},    {QStringLiteral("¥"), QStringLiteral("JPY")},
        {QStringLiteral("$a"), QStringLiteral("AUD")},   {QStringLiteral("a$"), QStringLiteral("AUD")},
        {QStringLiteral("au$"), QStringLiteral("AUD")},
    };
    return s_aliases;
}

void DocumentEntity::awakeFromInsert()
{
    WorkspaceRelatedEntity::awakeFromInsert();
    // A null string stands for the library's default currency, so every new document starts in it.
    setCurrencyCode(QString());
}

// Currency

void DocumentEntity::setCurrencyCode(const QString &input)
{
    QString code;
    // Null and empty are different here: null takes the default currency, while an empty string
    // goes through the checks below, fails them and also ends at the default.
    if (input.isNull()) {
        code = defaultCurrencyCode();
    } else {
        QString text = input;
        const QString alias = currencyAliases().value(text.toLower());
        // An alias is logged because a symbol or name in place of an ISO code is read as a sign of
        // poor input data.
        if (!alias.isEmpty()) {
            QVLogError(QStringLiteral("Using fallback for currency code. Sample: %1").arg(input));
            text = alias;
        }
        // Upper-casing lets "usd" pass the ISO check as USD; a code that still fails the check is
        // logged and replaced by the default.
        text = text.toUpper();
        if (QVOrdaloSettings::isISOCurrencyCode(text)) {
            code = text;
        } else {
            QVLogError(QStringLiteral("Currency code is not valid: %1").arg(text));
            code = defaultCurrencyCode();
        }
    }
    // Goes through the rate-aware setter so that a currency change on a saved document triggers a
    // new exchange rate.
    setExchangeRateRelatedPrimitiveValue(code.isNull() ? QVariant() : QVariant(code), QStringLiteral("currencyCode"));
}

bool DocumentEntity::isDefaultCurrency() const
{
    // Passes the raw stored value, which may be null, and leaves the comparison with the library's
    // code to DocumentFigures.
    return DocumentFigures::isDefaultCurrencyOf(defaultCurrencyCode(), value(QStringLiteral("currencyCode")));
}

QString DocumentEntity::currencyString() const
{
    const QString code = currencyCode();
    // Never empty in display: a document without a code shows three question marks.
    return code.isEmpty() ? QStringLiteral("???") : code;
}

void DocumentEntity::updateExchangeRate()
{
    // A document that no longer belongs to a library gets no rate.
    if (auto *library = this->library())
        library->updateExchangeRateForDocument(this);
}

void DocumentEntity::setExchangeRateRelatedPrimitiveValue(const QVariant &value, const QString &key)
{
    setKVOPrimitiveValue(value, key);
    // Only a saved document with unsaved changes: a new one gets its rate when import finishes.
    if (isUpdated() && !isBusy())
        updateExchangeRate();
}

void DocumentEntity::setGross(const std::optional<QVDecimal> &gross)
{
    // Gross shares the currency's path because a new gross needs a new converted amount.
    setExchangeRateRelatedPrimitiveValue(decimalVariant(gross), QStringLiteral("gross"));
}

void DocumentEntity::setTax(const std::optional<QVDecimal> &tax)
{
    // Zero and NaN are stored as no tax, so a tax of 0 and a missing tax read back the same.
    const bool missing = !tax || tax->isNaN() || tax->isZero();
    setKVOPrimitiveValue(missing ? QVariant() : QVariant::fromValue(*tax), QStringLiteral("tax"));
}

void DocumentEntity::setGrossMagic(const QVariant &input)
{
    // Input that reads as a number sets the gross only; a map sets both the gross and the
    // currency, and anything else clears the gross.
    if (auto number = decimalOf(input)) {
        setGross(number);
    } else if (input.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = input.toMap();
        setGross(decimalOf(map.value(QStringLiteral("value"))));
        const QVariant code = map.value(QStringLiteral("currencyCode"));
        // A map without a currency code passes null, which sets the default currency.
        setCurrencyCode(code.isValid() ? code.toString() : QString());
    } else {
        setGross(std::nullopt);
    }
}

// Derived amounts

DocumentFigures DocumentEntity::figures(bool withTaxLines) const
{
    // A snapshot of every stored value the conversions need; tax lines are copied only on request
    // because they mean fetching the related entities.
    DocumentFigures::Stored stored;
    stored.gross = gross();
    stored.tax = tax();
    stored.amount = amount();
    stored.exchangeRate = exchangeRate();
    stored.currencyCode = value(QStringLiteral("currencyCode"));
    stored.libraryCurrency = defaultCurrencyCode();
    stored.credit = credit();
    if (withTaxLines)
        stored.taxLines = taxLinesOf(*this);
    return DocumentFigures(std::move(stored));
}

std::optional<QVDecimal> DocumentEntity::net() const
{
    return DocumentFigures::netOf(gross(), tax());
}

std::optional<QVDecimal> DocumentEntity::exchangeRateNormalized() const
{
    // Documents in the library's currency convert at exactly one, whatever rate is stored.
    if (isDefaultCurrency())
        return QVDecimal::one();
    // A missing rate is no rate: a rate of 1 would book the foreign amount at its face value.
    return exchangeRate();
}

std::optional<QVDecimal> DocumentEntity::amountNormalized() const
{
    return figures().amountNormalized();
}

QVSortDescriptor::StoredChoice DocumentEntity::amountNormalizedInStore(const QString &libraryCode)
{
    // As amountNormalized: the gross in the library's currency, else the stored amount, else the gross at its rate.
    return {QStringLiteral("currencyCode"), libraryCode, QStringLiteral("gross"), QStringLiteral("amount"),
            QStringLiteral("exchangeRate")};
}

std::optional<QVDecimal> DocumentEntity::netNormalized() const
{
    return figures().netNormalized();
}

std::optional<QVDecimal> DocumentEntity::taxNormalized() const
{
    return figures().taxNormalized();
}

std::optional<QVDecimal> DocumentEntity::signedNumber(const std::optional<QVDecimal> &number) const
{
    return DocumentFigures::signedOf(number, credit());
}

bool DocumentEntity::hasBankPaymentData() const
{
    const auto gross = this->gross();
    // Only a debit with a positive gross has something to pay; credits, zero and negative amounts
    // have none.
    return !credit() && gross && gross->toString().toDouble() > 0;
}

// Tax lines

QList<TaxValueEntity *> DocumentEntity::taxValues() const
{
    return related<TaxValueEntity>(QStringLiteral("taxValues"));
}

std::optional<QVDecimal> DocumentEntity::taxForRate(const std::optional<QVDecimal> &rate, bool isSigned) const
{
    // Without a rate there is no line to look for.
    if (!rate)
        return std::nullopt;
    // The tax in the document's own currency needs its lines and sign only: the inspector asks for it often.
    DocumentFigures::Stored stored;
    stored.credit = credit();
    stored.taxLines = taxLinesOf(*this);
    const DocumentFigures figures(std::move(stored));
    return figures.signedIf(figures.taxForRate(rate), isSigned);
}

std::optional<QVDecimal> DocumentEntity::taxForRateNormalized(const std::optional<QVDecimal> &rate, bool isSigned) const
{
    if (!rate)
        return std::nullopt;
    const DocumentFigures figures = this->figures(true);
    return figures.signedIf(figures.taxForRateNormalized(rate), isSigned);
}

void DocumentEntity::setPlainTaxForRate(const std::optional<QVDecimal> &amount, const std::optional<QVDecimal> &rate)
{
    // A missing rate changes nothing, since lines are matched by their percent.
    if (!rate)
        return;
    // A missing, NaN or zero amount removes the lines of that rate instead of storing a zero.
    const bool keep = amount && !amount->isNaN() && !amount->isZero();
    bool matched = false;
    // Iterates the list returned by taxValues, so removing a line from the relation does not
    // disturb the loop; every line with the rate is updated or deleted, not just the first.
    for (auto *line : taxValues()) {
        const auto percent = line->percent();
        if (!percent || *percent != *rate)
            continue;
        matched = true;
        if (keep) {
            line->setAmount(amount);
        } else {
            managedObjectContext()->deleteObject(line);
            removeFromMany(QStringLiteral("taxValues"), line);
        }
    }
    if (!matched && keep) {
        // A new line takes the document's currency at the time it is made.
        auto *line = qv::makeWithMOC<TaxValueEntity>(*managedObjectContext());
        line->setPercent(rate);
        line->setAmount(amount);
        line->setCurrencyCode(currencyCode());
        addToMany(QStringLiteral("taxValues"), line);
    }
}

void DocumentEntity::setTaxForRate(const std::optional<QVDecimal> &amount, const std::optional<QVDecimal> &rate)
{
    const auto current = taxForRate(rate);
    // No work when the amount is unchanged or both values are missing, so a repeated edit does not
    // touch the lines or the tax.
    if (!amount && !current)
        return;
    if (amount && current && *amount == *current)
        return;
    setPlainTaxForRate(amount, rate);
    QVDecimal sum;
    // The tax is rebuilt as the sum of every line: lines of 19 at 19% and 7 at 7%, with the 7%
    // line set to 14, give a tax of 33; a sum of zero is stored as no tax by setTax.
    for (auto *line : taxValues())
        if (const auto lineAmount = line->amount())
            sum += *lineAmount;
    setTax(sum);
}

void DocumentEntity::removeAllTaxValues()
{
    for (auto *line : taxValues()) {
        managedObjectContext()->deleteObject(line);
        removeFromMany(QStringLiteral("taxValues"), line);
    }
}

// Texts

QString DocumentEntity::formatted(const std::optional<QVDecimal> &value)
{
    return QVValueTransformer::shared<QVAmountTransformer>().transformedValue(decimalVariant(value)).toString();
}

QString DocumentEntity::formatted(const std::optional<QVDecimal> &value, const QString &currencyCode)
{
    // A missing or NaN value falls back to the plain amount format, without a currency.
    return value && !value->isNaN() ? DocumentFigures::moneyText(*value, currencyCode) : formatted(value);
}

QString DocumentEntity::withCurrency(const QString &code, const QString &amountText)
{
    // Null amount text gives an empty, non-null string, so the code never appears alone.
    if (amountText.isNull())
        return QString(QLatin1String(""));
    return code + kNoBreakSpace + amountText;
}

QString DocumentEntity::amountWithCurrencyString() const
{
    return withCurrency(defaultCurrencyCode(), amountString());
}

QString DocumentEntity::grossWithAllCurrenciesString() const
{
    if (isDefaultCurrency())
        return grossWithCurrencyString();
    // A foreign document shows its own gross, an arrow, then the converted amount in the library's
    // currency.
    return QStringLiteral("%1 \u2192 %2").arg(grossWithCurrencyString(), amountWithCurrencyString());
}

QVariant DocumentEntity::numberForKeyPath(const QString &keyPath, bool isSigned, bool withCurrency, bool toString) const
{
    auto number = decimalOf(valueForKeyPath(keyPath));
    if (!number)
        return {};
    // A signed figure is negative for a debit: a gross of 12.50 on a debit comes back as -12.50,
    // while a credit keeps its sign.
    if (isSigned && !credit())
        number = *number * QVDecimal(-1);
    if (!toString && !withCurrency)
        return QVariant::fromValue(*number);
    const QString text = formatted(number);
    // The currency follows the number after a plain space, unlike withCurrency, and shows three
    // question marks when the document has no code.
    return withCurrency ? QStringLiteral("%1 %2").arg(text, currencyString()) : text;
}

// Dates

void DocumentEntity::setDayDate(const QDateTime &date)
{
    // An invalid date is stored as an empty date rather than moved to a day start.
    setDate(date.isValid() ? qv::dayStart(date) : QDateTime());
}

QDateTime DocumentEntity::significantDate() const
{
    // With the setting on, a valid payment date wins; otherwise, or without one, the document date
    // is used.
    if (QVUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PaymentDateSignificant"))) {
        QDateTime paid = paymentDate();
        if (paid.isValid())
            return paid;
    }
    return date();
}

int DocumentEntity::year() const
{
    const QDateTime created = dateCreated();
    // The year is read in local time, so a document created just after midnight UTC may count in
    // the year before or after; documents without a creation date give 0.
    return created.isValid() ? created.toLocalTime().date().year() : 0;
}

QString DocumentEntity::dateString() const
{
    return dateStringOf(date());
}

QString DocumentEntity::dateStringOf(const QDateTime &date)
{
    return QVValueTransformer::shared<QVShortDateTransformer>()
        .transformedValue(date.isValid() ? QVariant(date) : QVariant())
        .toString();
}

QString DocumentEntity::cellShortDateString() const
{
    const QDateTime created = dateCreated();
    return created.isValid() ? qv::timeAgoInWords(created) : QString();
}

// Links

SenderEntity *DocumentEntity::sender() const
{
    return dynamic_cast<SenderEntity *>(toOne(QStringLiteral("sender")));
}

void DocumentEntity::setSender(SenderEntity *sender)
{
    setToOne(QStringLiteral("sender"), sender);
}

CategoryEntity *DocumentEntity::category() const
{
    return dynamic_cast<CategoryEntity *>(toOne(QStringLiteral("category")));
}

void DocumentEntity::setCategory(CategoryEntity *category)
{
    setToOne(QStringLiteral("category"), category);
}

QList<TagEntity *> DocumentEntity::tags() const
{
    return related<TagEntity>(QStringLiteral("tags"));
}

void DocumentEntity::addTag(TagEntity *tag)
{
    addToMany(QStringLiteral("tags"), tag);
}

QList<BankEntity *> DocumentEntity::banks() const
{
    return related<BankEntity>(QStringLiteral("banks"));
}

BankEntity *DocumentEntity::bank() const
{
    const auto all = banks();
    // Of several linked banks, the first in relation order is returned; none gives null.
    return all.isEmpty() ? nullptr : all.first();
}

SourceEntity *DocumentEntity::source() const
{
    return dynamic_cast<SourceEntity *>(toOne(QStringLiteral("source")));
}

FileEntity *DocumentEntity::documentFile() const
{
    return dynamic_cast<FileEntity *>(toOne(QStringLiteral("documentFile")));
}

FileEntity *DocumentEntity::originalFile() const
{
    return dynamic_cast<FileEntity *>(toOne(QStringLiteral("originalFile")));
}

QString DocumentEntity::tagsString() const
{
    QStringList titles;
    for (auto *tag : tags())
        titles.append(tag->title());
    return tagsStringOf(std::move(titles));
}

QString DocumentEntity::tagsStringOf(QStringList titles)
{
    // A single title needs no sorting and skips building the collator.
    if (titles.size() > 1) {
        // A collator is dear to make and a list of documents asks for every row's tags: one per thread and locale.
        thread_local QString t_locale;
        thread_local std::optional<QCollator> t_collator;
        const QLocale locale;
        // The collator is rebuilt when the default locale's name has changed since it was made on
        // this thread, so the sort always follows the current locale without case.
        if (!t_collator || t_locale != locale.name()) {
            t_collator.emplace(locale);
            t_collator->setCaseSensitivity(Qt::CaseInsensitive);
            t_locale = locale.name();
        }
        const QCollator &collator = *t_collator;
        std::sort(titles.begin(), titles.end(),
                  [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    }
    return titles.join(QStringLiteral(", "));
}

qint64 DocumentEntity::referenceNumber() const
{
    const QString name = this->name();
    if (name.isEmpty())
        return 0;
    // Built once; the lazy prefix and greedy zeros make the number the last run of digits before a
    // non-digit suffix: "INV-000123a" gives 123 and "R 12/0045" gives 45.
    static const QVRegex s_pattern =
        QVRegex::regexWithPattern(QStringLiteral("^(?<prefix>.*?)(?<zeros>0*)(?<number>\\d+)(?<suffix>[^\\d]*)$"),
                                  QVRegex::kDefaultOptions, true);
    const QVRegexMatch match = s_pattern.firstMatchInString(qv::strip(name));
    // A name without any digit does not match and gives 0, as an empty name does.
    if (!match.isValid())
        return 0;
    const QString digits = match.stringForGroupName(QStringLiteral("number"));
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    // A number too long for 64 bits saturates rather than reading as 0.
    return ok ? number : std::numeric_limits<qint64>::max();
}

// Images and list title

QString DocumentEntity::flagImage() const
{
    return flag(QStringLiteral("inbox")) ? QStringLiteral("Star") : QString();
}

QString DocumentEntity::confirmedImage() const
{
    const auto *library = this->library();
    // Duplicates are marked only in the recent-documents view; elsewhere the image shows only
    // whether the document is unconfirmed.
    if (library && library->currentTreeObjectUID() == QLatin1String("filter/recent") &&
        value(QStringLiteral("statusCode")).toInt() == kDuplicateStatusCode)
        return QStringLiteral("Duplicate");
    return flag(QStringLiteral("confirmed")) ? QString() : QStringLiteral("Unconfirmed");
}

QString DocumentEntity::creditImage() const
{
    return credit() ? QStringLiteral("Credit") : QStringLiteral("Debit");
}

QList<DocumentEntity::TitleRun> DocumentEntity::attributedTitle() const
{
    QList<TitleRun> runs;
    const QColor foreground = QColor::fromRgbF(0.902f, 0.902f, 0.902f, 1.0f);
    const QColor background = QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f);
    // Each badge text is padded with thin spaces and followed by a plain run of one space that
    // separates it from the next part.
    auto badge = [&](const QString &text) {
        runs.append({QStringLiteral("\u2009%1\u2009").arg(text), foreground, background});
        runs.append({QStringLiteral(" "), QColor(), QColor()});
    };
    if (!taxValues().isEmpty())
        badge(QStringLiteral("TAX"));
    if (flag(QStringLiteral("ocr")))
        badge(QStringLiteral("OCR"));
    const auto *sender = this->sender();
    // The sender's title replaces the document's own title whenever a sender is set.
    const QString title = sender ? sender->title() : this->title();
    runs.append({title.isNull() ? QString(QLatin1String("")) : title, QColor(), QColor()});
    return runs;
}

QVariantMap DocumentEntity::toObjectWithTransformer(const ValueConverter &convert) const
{
    return DocumentObject::toObjectWithTransformer(*this, convert);
}

// Key-value access

std::optional<QVariant> DocumentEntity::derivedValue(const QString &key) const
{
    using Getter = std::function<QVariant(const DocumentEntity *)>;
    // These three adapters turn member getters into table entries: decimals through
    // decimalVariant, texts as they are, and invalid dates as an empty variant.
    auto decimal = [](std::optional<QVDecimal> (DocumentEntity::*get)() const) -> Getter {
        return [get](const DocumentEntity *d) { return decimalVariant((d->*get)()); };
    };
    auto text = [](QString (DocumentEntity::*get)() const) -> Getter {
        return [get](const DocumentEntity *d) { return QVariant((d->*get)()); };
    };
    auto date = [](QDateTime (DocumentEntity::*get)() const) -> Getter {
        return [get](const DocumentEntity *d) {
            const QDateTime value = (d->*get)();
            return value.isValid() ? QVariant(value) : QVariant();
        };
    };
    // Built on the first call and shared by every document; a key missing here falls through to
    // the base class.
    static const QHash<QString, Getter> s_getters{
        {QStringLiteral("net"), decimal(&DocumentEntity::net)},
        {QStringLiteral("exchangeRateNormalized"), decimal(&DocumentEntity::exchangeRateNormalized)},
        {QStringLiteral("amountNormalized"), decimal(&DocumentEntity::amountNormalized)},
        {QStringLiteral("netNormalized"), decimal(&DocumentEntity::netNormalized)},
        {QStringLiteral("taxNormalized"), decimal(&DocumentEntity::taxNormalized)},
        {QStringLiteral("signedGross"), decimal(&DocumentEntity::signedGross)},
        {QStringLiteral("signedNet"), decimal(&DocumentEntity::signedNet)},
        {QStringLiteral("signedTax"), decimal(&DocumentEntity::signedTax)},
        {QStringLiteral("signedAmount"), decimal(&DocumentEntity::signedAmount)},
        {QStringLiteral("signedAmountNormalized"), decimal(&DocumentEntity::signedAmountNormalized)},
        {QStringLiteral("signedNetNormalized"), decimal(&DocumentEntity::signedNetNormalized)},
        {QStringLiteral("signedTaxNormalized"), decimal(&DocumentEntity::signedTaxNormalized)},
        {QStringLiteral("hasBankPaymentData"),
         [](const DocumentEntity *d) { return QVariant(d->hasBankPaymentData()); }},
        {QStringLiteral("defaultCurrency"), [](const DocumentEntity *d) { return QVariant(d->isDefaultCurrency()); }},
        {QStringLiteral("currencyString"), text(&DocumentEntity::currencyString)},
        {QStringLiteral("grossMagic"), [](const DocumentEntity *d) { return d->grossMagic(); }},
        {QStringLiteral("grossString"), text(&DocumentEntity::grossString)},
        {QStringLiteral("netString"), text(&DocumentEntity::netString)},
        {QStringLiteral("taxString"), text(&DocumentEntity::taxString)},
        {QStringLiteral("amountString"), text(&DocumentEntity::amountString)},
        {QStringLiteral("grossWithCurrencyString"), text(&DocumentEntity::grossWithCurrencyString)},
        {QStringLiteral("netWithCurrencyString"), text(&DocumentEntity::netWithCurrencyString)},
        {QStringLiteral("taxWithCurrencyString"), text(&DocumentEntity::taxWithCurrencyString)},
        {QStringLiteral("amountWithCurrencyString"), text(&DocumentEntity::amountWithCurrencyString)},
        {QStringLiteral("grossWithAllCurrenciesString"), text(&DocumentEntity::grossWithAllCurrenciesString)},
        {QStringLiteral("dayDate"), date(&DocumentEntity::dayDate)},
        {QStringLiteral("significantDate"), date(&DocumentEntity::significantDate)},
        {QStringLiteral("year"), [](const DocumentEntity *d) { return QVariant(d->year()); }},
        {QStringLiteral("dateString"), text(&DocumentEntity::dateString)},
        {QStringLiteral("cellShortDateString"), text(&DocumentEntity::cellShortDateString)},
        {QStringLiteral("tagsString"), text(&DocumentEntity::tagsString)},
        {QStringLiteral("bank"),
         [](const DocumentEntity *d) {
             auto *bank = d->bank();
             return bank ? QVariant::fromValue(static_cast<QVManagedObject *>(bank)) : QVariant();
         }},
        {QStringLiteral("iban"), [](const DocumentEntity *d) { return d->value(QStringLiteral("countryString")); }},
        {QStringLiteral("referenceNumber"), [](const DocumentEntity *d) { return QVariant(d->referenceNumber()); }},
        {QStringLiteral("flagImage"), text(&DocumentEntity::flagImage)},
        {QStringLiteral("confirmedImage"), text(&DocumentEntity::confirmedImage)},
        {QStringLiteral("creditImage"), text(&DocumentEntity::creditImage)},
        {QStringLiteral("attributedTitle"),
         [](const DocumentEntity *d) {
             // The plain title is the runs joined together, badges included.
             QString plain;
             for (const auto &run : d->attributedTitle())
                 plain += run.text;
             return QVariant(plain);
         }},
    };
    if (const auto it = s_getters.constFind(key); it != s_getters.cend())
        return it.value()(this);
    return WorkspaceRelatedEntity::derivedValue(key);
}

const QHash<QString, QStringList> &DocumentEntity::keyDependencies() const
{
    // Built once on the first call from the base class's dependencies plus the entries below; each
    // list names the keys whose change must notify observers of the derived key.
    static const QHash<QString, QStringList> s_deps = [this] {
        auto deps = WorkspaceRelatedEntity::keyDependencies();
        const QString gross = QStringLiteral("gross"), tax = QStringLiteral("tax"), net = QStringLiteral("net"),
                      code = QStringLiteral("currencyCode"), amount = QStringLiteral("amount"),
                      normalized = QStringLiteral("amountNormalized"), rate = QStringLiteral("exchangeRate");
        deps.insert(QStringLiteral("defaultCurrency"), {code, QStringLiteral("defaultCurrencyCode")});
        deps.insert(QStringLiteral("grossMagic"), {gross});
        // A change of tax notifies net, netNormalized, taxNormalized, taxString and
        // taxWithCurrencyString.
        deps.insert(net, {gross, tax});
        // Each figure in the library's currency is the stored amount or one converted with the rate.
        deps.insert(normalized, {gross, amount, rate, code, QStringLiteral("defaultCurrencyCode")});
        deps.insert(QStringLiteral("netNormalized"), {net, gross, tax, amount, rate, code});
        deps.insert(QStringLiteral("taxNormalized"), {tax, gross, amount, rate, code});
        deps.insert(QStringLiteral("grossString"), {gross});
        deps.insert(QStringLiteral("netString"), {net});
        deps.insert(QStringLiteral("taxString"), {tax});
        // These two entries follow the derived key amountNormalized rather than listing its stored
        // keys again.
        deps.insert(QStringLiteral("amountString"), {normalized});
        deps.insert(QStringLiteral("grossWithCurrencyString"), {gross, code});
        deps.insert(QStringLiteral("netWithCurrencyString"), {net, code});
        deps.insert(QStringLiteral("taxWithCurrencyString"), {tax, code});
        deps.insert(QStringLiteral("amountWithCurrencyString"), {normalized, code});
        deps.insert(QStringLiteral("grossWithAllCurrenciesString"), {gross, code});
        deps.insert(QStringLiteral("dayDate"), {QStringLiteral("date")});
        deps.insert(QStringLiteral("significantDate"), {QStringLiteral("date"), QStringLiteral("paymentDate")});
        deps.insert(QStringLiteral("year"), {QStringLiteral("dateCreated")});
        deps.insert(QStringLiteral("tagsString"), {QStringLiteral("tags")});
        deps.insert(QStringLiteral("iban"), {QStringLiteral("countryString")});
        deps.insert(QStringLiteral("referenceNumber"), {QStringLiteral("name")});
        deps.insert(QStringLiteral("flagImage"), {QStringLiteral("inbox")});
        deps.insert(QStringLiteral("confirmedImage"), {QStringLiteral("confirmed")});
        // This entry names the credit key through a self key path, unlike the other entries.
        deps.insert(QStringLiteral("creditImage"), {QStringLiteral("self.credit")});
        deps.insert(QStringLiteral("attributedTitle"),
                    {QStringLiteral("title"), QStringLiteral("sender"), QStringLiteral("sender.title"),
                     QStringLiteral("ocr"), QStringLiteral("taxValues"), code});
        return deps;
    }();
    return s_deps;
}
