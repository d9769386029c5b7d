#pragma once
// The figures of an advance VAT return for the German tax-return application, from a list of documents: the tax
// year and period from their significant dates, the tax base of sales at 19 % (code "81") and 7 % ("86") from the
// income documents' tax lines, the input tax ("66") from the expense documents (those marked as expenses and those
// without an income or expense mark, as the dashboard counts them), all in euros. The property list
// the application reads is written atomically. Main thread (it reads documents of the main context).

#include "kit/QVDecimal.h"
#include "kit/QVError.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class DocumentEntity;

class VatReturn {
public:
    // Documents the figures could not take as they are, each named by title and date.
    struct Warnings {
        QStringList converted;     // not in euros, converted with their exchange rate
        QStringList leftOut;       // not in euros and no rate to euros: not counted
        QStringList unreportedTax; // income with a tax but no tax line at 19 % or 7 %
        QStringList withoutDate;   // counted, but no significant date
        QStringList invalidTax;    // a tax (or a tax line's rate or amount) that is not a number: that tax not counted
        qsizetype unmarkedAsExpenses = 0; // documents without an income or expense mark, counted as expenses
        bool isEmpty() const
        {
            return converted.isEmpty() && leftOut.isEmpty() && unreportedTax.isEmpty() && withoutDate.isEmpty() &&
                   invalidTax.isEmpty() && unmarkedAsExpenses == 0;
        }
    };

    // The return of the documents; nothing with `error` when none of them has a significant date.
    static std::optional<VatReturn> make(const QList<DocumentEntity *> &documents, QVError *error = nullptr);

    int year() const { return m_year; }
    // "1" to "12" for one month, "41" to "44" for one quarter, else empty.
    QString period() const { return m_period; }
    // By code: "81" and "86" only when their tax is not 0, "66" always.
    const QMap<QString, QString> &figures() const { return m_figures; }
    const Warnings &warnings() const { return m_warnings; }
    // The warnings as one text for an alert; empty when there are none.
    QString warningText() const;

    // {"Ersteller": "Ordalo", "UStVA": {"Berichtigung", "Kennziffern", "Veranlagungsjahr", "Voranmeldungszeitraum"}}.
    QVariantMap propertyList() const;
    // The property list as XML, written atomically.
    bool write(const QString &path, QVError *error = nullptr) const;

    // The period text of the first and last date (Algorithms above): month, quarter code or empty.
    static QString periodFor(const QDate &first, const QDate &last);
    // Two decimals, "," as separator, no grouping; "0,00" for none.
    static QString formatDecimalNumber(const std::optional<QVDecimal> &number);

    static constexpr int kNoDatedDocuments = 1;

private:
    int m_year = 0;
    QString m_period;
    QMap<QString, QString> m_figures;
    Warnings m_warnings;
};
