#include "model/VatReturn.h"

#include "model/DocumentEntity.h"
#include "model/SenderEntity.h"
#include "model/TaxValueEntity.h"

#include "platform/plist/QVPropertyList.h"

#include "kit/QVLocalize.h"

namespace {
const QString kEUR = QStringLiteral("EUR");

QString nameOf(const DocumentEntity &document)
{
    const SenderEntity *sender = document.sender();
    const QString title = sender ? sender->title() : document.title();
    const QString date = document.dateString();
    return date.isEmpty() ? title : QStringLiteral("%1 (%2)").arg(title, date);
}

// What turns the document's own amounts into euros: 1 for a document in euros, the rate the model converts it
// with when the library keeps euros (its exchange rate, else the one its stored amount in euros stands for);
// nothing when it cannot be done.
std::optional<QVDecimal> factorToEuros(const DocumentEntity &document, bool *converted)
{
    *converted = false;
    const QString library = document.defaultCurrencyCode();
    QString code = document.currencyCode();
    if (code.isEmpty())
        code = library;
    if (code == kEUR)
        return QVDecimal::one();
    const auto rate = document.figures().conversionRate();
    if (library != kEUR || !rate || rate->isNaN() || rate->isZero())
        return std::nullopt;
    *converted = true;
    return *rate;
}

bool isRate(const std::optional<QVDecimal> &percent, int rate)
{
    return percent && !percent->isNaN() && (*percent - QVDecimal(rate)).isZero();
}

// The tax base of a tax sum at the rate, rounded down to whole euros; nothing for no sum or a sum of 0.
std::optional<QString> baseOf(const std::optional<QVDecimal> &tax, int rate)
{
    if (!tax || tax->isZero())
        return std::nullopt;
    const auto net = tax->netFromTaxWithRate(QVDecimal(rate));
    if (!net)
        return std::nullopt;
    return net->roundedToDecimalPlaces(0, QVDecimal::RoundingMode::Down).toString();
}

// A decimal that is there but is no number: text such as "inf" or "NaN" in the store, which the entities answer as
// no value at all (so that no sum takes it in) and the return would leave out without a word.
bool holdsNoNumber(const BaseEntity &entity, const QString &key)
{
    const QVariant value = entity.value(key);
    return value.typeId() == qMetaTypeId<QVDecimal>() && value.value<QVDecimal>().isNaN();
}

void add(std::optional<QVDecimal> &sum, const QVDecimal &value)
{
    sum = sum ? *sum + value : value;
}

QString section(const QString &title, const QStringList &names)
{
    if (names.isEmpty())
        return {};
    return title + QLatin1Char('\n') + QStringLiteral("\u2022 ") + names.join(QStringLiteral("\n\u2022 ")) +
           QLatin1Char('\n');
}
} // namespace

std::optional<VatReturn> VatReturn::make(const QList<DocumentEntity *> &documents, QVError *error)
{
    VatReturn result;
    QDate first, last;
    std::optional<QVDecimal> tax19, tax7, inputTax;
    for (const DocumentEntity *document : documents) {
        if (!document)
            continue;
        const QDateTime significant = document->significantDate();
        if (significant.isValid()) {
            const QDate day = significant.toLocalTime().date();
            if (!first.isValid() || day < first)
                first = day;
            if (!last.isValid() || day > last)
                last = day;
        } else {
            result.m_warnings.withoutDate.append(nameOf(*document));
        }
        // A document without an income or expense mark (every one the import brings) is an expense, as the entity
        // model and the dashboard have it: left out, its input tax was lost without a word.
        const QVariant credit = document->value(QStringLiteral("credit"));
        const bool income = credit.isValid() && !credit.isNull() && credit.toBool();
        const bool unmarked = !credit.isValid() || credit.isNull();
        bool converted = false;
        const auto factor = factorToEuros(*document, &converted);
        if (!factor) {
            result.m_warnings.leftOut.append(nameOf(*document));
            continue;
        }
        if (converted)
            result.m_warnings.converted.append(nameOf(*document));
        // A tax that is not a number (a damaged or hostile value) cannot be counted; the document is named.
        bool invalid = false;
        if (income) {
            bool reported = false;
            for (const TaxValueEntity *line : document->taxValues()) {
                const bool at19 = isRate(line->percent(), 19);
                if (!at19 && !isRate(line->percent(), 7)) {
                    // A rate that is no number may be either of the two.
                    invalid = invalid || holdsNoNumber(*line, QStringLiteral("percent"));
                    continue;
                }
                const auto amount = line->amount();
                if (!amount) {
                    invalid = invalid || holdsNoNumber(*line, QStringLiteral("amount"));
                    continue;
                }
                add(at19 ? tax19 : tax7, *amount * *factor);
                reported = true;
            }
            const auto tax = document->tax();
            if (!reported && !invalid && !tax && holdsNoNumber(*document, QStringLiteral("tax")))
                invalid = true;
            else if (!reported && !invalid && tax && !tax->isZero())
                result.m_warnings.unreportedTax.append(nameOf(*document));
        } else {
            if (unmarked)
                ++result.m_warnings.unmarkedAsExpenses;
            auto tax = converted ? document->taxNormalized() : document->tax();
            // A converted document without its converted gross still has its tax at its rate.
            if (converted && !tax && document->tax())
                tax = (*document->tax() * *factor).twoDigits();
            if (tax)
                add(inputTax, *tax);
            else
                invalid = holdsNoNumber(*document, QStringLiteral("tax"));
        }
        if (invalid)
            result.m_warnings.invalidTax.append(nameOf(*document));
    }
    if (!last.isValid()) {
        if (error)
            *error = QVError::make(kNoDatedDocuments,
                                   qv::localize(QStringLiteral("None of the documents has a date, so the tax "
                                                               "period of the VAT return is unknown.")));
        return std::nullopt;
    }
    result.m_year = last.year();
    result.m_period = periodFor(first, last);
    if (const auto base = baseOf(tax19, 19))
        result.m_figures.insert(QStringLiteral("81"), *base);
    if (const auto base = baseOf(tax7, 7))
        result.m_figures.insert(QStringLiteral("86"), *base);
    result.m_figures.insert(QStringLiteral("66"), formatDecimalNumber(inputTax));
    return result;
}

QString VatReturn::periodFor(const QDate &first, const QDate &last)
{
    if (!first.isValid() || !last.isValid() || first.year() != last.year())
        return {};
    if (first.month() == last.month())
        return QString::number(first.month());
    const int quarter = (first.month() - 1) / 3;
    if (quarter == (last.month() - 1) / 3)
        return QString::number(41 + quarter);
    return {};
}

QString VatReturn::formatDecimalNumber(const std::optional<QVDecimal> &number)
{
    if (!number || number->isNaN())
        return QStringLiteral("0,00");
    return number->stringValueWithComma();
}

QString VatReturn::warningText() const
{
    const qsizetype unmarked = m_warnings.unmarkedAsExpenses;
    const QString unmarkedText =
        unmarked == 0 ? QString()
                      : qv::localizeCount(
                            QStringLiteral("%n document without an income or expense mark was counted as an expense."),
                            QStringLiteral("%n documents without an income or expense mark were counted as expenses."),
                            unmarked) +
                            QLatin1Char('\n');
    return unmarkedText +
           section(qv::localize(QStringLiteral("Converted into euros with their exchange rate:")),
                   m_warnings.converted) +
           section(qv::localize(QStringLiteral("Left out, as they have no exchange rate into euros:")),
                   m_warnings.leftOut) +
           section(qv::localize(QStringLiteral("Income with a tax that has no tax line at 19 % or 7 %:")),
                   m_warnings.unreportedTax) +
           section(qv::localize(QStringLiteral("Left out, as their tax is not a number:")), m_warnings.invalidTax) +
           section(qv::localize(QStringLiteral("Without a date:")), m_warnings.withoutDate);
}

QVariantMap VatReturn::propertyList() const
{
    QVariantMap figures;
    for (auto it = m_figures.cbegin(); it != m_figures.cend(); ++it)
        figures.insert(it.key(), it.value());
    const QVariantMap filing{
        {QStringLiteral("Berichtigung"), false},
        {QStringLiteral("Kennziffern"), figures},
        {QStringLiteral("Veranlagungsjahr"), QString::number(m_year)},
        {QStringLiteral("Voranmeldungszeitraum"), m_period},
    };
    return {{QStringLiteral("Ersteller"), QStringLiteral("Ordalo")}, {QStringLiteral("UStVA"), filing}};
}

bool VatReturn::write(const QString &path, QVError *error) const
{
    return QVPropertyList::writeFile(path, propertyList(), QVPropertyList::Format::Xml, error);
}
