/*
 * Builds the text of one credit transfer from a bundled template and writes it out. xml() checks
 * both IBANs, the amount, and the currency against the template that the library currency picks,
 * stopping at the first failure. It then passes names and reason through PaymentReason::sepaText
 * with their field lengths, escapes them, and fills the template's __NAME__ placeholders in a
 * single left-to-right pass through fillTemplate. write() refuses an empty text, so passing the
 * result of a failed xml() reports WriteFailed instead of creating a file.
 */
#include "model/SepaCreditTransfer.h"

#include "model/PaymentReason.h"

#include "recognition/QVReceiptParserBank.h"

#include "kit/Date.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QFile>
#include <QHash>

namespace {
// Put in place of an empty name or reason, so those fields are never empty in the file.
const QString kNotProvided = QStringLiteral("NOTPROVIDED");
const QString kSepaEuro = QStringLiteral("EUR");
const QString kCHF = QStringLiteral("CHF");

QVError failure(int code, const QString &text)
{
    return QVError::make(code, text);
}

// The ISO 7064 mod 97-10 remainder of the IBAN with its first four characters moved to the end.
int mod97(const QString &iban)
{
    // Moves the country code and check digits to the end before the remainder is taken.
    const QString rearranged = iban.mid(4) + iban.left(4);
    int remainder = 0;
    for (const QChar c : rearranged) {
        // Digits count 0–9 and letters A–Z count 10–35, so a letter stands for two decimal digits
        // and shifts the running remainder by 100 instead of 10. With "B" (11) the step is (r ×
        // 100 + 11) % 97. Reducing at every step keeps the value below 97 × 100 + 35. The mapping
        // relies on isValidIBAN having checked each character first.
        const int value = c.isDigit() ? c.unicode() - u'0' : c.unicode() - u'A' + 10;
        remainder = (value >= 10 ? remainder * 100 : remainder * 10) + value;
        remainder %= 97;
    }
    // A valid IBAN gives exactly 1.
    return remainder;
}

QString templateText(SepaCreditTransfer::Template which)
{
    QFile file(which == SepaCreditTransfer::Template::CH ? QStringLiteral(":/banking/SEPA-Template-CH.xml")
                                                         : QStringLiteral(":/banking/SEPA-Template-EU.xml"));
    // An unreadable resource gives an empty text, which fillTemplate returns unchanged, so xml()
    // then returns an empty string without setting error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
} // namespace

SepaCreditTransfer::Template SepaCreditTransfer::templateFor(const QString &libraryCurrency)
{
    // Only an exact "CHF" picks the Swiss template; an empty or lower-case code gets the EU one.
    return libraryCurrency == kCHF ? Template::CH : Template::EU;
}

bool SepaCreditTransfer::templateTakes(Template which, const QString &currency)
{
    // Euros fit both templates and francs only the Swiss one, so an EU library asked to pay CHF is
    // refused.
    return currency == kSepaEuro || (which == Template::CH && currency == kCHF);
}

QString SepaCreditTransfer::normalizedIBAN(const QString &iban)
{
    return qv::stripAllBlanks(iban).toUpper();
}

bool SepaCreditTransfer::isValidIBAN(const QString &iban)
{
    const QString text = normalizedIBAN(iban);
    // The length is checked after normalising, so blanks in the input do not count toward the
    // 15–34 characters.
    if (text.size() < 15 || text.size() > 34)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool letter = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // Requires two letters, then two digits, then only letters or digits; lower case was
        // upper-cased by normalizedIBAN.
        if ((i < 2 && !letter) || (i >= 2 && i < 4 && !digit) || (i >= 4 && !letter && !digit))
            return false;
    }
    // Both the local remainder check and the bank parser's own validation must pass.
    return mod97(text) == 1 && QVReceiptParserBank::validateIBAN(text);
}

QString SepaCreditTransfer::fillTemplate(const QString &text, const QHash<QString, QString> &values)
{
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    // Each "__" found is paired with the next "__" after it, and the span including both pairs is
    // the lookup key. A hit is replaced and scanning resumes after it, so text inside a value is
    // never scanned again. Example: "__A__B__" with only __B__ known: "__A__" misses and i moves
    // to 1. From there the pair at 3 starts "__B__", which hits, giving "__A" followed by B's
    // value.
    while (i < text.size()) {
        const qsizetype start = text.indexOf(QLatin1String("__"), i);
        // With no further pair, the rest is copied by the final append.
        if (start < 0)
            break;
        const qsizetype end = text.indexOf(QLatin1String("__"), start + 2);
        if (end < 0)
            break;
        const QString name = text.mid(start, end + 2 - start);
        const auto found = values.constFind(name);
        if (found == values.cend()) {
            // Not a placeholder: keep the first underscore and look again from the next character.
            result.append(QStringView(text).mid(i, start + 1 - i));
            i = start + 1;
            continue;
        }
        result.append(QStringView(text).mid(i, start - i));
        result.append(*found);
        i = end + 2;
    }
    result.append(QStringView(text).mid(i));
    return result;
}

QString SepaCreditTransfer::xml(const Transfer &transfer, QVError *error)
{
    const QString creditorIBAN = normalizedIBAN(transfer.creditorIBAN);
    const QString debtorIBAN = normalizedIBAN(transfer.debtorIBAN);
    if (!isValidIBAN(creditorIBAN)) {
        if (error)
            *error = failure(InvalidCreditorIBAN, qv::localize(QStringLiteral("The IBAN to pay to is not valid.")));
        return {};
    }
    if (!isValidIBAN(debtorIBAN)) {
        if (error)
            *error = failure(InvalidDebtorIBAN,
                             qv::localize(QStringLiteral("The debitor IBAN of the banking settings is not valid.")));
        return {};
    }
    // Transfers go from 0.01 up to 999,999,999.99 in the schemes' rules.
    const QVDecimal amount = transfer.amount.twoDigits();
    // The bounds test the two-digit amount, which is also the value written to the file; a NaN
    // amount is refused as well.
    if (amount.isNaN() || amount <= QVDecimal::zero() || amount > QVDecimal::fromString(u"999999999.99")) {
        if (error)
            *error =
                failure(InvalidAmount, qv::localize(QStringLiteral("Only an amount above 0 can be paid by transfer.")));
        return {};
    }
    const Template which = templateFor(transfer.libraryCurrency);
    // An empty currency is taken as euros.
    const QString currency = transfer.currency.isEmpty() ? kSepaEuro : transfer.currency;
    if (!templateTakes(which, currency)) {
        if (error)
            *error = failure(UnsupportedCurrency,
                             qv::localize(QStringLiteral("A SEPA transfer cannot be made in %1.")).arg(currency));
        return {};
    }
    const QString text = templateText(which);
    // A given now fixes both date fields; the four ids are still new uuidShort values on each
    // call. Dates are written in local time.
    const QDateTime now = transfer.now.isValid() ? transfer.now : QDateTime::currentDateTime();
    const QDateTime local = now.toLocalTime();
    const QString creditor = PaymentReason::sepaText(transfer.creditorName, PaymentReason::kNameLength);
    const QString debtor = PaymentReason::sepaText(transfer.debtorName, PaymentReason::kNameLength);
    const QString reason = PaymentReason::sepaText(transfer.reason, PaymentReason::kReasonLength);
    // Francs go the domestic way, euros the SEPA way.
    const QString serviceLevel = currency == kCHF ? QStringLiteral("NURG") : QStringLiteral("SEPA");
    // Each value taken from the transfer is escaped, but the ids, service level and dates are not.
    // __AMOUNT_IN_EUR__ holds the amount whatever the currency, written with a period.
    const QHash<QString, QString> values{
        {QStringLiteral("__ID_MSG__"), qv::uuidShort()},
        {QStringLiteral("__ID_PAY__"), qv::uuidShort()},
        {QStringLiteral("__ID_INS__"), qv::uuidShort()},
        {QStringLiteral("__ID_END__"), qv::uuidShort()},
        {QStringLiteral("__TYPE__"), serviceLevel},
        {QStringLiteral("__AMOUNT_IN_EUR__"), qv::escape(amount.stringValueWithPeriod())},
        {QStringLiteral("__CREDITOR_NAME__"), qv::escape(creditor.isEmpty() ? kNotProvided : creditor)},
        {QStringLiteral("__CREDITOR_IBAN__"), qv::escape(creditorIBAN)},
        {QStringLiteral("__DEBITOR_NAME__"), qv::escape(debtor.isEmpty() ? kNotProvided : debtor)},
        {QStringLiteral("__DEBITOR_IBAN__"), qv::escape(debtorIBAN)},
        {QStringLiteral("__CURRENCY__"), qv::escape(currency)},
        {QStringLiteral("__REASON__"), qv::escape(reason.isEmpty() ? kNotProvided : reason)},
        {QStringLiteral("__DATE__"), local.date().toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("__CREATION_DATE__"), local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))},
    };
    return fillTemplate(text, values);
}

bool SepaCreditTransfer::write(const QString &xml, const QString &path, QVError *error)
{
    // An empty text and a failed save are both reported as WriteFailed, naming the path.
    if (xml.isEmpty() || !qv::saveToFile(xml, path)) {
        if (error)
            *error = failure(WriteFailed,
                             qv::localize(QStringLiteral("The transfer file could not be written to %1.")).arg(path));
        return false;
    }
    return true;
}
