#pragma once
// The guess pane (developer mode): what recognition found next to what the document holds, each value green
// when it agrees and red when not, and a button that analyses the document again. The marks follow the
// document: an edit of its values elsewhere in the inspector colours them anew.

#include "window/inspector/InfoPane.h"

class QLineEdit;

class QVInfoGuess : public InfoPane {
    Q_OBJECT
public:
    void setRepresentedObject(const QVariant &object) override;
    // The field of an outlet name (date, tax, gross, currency, iban, pdf, provider, providerHash).
    QLineEdit *field(const QString &name) const;

    Q_INVOKABLE void doReAnalyze(QObject *sender = nullptr);
    Q_INVOKABLE void doDebug(QObject *sender = nullptr) { Q_UNUSED(sender) }

protected:
    void viewDidLoad() override;
    void addObservers() override;
    void removeObservers() override;

private:
    void fill();

    QMetaObject::Connection m_changed;
};
