#pragma once
// The inspector's pane for paying a document: the IBAN to pay to (the document's own, else the sender's or the
// recognised one, shown as the placeholder), the IBANs on offer, the chooser of the way to pay (the installed
// banking applications that take a transfer address, and always a SEPA file), and the pay button that hands the
// transfer over. Like every pane it reads and edits the inspected documents: with several, an IBAN typed goes to
// all of them as one undo step, differing ones show the multiple-values placeholder, and nothing is paid (a
// transfer is for one document). The PDF view's "payment with purpose" reaches it through
// NOTIFICATION_shouldPerformPayment while one document is shown. Only an expense with a gross above 0 is paid;
// anything else is refused with an alert. Names, IBANs and amounts stay out of the log at info level. Main thread.

#include "window/inspector/InfoPane.h"

#include <QWidget>
#include <functional>

class DocumentEntity;
class QAbstractButton;
class QToolButton;
class QVIBANComboBox;
struct QVNotification;

class QVInfoBank : public InfoPane {
    Q_OBJECT
public:
    QVInfoBank();
    ~QVInfoBank() override;

    // Makes the pane and its IBAN controls known to the class registry under their class names.
    static void registerClasses();

    // The installed banking applications of the ways to pay, in their order; looked up once per run.
    static QStringList supportedBankingApps();
    // Looks them up again at the next call (tests change the installed entries).
    static void forgetSupportedBankingApps();

    QStringList ibans() const;
    QString defaultIBAN() const;
    QString iban() const;
    // The chooser holds more than one way.
    bool hasMenu() const { return m_hasMenu; }
    // The ways in the chooser: "sepa" or an application id.
    QStringList ways() const;

    // Whether a pane with one document listens for NOTIFICATION_shouldPerformPayment: the PDF view offers its
    // payment with purpose only then.
    static bool isReceivingPayments();

    // Rebuilds the chooser and the placeholder.
    void updateButtons();
    // The transfer with this reason, the way the user chose.
    void paymentWithReason(const QString &reason);

    // Asks where to save the transfer file (the proposed name); empty: cancelled. Tests answer it; none: the save
    // dialog again.
    using SavePanel = std::function<QString(QWidget *window, const QString &proposedName)>;
    static void setSavePanel(SavePanel panel);

    static inline const QString kPayAppKey = QStringLiteral("QVPrefPayAppID");

public slots:
    void handleChange(QObject *item);
    void doPayment(QObject *sender);
    void doShowBankingHelp(QObject *sender);

protected:
    void viewDidLoad() override;
    void addObservers() override;
    void removeObservers() override;

private:
    // The IBAN field after a change of the documents (an edit elsewhere, an undo).
    void refreshField();
    void handlePayment(const QVNotification &notification);
    void paymentViaURL(const QString &applicationId, const QString &reason);
    void paymentWithSEPA(const QString &reason);
    // Asks on the pane's window for the payee's name and the purpose, showing what there is; false when cancelled
    // or no name was given (which is said).
    bool askTransferDetails(QString *payee, QString *purpose);
    void commitIBAN(const QString &iban);
    void refreshPlaceholder();
    void alert(const QString &message, const QString &informative);
    QVIBANComboBox *ibanField() const;
    QToolButton *button() const;
    QToolButton *menuButton() const;
    QWidget *dropdownView() const;

    QMetaObject::Connection m_valuesChanged;
    bool m_receiving = false;
    bool m_hasMenu = false;
};
