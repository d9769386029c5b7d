#pragma once
// The VAT hand-off: the figures of the documents in view go to the German tax-return application as a property
// list it opens. Before the first hand-off the user accepts a disclaimer (kept in the user defaults); without the
// application the user is offered its homepage; documents the figures could not take as they are, are named
// first, and no dated document refuses the hand-off. The dashboard's tax button and the window's command call
// doTax. Main thread; the alerts wait for their answer.

#include <QList>
#include <QString>

class DocumentEntity;
class QWidget;

class VatHandOff {
public:
    // The application's desktop id.
    static inline const QString kApplicationId = QStringLiteral("de.fedoco.Steuererklaerung");

    static bool isSteuererklaerungInstalled();
    // The tax button shows when the application is installed or the user's country is Germany.
    static bool showsTaxButton();

    // The whole hand-off for the documents, with its alerts on the window; answers the file handed over (empty when
    // none was: no application, disclaimer declined, no dated document, cancelled, or a failure the user was told).
    static QString doTax(const QList<DocumentEntity *> &documents, QWidget *window);

    // Asks for the disclaimer when it was not accepted yet; true when it is accepted.
    static bool acceptDisclaimer(QWidget *window);

    static inline const QString kAcceptedKey = QStringLiteral("SteuerAppDisclaimerAccepted");
    static inline const QString kAcceptedDateKey = QStringLiteral("SteuerAppDisclaimerAcceptedDate");
    static inline const QString kAcceptedTermKey = QStringLiteral("SteuerAppDisclaimerAcceptedTerm");
};
