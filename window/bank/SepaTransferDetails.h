#pragma once
// What a SEPA transfer file needs and the document does not say, asked below the alert before the file is saved:
// the payee's name (the document names no contact) and the purpose the payee sees (nothing on the document gives
// one). Both fields show what the transfer would take; the first empty one has the focus.

#include "gui/widgets/QVViewController.h"

class QLineEdit;

class SepaTransferDetails : public QVViewController {
    Q_OBJECT
public:
    using QVViewController::QVViewController;

    void setValues(const QString &payee, const QString &purpose);
    QString payee() const;
    QString purpose() const;

protected:
    void viewDidLoad() override;

private:
    QLineEdit *field(const char *name) const;
};
