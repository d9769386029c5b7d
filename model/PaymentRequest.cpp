/*
 * Prepares the payment of a document: whether it can be paid, whose IBAN and name it goes to, and
 * the reason, taken from the library's template. From these it builds a banking application's URL,
 * a filled Bank X script or a SEPA transfer. The IBAN is the document's own, else the sender's,
 * else the default from DocumentInfo. For the URLs and the script, the payee name and IBAN are
 * cleaned by PaymentReason and SepaCreditTransfer, and the reason is split into PaymentReason's
 * four lines; the SEPA transfer keeps them as given.
 */
#include "model/PaymentRequest.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/EntityLibrary.h"
#include "model/PaymentReason.h"
#include "model/SenderEntity.h"

#include "values/templates/QVSettingsExport.h"
#include "values/templates/QVToken.h"

#include "kit/Coercion.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QFileInfo>
#include <QSet>

namespace {
// Percent-encodes the text's UTF-8 bytes, leaving only the unreserved characters as they are, so a
// "&" or "=" in a value cannot split a pair ("A&B" gives "A%26B"); the result is ASCII, so
// fromLatin1 is exact.
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
} // namespace

// Only a document that is not a credit and whose gross is present, a number and above zero; a
// gross of 0 or a credit note gives false.
bool PaymentRequest::isPayable(const DocumentEntity &document)
{
    const auto gross = document.gross();
    return !document.credit() && gross && !gross->isNaN() && *gross > QVDecimal::zero();
}

// A sender with an empty IBAN counts as no sender here.
QString PaymentRequest::defaultIBAN(const DocumentEntity &document)
{
    if (const SenderEntity *sender = document.sender(); sender && !sender->iban().isEmpty())
        return sender->iban();
    return DocumentInfo::ibanDefault(document);
}

QString PaymentRequest::payIBAN(const DocumentEntity &document)
{
    const QString own = document.iban();
    return own.isEmpty() ? defaultIBAN(document) : own;
}

// Offers the recognized banks' IBANs first, then the sender's. Empty IBANs and exact duplicates
// are dropped; the duplicate check is case-sensitive, so "de…" and "DE…" both stay. The list is
// then sorted without regard to case, so its order says nothing about where an IBAN came from.
QStringList PaymentRequest::ibans(const DocumentEntity &document)
{
    QStringList result;
    QSet<QString> seen;
    auto offer = [&](const QString &iban) {
        if (!iban.isEmpty() && !seen.contains(iban)) {
            seen.insert(iban);
            result.append(iban);
        }
    };
    const QVariantMap recognition = DocumentInfo::infoObjectForKey(document, QStringLiteral("info")).toMap();
    for (const QVariant &bank : qv::key(recognition, QStringLiteral("banks")).toList())
        offer(qv::toString(qv::key(bank.toMap(), QStringLiteral("iban"))));
    if (const SenderEntity *sender = document.sender())
        offer(sender->iban());
    std::sort(result.begin(), result.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return result;
}

// The sender's title as it stands, for the SEPA transfer; payeeName() is the cleaned form for URLs
// and scripts.
QString PaymentRequest::creditorName(const DocumentEntity &document)
{
    const SenderEntity *sender = document.sender();
    return sender ? sender->title() : QString();
}

QString PaymentRequest::payeeName(const DocumentEntity &document)
{
    return PaymentReason::sepaText(creditorName(document), PaymentReason::kNameLength);
}

QString PaymentRequest::payeeIBAN(const DocumentEntity &document)
{
    return SepaCreditTransfer::normalizedIBAN(payIBAN(document));
}

// Matches the trimmed text exactly and case-sensitively against the last path part of the original
// source file and of the document's stored address; a blank text never matches.
bool PaymentRequest::isFileNameOf(const DocumentEntity &document, const QString &text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return false;
    const QUrl source = DocumentFiles::originalSourceFileURL(document);
    if (source.isValid() && QFileInfo(source.path()).fileName() == name)
        return true;
    const QUrl address(document.value(QStringLiteral("urlString")).toString());
    return address.isValid() && QFileInfo(address.path()).fileName() == name;
}

QString PaymentRequest::reasonForDocument(const DocumentEntity &document)
{
    const EntityLibrary *library = document.library();
    if (!library)
        return QStringLiteral("");
    // The library's template when the user set one and it gives something for the document. Without one (a new
    // library has none: only the settings' reset writes it) or with nothing from it, the reason went out empty, a
    // SEPA file's "NOTPROVIDED": the document's reference says what is paid, else the template a reset gives. The
    // name of the file the document came from (an imported document's title until the user gives it one) says
    // nothing to the payee: then nothing, and the transfer asks.
    const QVariant pattern = library->settingForKey(QStringLiteral("reasonPattern"));
    QString reason = pattern.isValid() ? QVToken::stringForObject(TokenObject(&document), pattern) : QString();
    if (reason.trimmed().isEmpty() || isFileNameOf(document, reason))
        reason = document.name().trimmed();
    // Only when no template is set at all: a set template that gives nothing for a document
    // without a name leaves the reason empty.
    if (reason.isEmpty() && !pattern.isValid())
        reason = QVToken::stringForObject(TokenObject(&document), QVSettingsExport::defaultReasonTemplate());
    // Turns a null reason into an empty one, and drops a reason that is still only the file name,
    // even one the default template gave.
    if (reason.isNull() || isFileNameOf(document, reason))
        return QStringLiteral("");
    return reason;
}

// Pairs keep the query's order. {"name", "A B"} gives "base?name=A%20B".
QUrl PaymentRequest::urlWithQuery(const QString &base, const Query &query)
{
    QStringList pairs;
    for (const auto &[key, value] : query)
        pairs.append(encoded(key) + QLatin1Char('=') + encoded(value));
    return QUrl::fromEncoded((base + QLatin1Char('?') + pairs.join(QLatin1Char('&'))).toLatin1(), QUrl::StrictMode);
}

// The parameters come in a fixed order: name, iban, amount, reason1 to reason4. Reason pieces past
// the fourth are not sent.
QUrl PaymentRequest::bankingURL(const DocumentEntity &document, const QString &reason)
{
    Query query{{QStringLiteral("name"), payeeName(document)},
                {QStringLiteral("iban"), payeeIBAN(document)},
                {QStringLiteral("amount"), document.grossString()}};
    const QStringList lines = PaymentReason::splitReasonInto4Lines(reason);
    for (qsizetype i = 0; i < 4; ++i)
        query.append({QStringLiteral("reason%1").arg(i + 1), lines.value(i)});
    return urlWithQuery(QStringLiteral("bank://singlepayment"), query);
}

QUrl PaymentRequest::iFinanceURL(const DocumentEntity &document, const QString &reason)
{
    // The amount is the plain decimal string, or empty when the gross is missing or not a number,
    // whereas bankingURL uses the document's gross string.
    const auto gross = document.gross();
    Query query{{QStringLiteral("creditorname"), payeeName(document)},
                {QStringLiteral("iban"), payeeIBAN(document)},
                {QStringLiteral("amount"), gross && !gross->isNaN() ? gross->toString() : QString()}};
    // The reason stays one text, not cut into lines or cleaned, with each line end turned into a
    // blank; "\r\n" is replaced first, so it gives one blank and not two. An empty reason leaves
    // out the parameter.
    if (!reason.isEmpty()) {
        QString oneLine = reason;
        oneLine.replace(QLatin1String("\r\n"), QLatin1String(" "));
        oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
        oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
        query.append({QStringLiteral("remittancetext"), oneLine});
    }
    return urlWithQuery(QStringLiteral("ifinance://transfer"), query);
}

QUrl PaymentRequest::urlForApplication(const QString &applicationId, const DocumentEntity &document,
                                       const QString &reason)
{
    // A prefix match: any id that does not start with kIFinanceId gets the banking URL.
    if (applicationId.startsWith(kIFinanceId))
        return iFinanceURL(document, reason);
    return bankingURL(document, reason);
}

QString PaymentRequest::bankXScript(const QString &scriptTemplate, const DocumentEntity &document,
                                    const QString &reason)
{
    // Only the first two reason lines reach the script; text values go in quoted by qv::repr, and
    // __CENT__ is the amount's integer value, or 0 when the gross is missing or not a number.
    const QStringList lines = PaymentReason::splitReasonInto4Lines(reason);
    const auto gross = document.gross();
    const QHash<QString, QString> values{
        {QStringLiteral("__TITLE__"), qv::repr(qv::localize(QStringLiteral("Please select one Bank X account:")))},
        {QStringLiteral("__OK__"), qv::repr(qv::localize(QStringLiteral("OK")))},
        {QStringLiteral("__CANCEL__"), qv::repr(qv::localize(QStringLiteral("Cancel")))},
        {QStringLiteral("__CENT__"),
         QString::number(gross && !gross->isNaN() ? gross->amountIntegerValue() : qint64(0))},
        {QStringLiteral("__CLIENT__"), qv::repr(payeeName(document))},
        {QStringLiteral("__IBAN__"), qv::repr(payeeIBAN(document))},
        {QStringLiteral("__LINE1__"), qv::repr(lines.value(0))},
        {QStringLiteral("__LINE2__"), qv::repr(lines.value(1))},
    };
    // One pass, so a sender's title that spells a placeholder stays a title.
    return SepaCreditTransfer::fillTemplate(scriptTemplate, values);
}

SepaCreditTransfer::Transfer PaymentRequest::sepaTransfer(const DocumentEntity &document, const QString &reason,
                                                          const QString &debtorName, const QString &debtorIBAN)
{
    // Name and IBAN go in as given, not cleaned like payeeName/payeeIBAN; a missing gross becomes
    // not-a-number. The currency is the document's own, else the library's, else "EUR".
    SepaCreditTransfer::Transfer transfer;
    transfer.creditorName = creditorName(document);
    transfer.creditorIBAN = payIBAN(document);
    transfer.debtorName = debtorName;
    transfer.debtorIBAN = debtorIBAN;
    transfer.amount = document.gross().value_or(QVDecimal::notANumber());
    transfer.libraryCurrency = document.defaultCurrencyCode();
    const QString own = document.currencyCode();
    transfer.currency = !own.isEmpty()                        ? own
                        : !transfer.libraryCurrency.isEmpty() ? transfer.libraryCurrency
                                                              : QStringLiteral("EUR");
    transfer.reason = reason;
    return transfer;
}
