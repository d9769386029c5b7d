#pragma once
// The tax values pane: one row per VAT rate of the library (a quick-set button, the tax of that rate and the
// currency) above the document's total tax, which turns red with the reason written under it when it cannot be
// right; the rates of details no row shows stand beside the total. The rows
// come from a row factory; the pane is as high as its rows plus the total. Editing a rate sets that detail (an
// empty field removes it) and the total becomes the sum of the details; quick set taxes the whole gross at one
// rate. With several documents each row shows their common value or the multiple-values placeholder, and an edit
// goes to all of them in one undo step.

#include "window/inspector/InfoPane.h"

#include "kit/QVDecimal.h"

#include <QList>

class QAbstractButton;
class QLabel;
class QVTextField;

class QVInfoTaxValues : public InfoPane {
    Q_OBJECT
    Q_PROPERTY(QString plausibleHint READ plausibleHint)
public:
    static constexpr int kFixedHeight = 61 + 2;
    static constexpr int kMaxRows = 100;

    QVInfoTaxValues();
    ~QVInfoTaxValues() override;

    void setRepresentedObject(const QVariant &object) override;

    QList<QVDecimal> rates() const { return m_rates; }
    QWidget *valueContainer() const;
    QLabel *sumLabel() const;
    QVTextField *textField() const;
    // The rows' views, their buttons (tag 997) and fields (tag 999), in rate order.
    QList<QWidget *> rows() const { return m_rows; }
    QVTextField *rateField(int row) const;
    QAbstractButton *rateButton(int row) const;
    int rowHeight() const;

    // Writes the edited field of the row back; empty removes the rate's detail.
    void doRefreshTaxes(int row);
    // Taxes each document's whole gross at the row's rate (its only detail then).
    void doQuickSet(int row);
    // Reloads the rows and the check from the documents.
    void handleUpdateTaxes();

    // The reason the shown document's tax cannot be right; null when it can (or for several documents).
    QString plausibleHint() const { return m_plausibleHint; }
    bool isPlausible() const { return m_plausibleHint.isNull(); }

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void addObservers() override;
    void removeObservers() override;

private:
    void buildRows();
    void clearRows();
    // The rows and the total, and the reason under the total while it shows.
    void fitHeight();
    void updatePlausibility();

    QList<QVDecimal> m_rates;
    QList<QWidget *> m_rows;
    QString m_plausibleHint;
    QMetaObject::Connection m_changed;
};
