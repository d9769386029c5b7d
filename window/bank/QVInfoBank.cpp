/*
 * Runs the inspector's banking pane: an IBAN box for the shown documents, and a pay button with a
 * chooser of payment ways. updateButtons rebuilds the box and the chooser from the inspected
 * documents and the stored way, and handleChange stores a new choice. The pay button, or a payment
 * notification, leads through paymentWithReason either to a banking application opened by URL or
 * to a SEPA transfer file saved to disk. addObservers and removeObservers pair up around the shown
 * documents and keep a process-wide count of panes that receive payments.
 */
#include "window/bank/QVInfoBank.h"

#include "window/bank/QVIBANComboBox.h"
#include "window/bank/QVIBANTextField.h"
#include "window/bank/SepaTransferDetails.h"

#include "window/inspector/InspectedDocuments.h"

#include "gui/widgets/PdfSavePanel.h"
#include "gui/widgets/QVAlert.h"
#include "gui/widgets/QVBinding.h"
#include "gui/widgets/QVClassRegistry.h"

#include "model/DocumentEntity.h"
#include "model/LibraryWindowHooks.h"
#include "model/PaymentReason.h"
#include "model/PaymentRequest.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloSettings.h"
#include "model/SenderEntity.h"
#include "model/SepaCreditTransfer.h"

#include "platform/apps/DesktopApps.h"
#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <optional>

namespace {
// The stored way that selects the transfer file instead of an application.
const QString kSepa = PaymentRequest::kSepa;
// Stored as the last settings pane, so the settings open on banking when the SEPA setup sends the
// user there.
const QString kSettingsPane = QStringLiteral("QVSettingsBanking");

// The ways that hand a transfer to an application, in the chooser's order. The script hand-off of the third
// banking application needs a scripting host this system does not have, so it is never offered here.
const QStringList &bankingApplicationIds()
{
    static const QStringList s_ids{PaymentRequest::kMoneyMoneyId, PaymentRequest::kIFinanceId};
    return s_ids;
}

// The panes that listen for payments now.
int s_receivers = 0;

// Nullopt means not yet looked up. forgetSupportedBankingApps resets it, so the next call checks
// again.
std::optional<QStringList> &installedApps()
{
    static std::optional<QStringList> s_installed;
    return s_installed;
}

// The folder the last transfer was saved in.
const QString kTransferFolderKey = QStringLiteral("SEPALastFolder");

// Returns the chosen path, or an empty text when the user cancels. A chosen path also stores its
// folder for the next save.
QString chooseTransferPath(QWidget *window, const QString &proposedName)
{
    QFileDialog dialog(window, qv::localize(QStringLiteral("Save Transfer")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(qv::localize(QStringLiteral("XML files (*.xml)")));
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    // Never the folder the program was started from: the documents folder, or the one the last transfer went to.
    dialog.setDirectory(PdfSavePanel::startFolder(kTransferFolderKey));
    dialog.selectFile(proposedName);
    // An accepted dialog with no file is treated like cancelling.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    QVUserDefaults::standardUserDefaults().setObjectForKey(QFileInfo(path).absolutePath(), kTransferFolderKey);
    return path;
}

// The function used to ask for a path. setSavePanel can replace it with any function of the same
// form, and an empty one restores the dialog.
QVInfoBank::SavePanel &savePanel()
{
    static QVInfoBank::SavePanel s_panel = chooseTransferPath;
    return s_panel;
}

QIcon iconOfApp(const DesktopApp &app)
{
    // An absolute path is loaded as a file. Any other name is looked up in the icon theme, with a
    // generic office icon as fallback.
    if (app.iconName.startsWith(QLatin1Char('/')))
        return QIcon(app.iconName);
    return QIcon::fromTheme(app.iconName, QIcon::fromTheme(QStringLiteral("applications-office")));
}

// The SEPA way's image: a card with two arrows, drawn for the sizes asked.
QIcon sepaIcon()
{
    QIcon icon;
    // Each size is painted on its own and added, so the icon picks the nearest pixmap instead of
    // scaling a single one.
    for (const int size : {16, 20, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The drawing uses a 32-unit grid scaled to the pixmap: at size 16 every coordinate is
        // halved.
        painter.scale(size / 32.0, size / 32.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1f, 0x4f, 0xa3));
        painter.drawRoundedRect(QRectF(2, 6, 28, 20), 3, 3);
        QPen arrow(QColor(0xff, 0xd2, 0x3f), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(arrow);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF({QPointF(17, 10), QPointF(20, 13), QPointF(8, 13)}));
        painter.drawPolyline(QPolygonF({QPointF(15, 22), QPointF(12, 19), QPointF(24, 19)}));
        // Painting is ended before the pixmap is added, so the icon receives the finished drawing.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
} // namespace

QVInfoBank::QVInfoBank() = default;

// Registers the pane and both IBAN widget classes with QVClassRegistry.
void QVInfoBank::registerClasses()
{
    QVClassRegistry::registerViewController<QVInfoBank>();
    QVClassRegistry::registerWidget<QVIBANComboBox>();
    QVClassRegistry::registerWidget<QVIBANTextField>();
}

QVInfoBank::~QVInfoBank()
{
    // The inspector takes the documents away first; a pane dropped with them still stops listening.
    if (m_receiving)
        --s_receivers;
    // The view goes after this part of the pane: the field with the focus commits as it loses it, and would reach a
    // pane that is no longer one.
    if (QVIBANComboBox *field = ibanField())
        disconnect(field, nullptr, this, nullptr);
}

QStringList QVInfoBank::supportedBankingApps()
{
    // The installed banking applications are looked up once and kept until
    // forgetSupportedBankingApps. Only the ids in bankingApplicationIds are checked, in that
    // order.
    if (!installedApps()) {
        QStringList installed;
        for (const QString &id : bankingApplicationIds())
            if (DesktopApps::isInstalled(id))
                installed.append(id);
        installedApps() = installed;
    }
    return *installedApps();
}

bool QVInfoBank::isReceivingPayments()
{
    // True while any pane showing one document listens for payment notifications.
    return s_receivers > 0;
}

void QVInfoBank::forgetSupportedBankingApps()
{
    installedApps().reset();
}

void QVInfoBank::setSavePanel(SavePanel panel)
{
    // An empty function restores the file dialog.
    savePanel() = panel ? std::move(panel) : SavePanel(chooseTransferPath);
}

QStringList QVInfoBank::ibans() const
{
    InspectedDocuments *shown = documents();
    if (!shown)
        return {};
    QStringList offered;
    // One document offers the IBANs PaymentRequest gives for it, in the order it gives them.
    if (DocumentEntity *one = document()) {
        offered = PaymentRequest::ibans(*one);
    } else {
        // Several documents: their senders' IBANs; what recognition found is read from each document's result
        // file, which is not worth it for a choice the user rarely makes across documents.
        for (DocumentEntity *each : shown->documents())
            if (each->sender() && !each->sender()->iban().isEmpty() && !offered.contains(each->sender()->iban()))
                offered.append(each->sender()->iban());
        // Only the list for several documents is sorted, ignoring case.
        offered.sort(Qt::CaseInsensitive);
    }
    // The placeholder follows the IBANs on offer once this turn is over.
    QPointer<const QVInfoBank> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            const_cast<QVInfoBank *>(self.data())->refreshPlaceholder();
    });
    return offered;
}

QString QVInfoBank::defaultIBAN() const
{
    DocumentEntity *one = document();
    // Empty unless document() gives a single document.
    return one ? PaymentRequest::defaultIBAN(*one) : QString();
}

QString QVInfoBank::iban() const
{
    DocumentEntity *one = document();
    return one ? PaymentRequest::payIBAN(*one) : QString();
}

QStringList QVInfoBank::ways() const
{
    QStringList result;
    // The ways in the chooser's order, read back from each item's data. The list is empty before
    // the view loads.
    if (QToolButton *chooser = menuButton(); chooser && chooser->menu())
        for (QAction *item : chooser->menu()->actions())
            result.append(item->data().toString());
    return result;
}

// Wires the widgets once the view exists. updateButtons later fills the chooser's menu created
// here.
void QVInfoBank::viewDidLoad()
{
    InfoPane::viewDidLoad();
    if (QToolButton *pay = button()) {
        connect(pay, &QAbstractButton::clicked, this, [this, pay] { doPayment(pay); });
    }
    if (QToolButton *chooser = menuButton()) {
        // InstantPopup opens the menu on any click, since the chooser has no action of its own.
        chooser->setPopupMode(QToolButton::InstantPopup);
        // The chooser button owns the menu. updateButtons empties and refills it.
        chooser->setMenu(new QMenu(chooser));
    }
    // The help button is looked up by name and wired only when the view has one.
    if (auto *help = view()->findChild<QAbstractButton *>(QStringLiteral("helpButton"))) {
        help->setIcon(QIcon::fromTheme(QStringLiteral("help-browser")));
        connect(help, &QAbstractButton::clicked, this, [this, help] { doShowBankingHelp(help); });
    }
    // The pane writes an IBAN only when the box reports a committed entry, not on every keystroke.
    if (QVIBANComboBox *field = ibanField())
        connect(field, &QVIBANComboBox::committed, this, &QVInfoBank::commitIBAN);
}

void QVInfoBank::addObservers()
{
    InspectedDocuments *shown = documents();
    // The connection handle is kept so removeObservers can undo exactly this link.
    m_valuesChanged = connect(shown, &InspectedDocuments::valuesChanged, this, &QVInfoBank::refreshField);
    // A payment with purpose is for the one document shown.
    if (document()) {
        QVNotificationCenter::defaultCenter().addObserver(this, NOTIFICATION_shouldPerformPayment,
                                                          [this](const QVNotification &n) { handlePayment(n); });
        // m_receiving makes the count change once per pane, so removeObservers or the destructor
        // take away only what was added.
        m_receiving = true;
        ++s_receivers;
    }
    updateButtons();
}

void QVInfoBank::removeObservers()
{
    disconnect(m_valuesChanged);
    QVNotificationCenter::defaultCenter().removeObserver(this, NOTIFICATION_shouldPerformPayment);
    // m_receiving is cleared after the first decrement, so a second call leaves the count
    // unchanged.
    if (m_receiving)
        --s_receivers;
    m_receiving = false;
}

namespace {
QString placeholderOf(const QVariant &common)
{
    // A multiple-values marker from the binding yields "Multiple Values"; an empty common value
    // yields the generic "IBAN" hint.
    if (QVBinding::markerOf(common))
        return qv::localize(QStringLiteral("Multiple Values"));
    const QString text = qv::toString(common);
    return text.isEmpty() ? qv::localize(QStringLiteral("IBAN")) : text;
}
} // namespace

void QVInfoBank::refreshPlaceholder()
{
    QVIBANComboBox *field = ibanField();
    InspectedDocuments *shown = documents();
    if (!field)
        return;
    if (!shown) {
        field->setDynamicPlaceholderString(qv::localize(QStringLiteral("IBAN")));
        return;
    }
    // Documents whose own IBANs differ: the entry is empty and stands for several values.
    if (QVBinding::markerOf(shown->iban())) {
        field->setDynamicPlaceholderString(qv::localize(QStringLiteral("Multiple Values")));
        return;
    }
    // For one document, the placeholder is the IBAN that applies when none is entered, or the
    // "IBAN" hint when there is none.
    if (document()) {
        const QString fallback = defaultIBAN();
        field->setDynamicPlaceholderString(fallback.isEmpty() ? qv::localize(QStringLiteral("IBAN")) : fallback);
        return;
    }
    // For several documents, the placeholder comes from the common value of their default IBANs.
    field->setDynamicPlaceholderString(placeholderOf(
        shown->commonValue([](const DocumentEntity &d) { return QVariant(PaymentRequest::defaultIBAN(d)); })));
}

void QVInfoBank::refreshField()
{
    QVIBANComboBox *field = ibanField();
    InspectedDocuments *shown = documents();
    // The user's typing stands until it is committed or left.
    if (!field || !shown || field->hasFocus())
        return;
    // When the documents' IBANs differ, the entry is left empty and the placeholder tells why.
    const QVariant own = shown->iban();
    field->setIBAN(QVBinding::markerOf(own) ? QString() : qv::toString(own));
    refreshPlaceholder();
}

void QVInfoBank::updateButtons()
{
    // Every widget lookup needs the loaded view, so nothing is filled before it exists.
    if (!isViewLoaded())
        return;
    InspectedDocuments *shown = documents();
    if (QVIBANComboBox *field = ibanField()) {
        const QStringList offered = ibans();
        const QVariant own = shown ? shown->iban() : QVariant();
        // Signals are blocked while the list is refilled, so listeners hear nothing from the box
        // during the rebuild.
        field->blockSignals(true);
        field->clear();
        field->addItems(offered);
        // setIBAN also records the shown IBAN as committed, so leaving the box unchanged does not
        // commit it again.
        field->setIBAN(QVBinding::markerOf(own) ? QString() : qv::toString(own));
        field->blockSignals(false);
        // With no documents shown, the box stays visible but cannot be edited.
        field->setEnabled(shown != nullptr);
    }
    refreshPlaceholder();

    QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    const QString stored = defaults.stringForKey(kPayAppKey);
    // The SEPA file is always the last way, after whichever banking applications are installed.
    QStringList candidates = supportedBankingApps();
    candidates.append(kSepa);

    QToolButton *chooser = menuButton();
    QMenu *menu = chooser ? chooser->menu() : nullptr;
    // The chooser is rebuilt from an item's own trigger: the old items go once that has returned.
    if (menu)
        for (QAction *item : menu->actions()) {
            menu->removeAction(item);
            item->deleteLater();
        }
    QToolButton *pay = button();
    bool matched = false;
    QAction *first = nullptr;
    // Each item's data holds its way, which ways() and handleChange read back.
    for (const QString &candidate : std::as_const(candidates)) {
        QString title;
        QIcon icon;
        if (candidate == kSepa) {
            title = qv::localize(QStringLiteral("SEPA"));
            icon = sepaIcon();
        } else {
            // Gone since the list was made: not offered.
            const auto app = DesktopApps::find(candidate);
            if (!app)
                continue;
            title = app->displayName;
            icon = iconOfApp(*app);
        }
        // Without a chooser menu, each item is parented to the pane instead.
        QAction *item = menu ? menu->addAction(icon, title) : new QAction(icon, title, this);
        item->setData(candidate);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { handleChange(item); });
        if (!first)
            first = item;
        // The stored way is checked and gives the pay button its icon and tooltip.
        if (candidate == stored) {
            matched = true;
            item->setChecked(true);
            if (pay) {
                pay->setIcon(icon);
                pay->setToolTip(qv::localize(QStringLiteral("Pay with %1")).arg(title));
            }
        }
    }
    // When the stored way is missing or no longer offered, the first way is checked and stored, so
    // a later payment uses what the button shows. With no banking application installed, that way
    // is SEPA.
    if (!matched && first) {
        first->setChecked(true);
        if (pay) {
            pay->setIcon(first->icon());
            pay->setToolTip(qv::localize(QStringLiteral("Pay with %1")).arg(first->text()));
        }
        defaults.setObjectForKey(first->data().toString(), kPayAppKey);
        defaults.synchronize();
    }
    // The dropdown is shown only when there is a choice, that is, when there is more than one way.
    m_hasMenu = menu && menu->actions().size() > 1;
    if (QWidget *dropdown = dropdownView())
        dropdown->setVisible(m_hasMenu);
    // A transfer is for one document.
    if (pay)
        pay->setEnabled(document() != nullptr);
}

void QVInfoBank::handleChange(QObject *item)
{
    QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    const auto *action = qobject_cast<QAction *>(item);
    // An item without a way text clears the stored choice, and the updateButtons call below then
    // stores the first way again.
    const QString way = action ? action->data().toString() : QString();
    if (way.isEmpty())
        defaults.removeObjectForKey(kPayAppKey);
    else
        defaults.setObjectForKey(way, kPayAppKey);
    defaults.synchronize();
    // Rebuilds the chooser and the pay button for the new choice. The triggering item is deleted
    // later, not here.
    updateButtons();
}

void QVInfoBank::doPayment(QObject *sender)
{
    Q_UNUSED(sender)
    if (DocumentEntity *one = document())
        paymentWithReason(PaymentRequest::reasonForDocument(*one));
}

void QVInfoBank::handlePayment(const QVNotification &notification)
{
    // The notification's object is the purpose text, which takes the place of the document's own
    // reason.
    paymentWithReason(qv::toString(notification.object));
}

void QVInfoBank::doShowBankingHelp(QObject *sender)
{
    Q_UNUSED(sender)
    LibraryWindowHooks::openURL(QUrl(qv::localize(QStringLiteral("https://www.morvask.com/ordalo/help/banking.html"))));
}

void QVInfoBank::alert(const QString &message, const QString &informative)
{
    QVAlert alert;
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    alert.addButtonWithTitle(qv::localize(QStringLiteral("OK")));
    // Shown as a sheet on the pane's window, and waits until the user presses OK.
    alert.runModalSheetForWindow(view()->window());
}

void QVInfoBank::paymentWithReason(const QString &reason)
{
    DocumentEntity *one = document();
    if (!one)
        return;
    if (!PaymentRequest::isPayable(*one)) {
        alert(qv::localize(QStringLiteral("No Payment Possible")),
              qv::localize(QStringLiteral("Only an expense with an amount above 0 can be paid.")));
        return;
    }
    // A reason that normalization rejects becomes empty, and the SEPA path then asks the user for
    // a purpose.
    const QString normalized = PaymentReason::normalizeReason(reason).value_or(QString());
    const QString way = QVUserDefaults::standardUserDefaults().stringForKey(kPayAppKey);
    // With no stored way, the user is sent to the banking help instead of a payment.
    if (way.isEmpty()) {
        doShowBankingHelp(nullptr);
        return;
    }
    // The event is posted before the way is used, so a failed launch or a cancelled save still
    // counts as an attempt to pay.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("action_pay"));
    if (way == kSepa)
        paymentWithSEPA(normalized);
    else if (way.startsWith(PaymentRequest::kBankXId))
        // A choice carried over from another system: its script cannot run here.
        alert(qv::localize(QStringLiteral("No Payment Possible")),
              qv::localize(QStringLiteral("This banking application cannot be used on this system. "
                                          "Choose another way to pay.")));
    else
        paymentViaURL(way, normalized);
}

void QVInfoBank::paymentViaURL(const QString &applicationId, const QString &reason)
{
    DocumentEntity *one = document();
    if (!one)
        return;
    // The URL carries the document's payment data for the chosen application. It is logged in full
    // only at debug level.
    const QUrl url = PaymentRequest::urlForApplication(applicationId, *one, reason);
    QVLogInfo(QStringLiteral("Starting payment request with %1").arg(applicationId));
    QVLogDebug(QStringLiteral("Starting payment request with URL: %1").arg(url.toString(QUrl::FullyEncoded)));
    QVError error;
    // A failed launch shows the launcher's error text.
    if (!DesktopApps::launch(applicationId, {url}, &error))
        alert(qv::localize(QStringLiteral("The banking application could not be opened")),
              error.localizedDescription());
}

void QVInfoBank::paymentWithSEPA(const QString &reason)
{
    DocumentEntity *one = document();
    if (!one)
        return;
    // The library of the document, not whichever is in front.
    QVOrdaloLibrary *library = documents()->library() ? documents()->library() : this->library();
    QVOrdaloSettings *settings = library ? library->settings() : nullptr;
    const QString debtorName =
        settings ? qv::toString(settings->objectForKey(QStringLiteral("SepaDebitorName"))) : QString();
    const QString debtorIBAN =
        settings ? qv::toString(settings->objectForKey(QStringLiteral("SepaDebitorIBAN"))) : QString();
    // Name and IBAN must both hold more than blanks. Otherwise the user can go straight to the
    // banking settings.
    if (debtorName.trimmed().isEmpty() || debtorIBAN.trimmed().isEmpty()) {
        // The payer in the user's words (the file calls it the debtor), and a way back without the settings.
        QVAlert setup;
        setup.setAlertStyle(LibraryPresenter::Style::Warning);
        setup.setMessageText(qv::localize(QStringLiteral("SEPA Setup")));
        setup.setInformativeText(qv::localize(
            QStringLiteral("A SEPA transfer file needs the name and IBAN of the account you pay from. Enter them in "
                           "the library settings, under Banking.")));
        setup.addButtonWithTitle(qv::localize(QStringLiteral("Open settings")));
        setup.addButtonWithTitle(qv::localize(QStringLiteral("Cancel")));
        // Any answer but the first button, Open settings, ends here.
        if (setup.runModalSheetForWindow(view()->window()) != QVAlert::FirstButtonReturn)
            return;
        // Stored before the settings open, so the settings window starts on the banking pane.
        QVUserDefaults::standardUserDefaults().setObjectForKey(kSettingsPane, QStringLiteral("LastSetting"));
        if (library)
            library->doShowSettings();
        return;
    }
    // iban() is the IBAN to pay for this document.
    if (iban().isEmpty()) {
        alert(qv::localize(QStringLiteral("IBAN is missing")),
              qv::localize(QStringLiteral("The IBAN is required to generate a SEPA XML transaction request.")));
        return;
    }
    // The file never says "NOTPROVIDED" for what the user can tell: a document without a contact has its payee
    // asked for, and one that gives no purpose (never the name of its file) its purpose.
    QString payee = PaymentRequest::creditorName(*one).trimmed();
    QString purpose = reason;
    // The transfer is built once with the document's purpose. Payee and purpose are set again
    // below, after any question.
    SepaCreditTransfer::Transfer transfer = PaymentRequest::sepaTransfer(*one, purpose, debtorName, debtorIBAN);
    // What the question cannot mend (an IBAN, the amount, the currency) is said before anything is asked.
    SepaCreditTransfer::Transfer probe = transfer;
    probe.creditorName = probe.reason = QStringLiteral("-");
    QVError error;
    // An empty XML text means the check failed, and error holds the reason.
    if (SepaCreditTransfer::xml(probe, &error).isEmpty()) {
        alert(qv::localize(QStringLiteral("No SEPA Transfer")), error.localizedDescription());
        return;
    }
    // The user is asked only when payee or purpose is missing; cancelling the question ends
    // without a file.
    if ((payee.isEmpty() || purpose.trimmed().isEmpty()) && !askTransferDetails(&payee, &purpose))
        return;
    transfer.creditorName = payee;
    transfer.reason = purpose;
    // The transfer is built again with the final payee and purpose, and can still fail on those
    // two fields.
    const QString xml = SepaCreditTransfer::xml(transfer, &error);
    if (xml.isEmpty()) {
        alert(qv::localize(QStringLiteral("No SEPA Transfer")), error.localizedDescription());
        return;
    }
    QVLogDebug(QStringLiteral("Result XML: %1").arg(xml));
    // The proposed file name is the localized word followed by .xml. An empty path means the user
    // cancelled.
    const QString path = savePanel()(view()->window(), qv::localize(QStringLiteral("sepa")) + QStringLiteral(".xml"));
    if (path.isEmpty())
        return;
    if (!SepaCreditTransfer::write(xml, path, &error)) {
        alert(qv::localize(QStringLiteral("The transfer file could not be saved")), error.localizedDescription());
        return;
    }
    // Said where it went, with the way to it: the user hands the file to the bank next.
    LibraryPresenter::Alert saved;
    saved.style = LibraryPresenter::Style::Informational;
    saved.message = qv::localize(QStringLiteral("SEPA transfer saved"));
    saved.informativeText = qv::localize(QStringLiteral("Saved as “%1”.")).arg(QDir::toNativeSeparators(path));
    const QString show = qv::localize(QStringLiteral("Show in Folder"));
    saved.buttons = {qv::localize(QStringLiteral("OK")), show};
    saved.window = view()->window();
    // Only the second button opens the file manager at the saved file.
    if (LibraryPresenter::ask(saved) == show)
        DesktopApps::showInFileManager(path);
}

bool QVInfoBank::askTransferDetails(QString *payee, QString *purpose)
{
    const QString needsPayee = qv::localize(QStringLiteral("The document names no contact: enter the payee's name."));
    const QString needsPurpose =
        qv::localize(QStringLiteral("Nothing on the document says what the transfer pays: enter the purpose."));
    QVAlert question;
    question.setAlertStyle(LibraryPresenter::Style::Informational);
    question.setMessageText(qv::localize(QStringLiteral("SEPA Transfer")));
    QStringList needs;
    // Only the missing items are listed, so the text names just what to fill in.
    if (payee->isEmpty())
        needs.append(needsPayee);
    if (purpose->trimmed().isEmpty())
        needs.append(needsPurpose);
    question.setInformativeText(needs.join(u' '));
    // The alert takes ownership of the details view. `asked` stays valid while the alert exists,
    // which is until this method returns.
    auto details = qv::make<SepaTransferDetails>();
    // An existing payee is filled in, and the purpose is shown trimmed.
    details->setValues(*payee, purpose->trimmed());
    SepaTransferDetails *asked = details.get();
    question.setViewController(std::move(details));
    question.addButtonWithTitle(qv::localize(QStringLiteral("Continue")));
    question.addButtonWithTitle(qv::localize(QStringLiteral("Cancel")));
    if (question.runModalSheetForWindow(view()->window()) != QVAlert::FirstButtonReturn)
        return false;
    *payee = asked->payee();
    // The user's purpose is cleaned as every reason is.
    *purpose = PaymentReason::normalizeReason(asked->purpose()).value_or(QString());
    // Only a missing payee stops the transfer here.
    if (payee->isEmpty()) {
        alert(qv::localize(QStringLiteral("No SEPA Transfer")), needsPayee);
        return false;
    }
    return true;
}

void QVInfoBank::commitIBAN(const QString &iban)
{
    // One undo step and one save for every document shown.
    if (InspectedDocuments *shown = documents())
        shown->setIban(iban);
    // Refreshed after the write, because the placeholder depends on the documents' new IBANs.
    refreshPlaceholder();
}

QVIBANComboBox *QVInfoBank::ibanField() const
{
    // Each widget is found by its object name in the loaded view. Before the view loads, every
    // lookup gives null, and the callers check for that.
    return viewIfLoaded() ? viewIfLoaded()->findChild<QVIBANComboBox *>(QStringLiteral("ibanField")) : nullptr;
}

QToolButton *QVInfoBank::button() const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QToolButton *>(QStringLiteral("button")) : nullptr;
}

QToolButton *QVInfoBank::menuButton() const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QToolButton *>(QStringLiteral("menuButton")) : nullptr;
}

QWidget *QVInfoBank::dropdownView() const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QWidget *>(QStringLiteral("dropdownView")) : nullptr;
}
