#pragma once
// One bank transfer as a SEPA credit-transfer initiation (pain.001.001.09) made from the bundled templates: the EU
// template for transfers in euros, the Swiss one (libraries kept in francs) for francs and euros. Every text is
// brought to the SEPA character set and cut to its field before it is escaped into the file, every IBAN is
// normalised and checked, and the placeholders are filled in one pass, so no value can reach another one's place.

#include "kit/QVDecimal.h"
#include "kit/QVError.h"

#include <QDateTime>
#include <QString>

class SepaCreditTransfer {
public:
    enum class Template { EU, CH };
    enum ErrorCode {
        InvalidCreditorIBAN = 1,
        InvalidDebtorIBAN,
        InvalidAmount,
        UnsupportedCurrency,
        WriteFailed,
    };

    struct Transfer {
        QString creditorName; // empty: "NOTPROVIDED"
        QString creditorIBAN;
        QString debtorName;
        QString debtorIBAN;
        QVDecimal amount;
        QString currency;        // ISO code of the amount
        QString reason;          // empty: "NOTPROVIDED"
        QString libraryCurrency; // picks the template
        QDateTime now;           // invalid: the current time
    };

    // "CHF" takes the Swiss template, every other currency the EU one.
    static Template templateFor(const QString &libraryCurrency);
    // The currencies a template can pay in.
    static bool templateTakes(Template which, const QString &currency);

    // White space removed, upper case.
    static QString normalizedIBAN(const QString &iban);
    // Country code, check digits, account part, and the ISO 7064 mod 97 check of the normalised IBAN.
    static bool isValidIBAN(const QString &iban);

    // The file's text; empty with `error` for an invalid IBAN, an amount not above 0 or too large for a transfer,
    // or a currency the template cannot pay in.
    static QString xml(const Transfer &transfer, QVError *error = nullptr);
    // The text written as UTF-8, atomically.
    static bool write(const QString &xml, const QString &path, QVError *error = nullptr);

    // Placeholders "__NAME__" replaced by their values in one pass over the template; unknown ones kept.
    static QString fillTemplate(const QString &text, const QHash<QString, QString> &values);
};
