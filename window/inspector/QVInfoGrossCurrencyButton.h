#pragma once
// The currency choice inside the gross field: shows the shown documents' currency code and offers the library
// currency, the currencies of the exchange-rate service and the one set; the arrow cursor over all of it.

#include <QToolButton>

class QVInfoGrossCurrencyButton : public QToolButton {
    Q_OBJECT
public:
    explicit QVInfoGrossCurrencyButton(QWidget *parent = nullptr);

    // Shows the code ("" for several currencies); the menu offers it and the library currency first.
    void setCurrency(const QString &code, const QString &libraryCode);
    // Fills the menu; done each time it opens.
    void updateMenu();
    const QString &currency() const { return m_code; }

signals:
    void currencyChosen(const QString &code);

private:
    QString m_code;
    QString m_libraryCode;
};
