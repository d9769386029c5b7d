#pragma once
// Bank transactions of the banking application MoneyMoney, pasted or dropped as its pasteboard type (a property
// list {"transactions": [...]}), become documents without a file: each transaction one document object handed to
// the import service, all of one paste in one batch. Amounts are read exactly, never through a binary float
// narrower than the property list's own number, and a transaction pasted again is skipped as a duplicate.

#include "kit/QVDecimal.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

class QVImport;

class ImportMoneyMoney {
public:
    static inline const QString kPasteboardType = QStringLiteral("com.moneymoney-app.pasteboard");
    static inline const QString kTag = QStringLiteral("MoneyMoney");

    // The document object of one transaction: an income when its amount is above 0, else an expense, of the
    // amount's absolute value. Nullopt when it has no "amount" (such a transaction is skipped). Throws
    // std::runtime_error when something the object needs is missing (booking date, value date, currency) or the
    // amount is no number. Its "id" is a short uid derived from "MoneyMoney-<id>", the same for every paste of
    // the transaction; a transaction without "id" gets a fresh uid.
    static std::optional<QVariantMap> documentObject(const QVariantMap &transaction);

    // The amount as the decimal it was written as: a text or an integer exactly; a real by its shortest
    // round-trip text, rounded to the currency's minor unit (two places when the currency is unknown).
    static QVDecimal exactAmount(const QVariant &amount, const QString &currencyCode);
    // The number of decimal places of the currency's minor unit (ISO 4217); 2 when it is unknown.
    static int minorUnitDigits(const QString &currencyCode);

    // Imports the transactions of the pasteboard's root dictionary as one batch (each failing transaction is
    // logged and the others go on); the number of objects handed to the service.
    static int importTransactions(QVImport &service, const QVariant &root);
};
