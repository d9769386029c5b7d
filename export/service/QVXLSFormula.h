#pragma once
// The value of a formula cell: the formula text and the result a reader shows before it recalculates.

#include <QMetaType>
#include <QString>

class QVXLSFormula {
public:
    QVXLSFormula() = default;
    explicit QVXLSFormula(QString formula, double result = 0) : m_formula(std::move(formula)), m_result(result) {}
    static QVXLSFormula formula(const QString &text, double result = 0) { return QVXLSFormula(text, result); }

    const QString &formula() const { return m_formula; }
    double result() const { return m_result; }

private:
    QString m_formula;
    double m_result = 0;
};
Q_DECLARE_METATYPE(QVXLSFormula)
