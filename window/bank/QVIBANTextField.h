#pragma once
// A text field for one IBAN: an entry that fails the IBAN check cannot be committed; clearing it can.

#include "gui/widgets/QVTextField.h"

class QVIBANTextField : public QVTextField {
    Q_OBJECT
public:
    explicit QVIBANTextField(QWidget *parent = nullptr);
};
