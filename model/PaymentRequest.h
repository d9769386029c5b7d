#pragma once
// What a transfer hand-off takes from one document: the IBAN to pay to and the IBANs on offer, the transfer
// reason from the library's name template, the addresses that hand the transfer to banking applications, the
// filled-in banking script, and the SEPA transfer. Main thread (it reads documents of the main context).

#include "model/SepaCreditTransfer.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

class DocumentEntity;

class PaymentRequest {
public:
    using Query = QList<QPair<QString, QString>>;

    // A transfer is made only for an expense with a gross above 0.
    static bool isPayable(const DocumentEntity &document);

    // The sender's IBAN, else the first one recognised, else that of the document's bank; empty when none.
    static QString defaultIBAN(const DocumentEntity &document);
    // The document's own IBAN, else defaultIBAN: the IBAN every hand-off pays to.
    static QString payIBAN(const DocumentEntity &document);
    // The IBANs recognised on the document and the sender's, without repeats, sorted without regard to case.
    static QStringList ibans(const DocumentEntity &document);
    // The sender's title; empty when the document has none.
    static QString creditorName(const DocumentEntity &document);
    // What the banking applications are handed: the sender's title cleaned as the SEPA file's name is (control and
    // direction characters gone, letters outside the banking set spelled out or transliterated), and the pay IBAN
    // as banks write it (no blanks, upper case).
    static QString payeeName(const DocumentEntity &document);
    static QString payeeIBAN(const DocumentEntity &document);

    // The library's "reasonPattern" expanded for the document; when the library has none or it gives nothing, the
    // document's reference, else (no template) the default template's expansion; empty when all give nothing or no
    // more than the name of the file the document came from.
    static QString reasonForDocument(const DocumentEntity &document);
    // The text (trimmed) is the name of the file the document was imported from, or the last part of its address.
    static bool isFileNameOf(const DocumentEntity &document, const QString &text);

    // "bank://singlepayment?name=…&iban=…&amount=…&reason1=…": the amount as the window shows it, the reason
    // in at most four lines.
    static QUrl bankingURL(const DocumentEntity &document, const QString &reason);
    // "ifinance://transfer?creditorname=…&iban=…&amount=…[&remittancetext=…]": a plain amount with a point.
    static QUrl iFinanceURL(const DocumentEntity &document, const QString &reason);
    // The address for the application of that id: the iFinance form for its ids, the banking form otherwise.
    static QUrl urlForApplication(const QString &applicationId, const DocumentEntity &document, const QString &reason);
    // The base followed by "?" and the pairs in their order, every character but the unreserved ones
    // percent-encoded in keys and values, so "&", "=" and "+" in a value stay part of it.
    static QUrl urlWithQuery(const QString &base, const Query &query);

    // The banking script template with its placeholders filled: texts as quoted literals, the gross in cents.
    static QString bankXScript(const QString &scriptTemplate, const DocumentEntity &document, const QString &reason);

    // The SEPA transfer of the document to the payer of the library's banking settings.
    static SepaCreditTransfer::Transfer sepaTransfer(const DocumentEntity &document, const QString &reason,
                                                     const QString &debtorName, const QString &debtorIBAN);

    static inline const QString kMoneyMoneyId = QStringLiteral("com.moneymoney-app.retail");
    static inline const QString kIFinanceId = QStringLiteral("com.syniumsoftware.ifinance4");
    static inline const QString kBankXId = QStringLiteral("de.ash.bankx");
    static inline const QString kSepa = QStringLiteral("sepa");
};
