/*
 * Turns a pasted MoneyMoney transaction list into document objects without files.
 * importTransactions walks the root's "transactions" list and hands each entry to documentObject,
 * which reads the amount exactly through exactAmount and minorUnitDigits and requires both dates
 * and a currency. Each object goes to the import service under one shared session. A missing field
 * or a bad amount throws std::runtime_error, which is caught per transaction, so one bad entry is
 * logged while the rest still import.
 */
#include "import/ImportMoneyMoney.h"

#include "import/QVImport.h"
#include "import/QVImportSession.h"

#include "kit/Coercion.h"
#include "kit/Digest.h"
#include "kit/IcuBridge.h"
#include "kit/Log.h"
#include "kit/QVJSON.h"
#include "kit/QVLocalize.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace {
// A null object or an invalid variant gives an empty string, so optional fields that are missing
// come out empty and are then left out of the object.
QString transactionText(const QVariant &value)
{
    return qv::isNullObject(value) || !value.isValid() ? QString() : value.toString();
}

// Throws with the missing key's name in the message; importTransactions catches it and logs it
// with the transaction.
QDateTime requiredDate(const QVariantMap &transaction, const QString &key)
{
    QDateTime date = qv::toDate(transaction.value(key));
    if (!date.isValid())
        throw std::runtime_error(qv::localize(QStringLiteral("The transaction has no %1")).arg(key).toStdString());
    return date;
}
} // namespace

// The code is trimmed before the lookup, so " EUR" finds EUR; an unknown code gives 2 places.
int ImportMoneyMoney::minorUnitDigits(const QString &currencyCode)
{
    return qv::currencyFractionDigits(currencyCode.trimmed(), 2);
}

QVDecimal ImportMoneyMoney::exactAmount(const QVariant &amount, const QString &currencyCode)
{
    switch (amount.typeId()) {
    case QMetaType::QString:
        return QVDecimal::fromString(amount.toString());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return QVDecimal::fromInteger(amount.toLongLong());
    // An unsigned 64-bit value can exceed qint64's range, so it goes through its decimal text
    // instead of fromInteger.
    case QMetaType::ULongLong:
        return QVDecimal::fromString(QString::number(amount.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double value = amount.toDouble();
        if (!std::isfinite(value))
            return QVDecimal::notANumber();
        // The shortest text that reads back as the same double is the decimal the list was written with.
        return QVDecimal::fromString(QString::number(value, 'f', QLocale::FloatingPointShortest))
            .roundedToDecimalPlaces(minorUnitDigits(currencyCode));
    }
    // Any other type, such as a bool or a map, gives NaN, which documentObject reports as "no
    // number".
    default:
        return QVDecimal::notANumber();
    }
}

std::optional<QVariantMap> ImportMoneyMoney::documentObject(const QVariantMap &transaction)
{
    const QVariant amountValue = transaction.value(QStringLiteral("amount"));
    // A missing or null amount skips the transaction quietly, unlike a missing currency or date,
    // which throws.
    if (!amountValue.isValid() || qv::isNullObject(amountValue))
        return std::nullopt;
    const QString currency = transactionText(transaction.value(QStringLiteral("currency")));
    if (currency.isEmpty())
        throw std::runtime_error(qv::localize(QStringLiteral("The transaction has no currency")).toStdString());
    const QVDecimal amount = exactAmount(amountValue, currency);
    if (amount.isNaN())
        throw std::runtime_error(qv::localize(QStringLiteral("The amount is no number: %1"))
                                     .arg(transactionText(amountValue))
                                     .toStdString());
    // Only an amount strictly above zero is income; for example, 0 gives isCredit false, and -42.5
    // gives gross 42.5 with isCredit false.
    const bool income = amount > QVDecimal::zero();

    // Both requiredDate calls run while the map is built, so a missing bookingDate or valueDate
    // throws before anything is returned.
    QVariantMap object{
        {QStringLiteral("date"), requiredDate(transaction, QStringLiteral("bookingDate"))},
        {QStringLiteral("datePayment"), requiredDate(transaction, QStringLiteral("valueDate"))},
        {QStringLiteral("title"), transactionText(transaction.value(QStringLiteral("purpose")))},
        {QStringLiteral("notes"), transactionText(transaction.value(QStringLiteral("comment")))},
        {QStringLiteral("amountsOriginal"),
         QVariantMap{{QStringLiteral("gross"), amount.abs().toString()}, {QStringLiteral("currency"), currency}}},
        {QStringLiteral("iban"), transactionText(transaction.value(QStringLiteral("accountNumber")))},
        {QStringLiteral("isCredit"), income},
        {QStringLiteral("tags"), QVariantList{kTag}},
    };
    // The library keeps only short uids from document objects: the transaction's own id is carried as the
    // digest of "MoneyMoney-<id>", so a second paste finds the first document.
    const QString id = transactionText(transaction.value(QStringLiteral("id")));
    // Without an id, no "id" key is set in the object.
    if (!id.isEmpty())
        object.insert(QStringLiteral("id"), qv::md5HexString(QStringLiteral("MoneyMoney-%1").arg(id)));
    const QString name = transactionText(transaction.value(QStringLiteral("name")));
    if (!name.isEmpty())
        object.insert(QStringLiteral("provider"), name);
    const QString category = transactionText(transaction.value(QStringLiteral("category")));
    // Keeps only the last backslash-separated part: "Household\Food" gives "Food". With no
    // backslash, lastIndexOf gives -1, so mid(0) keeps the whole text.
    if (!category.isEmpty())
        object.insert(QStringLiteral("category"), category.mid(category.lastIndexOf(QLatin1Char('\\')) + 1));
    return object;
}

int ImportMoneyMoney::importTransactions(QVImport &service, const QVariant &root)
{
    // One session for the whole paste puts every transaction into the same batch.
    auto session = std::make_shared<QVImportSession>();
    int queued = 0;
    // When the root is no map or has no "transactions" list, the loop sees an empty list and the
    // function returns 0.
    for (const QVariant &entry : root.toMap().value(QStringLiteral("transactions")).toList()) {
        const QVariantMap transaction = entry.toMap();
        try {
            // toMap on a non-map gives an empty map, so the type is checked on the entry itself.
            if (entry.typeId() != QMetaType::QVariantMap)
                throw std::runtime_error(
                    qv::localize(QStringLiteral("The transaction is no dictionary")).toStdString());
            const auto object = documentObject(transaction);
            if (!object)
                continue;
            service.addImportWithJSON(*object, session);
            ++queued;
        } catch (const std::exception &error) {
            // The entry is logged as JSON when it can be written that way, otherwise as its text.
            QVLogError(QStringLiteral("Error on import of MoneyMoney transaction:\n%1\n\nError: %2")
                           .arg(qv::toJSON(entry).value_or(transactionText(entry)), QString::fromUtf8(error.what())));
        }
    }
    // The count is of objects handed to the service; a duplicate later skipped by the import is
    // still counted.
    return queued;
}
