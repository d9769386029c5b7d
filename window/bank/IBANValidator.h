#pragma once
// The check of the IBAN controls: an empty entry is acceptable (it clears the IBAN), any other only when the IBAN
// check accepts it; until then the entry is intermediate, so the control keeps it and commits nothing.

#include <QValidator>

class IBANValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &position) const override;

    // The control's rule for a value: empty or a valid IBAN.
    static bool isValidObject(const QString &value);
};
