/*
 * Hands the VAT figures of documents to an external tax application. doTax checks that the
 * application is installed, offering its homepage if not. It then has the user accept a liability
 * disclaimer once, builds a VatReturn and lets the user confirm any warnings. Finally it writes
 * the figures to a private temporary file and launches the application on it. Each failure or
 * cancellation yields an empty path, reported in a sheet on the given window where there is
 * something to say; success returns the file's path. The disclaimer's acceptance, time and wording
 * are kept in the user defaults.
 */
#include "window/bank/VatHandOff.h"

#include "gui/widgets/QVAlert.h"
#include "gui/widgets/QVViewController.h"

#include "model/LibraryWindowHooks.h"
#include "model/VatReturn.h"

#include "platform/apps/DesktopApps.h"
#include "platform/defaults/QVUserDefaults.h"

#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QUrl>

namespace {
QString title()
{
    return qv::localize(QStringLiteral("VAT-Tax"));
}

bool ask(const QString &message, const QString &informative, const QStringList &buttons, QWidget *window,
         LibraryPresenter::Style style = LibraryPresenter::Style::Warning)
{
    QVAlert alert;
    alert.setAlertStyle(style);
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    for (const QString &button : buttons)
        alert.addButtonWithTitle(button);
    // True only for the first button, so callers pass the continuing title first; any other answer
    // counts as declining.
    return alert.runModalSheetForWindow(window) == QVAlert::FirstButtonReturn;
}

void tell(const QString &message, const QString &informative, QWidget *window)
{
    // Its single OK is the first button, so the result carries no meaning and is ignored.
    ask(message, informative, {qv::localize(QStringLiteral("OK"))}, window);
}

// The disclaimer's accessory: its text in a read-only scrolling view of 400 by 140 points.
std::unique_ptr<QVViewController> disclaimerView(const QString &text)
{
    auto controller = std::make_unique<QVViewController>();
    // The controller takes the edit as its view, which the alert then shows as its accessory.
    auto *view = new QPlainTextEdit;
    view->setObjectName(QStringLiteral("disclaimerText"));
    view->setReadOnly(true);
    view->setPlainText(text);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setMinimumSize(400, 140);
    // About 4 points beside and 6 above and below the text.
    view->document()->setDocumentMargin(5);
    controller->setView(view);
    return controller;
}
} // namespace

bool VatHandOff::isSteuererklaerungInstalled()
{
    return DesktopApps::isInstalled(kApplicationId);
}

bool VatHandOff::showsTaxButton()
{
    // The button also shows in Germany without the application; pressing it then leads to the
    // homepage offer in doTax.
    return isSteuererklaerungInstalled() || QLocale().territory() == QLocale::Germany;
}

bool VatHandOff::acceptDisclaimer(QWidget *window)
{
    Q_UNUSED(window)
    QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    // Once accepted, the disclaimer is never asked again; a decline stores false, so the next call
    // asks again.
    if (defaults.boolForKey(kAcceptedKey))
        return true;
    const QString term = qv::localize(QStringLiteral(
        "Ordalo is trying its best to create reasonable values for the tax report. But it cannot be made "
        "responsible for the correctness and completeness of data! In any case you have to verify and complete the "
        "data personally again. For open questions please contact your accountant."));
    QVAlert alert;
    alert.setAlertStyle(LibraryPresenter::Style::Warning);
    alert.setMessageText(qv::localize(QStringLiteral("Disclaimer of Liability")));
    alert.addButtonWithTitle(qv::localize(QStringLiteral("Accept")));
    alert.addButtonWithTitle(qv::localize(QStringLiteral("Decline")));
    alert.setViewController(disclaimerView(term));
    // Application-modal: the acceptance is the user's, not one window's.
    if (alert.runModal() != QVAlert::FirstButtonReturn) {
        defaults.setBool(false, kAcceptedKey);
        defaults.synchronize();
        QVLogInfo(QStringLiteral("User declined the following term: %1").arg(term));
        return false;
    }
    QVLogInfo(QStringLiteral("User accepted the following term: %1").arg(term));
    defaults.setBool(true, kAcceptedKey);
    defaults.setObjectForKey(QDateTime::currentDateTimeUtc(), kAcceptedDateKey);
    // Keeps the UTC time and the exact wording of this acceptance beside the flag.
    defaults.setObjectForKey(term, kAcceptedTermKey);
    defaults.synchronize();
    return true;
}

QString VatHandOff::doTax(const QList<DocumentEntity *> &documents, QWidget *window)
{
    if (!isSteuererklaerungInstalled()) {
        if (ask(title(),
                qv::localize(QStringLiteral("Ordalo supports German VAT registration through the third party app "
                                            "Steuerklärung.app.\n\nOpen product homepage?")),
                {qv::localize(QStringLiteral("Open Homepage")), qv::localize(QStringLiteral("Cancel"))}, window,
                LibraryPresenter::Style::Informational))
            LibraryWindowHooks::openURL(
                QUrl(qv::localize(QStringLiteral("https://www.morvask.com/ordalo/help/vat.html"))));
        // Whether or not the homepage is opened, nothing is handed over.
        return {};
    }
    if (!acceptDisclaimer(window))
        return {};
    QVError error;
    const auto vat = VatReturn::make(documents, &error);
    // VatReturn::make reports through error why it produced nothing, and that text is shown as is.
    if (!vat) {
        tell(title(), error.localizedDescription(), window);
        return {};
    }
    // Warnings only ask; Continue hands over the figures unchanged, while Cancel stops before any
    // file is written.
    if (!vat->warnings().isEmpty() &&
        !ask(qv::localize(QStringLiteral("Some documents need a look")),
             qv::localize(QStringLiteral("The VAT figures are handed over as shown below. Check these documents "
                                         "in the tax return:\n\n%1"))
                 .arg(vat->warningText()),
             {qv::localize(QStringLiteral("Continue")), qv::localize(QStringLiteral("Cancel"))}, window))
        return {};
    const QString path = qv::qvPrivateTempFolderFileNameWithSuffix(QStringLiteral("steuerimport"));
    // An empty temporary path is treated like a failed write.
    if (path.isEmpty() || !vat->write(path, &error)) {
        tell(title(),
             qv::localize(QStringLiteral("The VAT figures could not be written: %1")).arg(error.localizedDescription()),
             window);
        return {};
    }
    // The application itself opens the file: it is installed (checked above), and no other program that happens
    // to claim the file type should receive tax figures.
    if (!DesktopApps::launch(kApplicationId, {QUrl::fromLocalFile(path)}, &error)) {
        tell(title(), error.localizedDescription(), window);
        return {};
    }
    // Only the document count and application id are logged, not the figures.
    QVLogInfo(QStringLiteral("Handed the VAT figures of %1 documents to %2").arg(documents.size()).arg(kApplicationId));
    return path;
}
