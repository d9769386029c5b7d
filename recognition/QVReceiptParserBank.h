#pragma once
// Finds IBANs in a text, also written in groups or broken across lines, and keeps those that pass the IBAN
// check. The check is the bundled script "iban.js", run in one script engine per thread; the text is passed
// to it as an argument, never spliced into script source.

#include "recognition/TextRange.h"

#include <QString>
#include <QVariantList>

#include <functional>

class QVReceiptParserBank {
public:
    // text searched, match's range, IBAN without blanks, (unused) bank code, two empty texts
    using Block = std::function<void(const QString &text, const TextRange &range, const QString &iban)>;

    // One dictionary {"iban", "account", "bnc", "valid", "range"} per valid IBAN, in text order.
    QVariantList findBankInfoInText(const QString &text, const Block &block = {}) const;

    // True when the check script accepts the text. Safe from any thread.
    static bool validateIBAN(const QString &text);

    // The finder's pattern: one alternative per country, any white space allowed between two characters.
    static QString ibanPattern();
    // One country's alternative: country code, two check digits and the account part ("8n 12c": eight digits,
    // twelve letters or digits; "a" stands for a letter).
    static QString alternativePattern(const QString &country, const QString &account);
};
