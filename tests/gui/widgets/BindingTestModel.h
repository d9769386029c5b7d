#pragma once
// A small model object for the field and binding tests: an amount, a date and a link to another one.

#include <QDateTime>
#include <QObject>
#include <QVariant>

class BindingTestModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant amount READ amount WRITE setAmount NOTIFY amountChanged)
    Q_PROPERTY(QVariant date READ date WRITE setDate NOTIFY dateChanged)
    Q_PROPERTY(QObject *child READ child WRITE setChild NOTIFY childChanged)
public:
    QVariant amount() const { return m_amount; }
    void setAmount(const QVariant &amount)
    {
        m_amount = amount;
        ++writes;
        emit amountChanged();
    }
    QVariant date() const { return m_date; }
    void setDate(const QVariant &date)
    {
        m_date = date;
        emit dateChanged();
    }
    QObject *child() const { return m_child; }
    void setChild(QObject *child)
    {
        m_child = child;
        emit childChanged();
    }
    int writes = 0;

signals:
    void amountChanged();
    void dateChanged();
    void childChanged();

private:
    QVariant m_amount;
    QVariant m_date;
    QObject *m_child = nullptr;
};
