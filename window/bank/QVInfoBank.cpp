#include "window/bank/QVInfoBank.h"

#include "window/bank/QVIBANComboBox.h"
#include "window/bank/QVIBANTextField.h"

#include "kit/widgets/QVAlert.h"
#include "kit/widgets/QVClassRegistry.h"

#include "model/DocumentEntity.h"
#include "model/PaymentReason.h"
#include "model/PaymentRequest.h"
#include "model/QVLibraryWindowHooks.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloSettings.h"
#include "model/SepaCreditTransfer.h"

#include "platform/apps/DesktopApps.h"
#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/notify/QVNotificationNames.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVCoercion.h"
#include "kit/QVLocalize.h"
#include "kit/QVLog.h"

#include <QFileDialog>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <optional>

namespace {
const QString kSepa = PaymentRequest::kSepa;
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

std::optional<QStringList> &installedApps()
{
    static std::optional<QStringList> s_installed;
    return s_installed;
}

QVInfoBank::SavePanel &savePanel()
{
    static QVInfoBank::SavePanel s_panel = [](QWidget *window, const QString &proposedName) {
        QFileDialog dialog(window, qv::localize(QStringLiteral("Save Transfer")));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(qv::localize(QStringLiteral("XML files (*.xml)")));
        dialog.setDefaultSuffix(QStringLiteral("xml"));
        dialog.selectFile(proposedName);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };
    return s_panel;
}

QIcon iconOfApp(const DesktopApp &app)
{
    if (app.iconName.startsWith(QLatin1Char('/')))
        return QIcon(app.iconName);
    return QIcon::fromTheme(app.iconName, QIcon::fromTheme(QStringLiteral("applications-office")));
}

// The SEPA way's image: a card with two arrows, drawn for the sizes asked.
QIcon sepaIcon()
{
    QIcon icon;
    for (const int size : {16, 20, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 32.0, size / 32.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1f, 0x4f, 0xa3));
        painter.drawRoundedRect(QRectF(2, 6, 28, 20), 3, 3);
        QPen arrow(QColor(0xff, 0xd2, 0x3f), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(arrow);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF({QPointF(17, 10), QPointF(20, 13), QPointF(8, 13)}));
        painter.drawPolyline(QPolygonF({QPointF(15, 22), QPointF(12, 19), QPointF(24, 19)}));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
} // namespace

QVInfoBank::QVInfoBank() = default;

void QVInfoBank::registerClasses()
{
    QVClassRegistry::registerViewController<QVInfoBank>();
    QVClassRegistry::registerWidget<QVIBANComboBox>();
    QVClassRegistry::registerWidget<QVIBANTextField>();
}

QVInfoBank::~QVInfoBank()
{
    removeObservers();
}

QStringList QVInfoBank::supportedBankingApps()
{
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
    return s_receivers > 0;
}

void QVInfoBank::forgetSupportedBankingApps()
{
    installedApps().reset();
}

void QVInfoBank::setSavePanel(SavePanel panel)
{
    savePanel() = std::move(panel);
}

void QVInfoBank::setRepresentedObject(const QVariant &object)
{
    DocumentEntity *document = nullptr;
    if (object.canConvert<QVManagedObject *>()) {
        auto *managed = object.value<QVManagedObject *>();
        if (managed && managed->entityName() == DocumentEntity::entityName())
            document = static_cast<DocumentEntity *>(managed);
    } else if (object.metaType() == QMetaType::fromType<QVManagedObjectID>()) {
        QVManagedObjectContext *context = library() ? library()->moc() : nullptr;
        QVManagedObject *managed = context ? context->existingObject(object.value<QVManagedObjectID>()) : nullptr;
        if (managed && managed->entityName() == DocumentEntity::entityName())
            document = static_cast<DocumentEntity *>(managed);
    } else if (QObject *holder = object.value<QObject *>()) {
        QVManagedObject *managed = nullptr;
        if (QMetaObject::invokeMethod(holder, "document", Qt::DirectConnection,
                                      Q_RETURN_ARG(QVManagedObject *, managed)) &&
            managed && managed->entityName() == DocumentEntity::entityName())
            document = static_cast<DocumentEntity *>(managed);
    }
    if (m_observing)
        removeObservers();
    m_document = document;
    QVViewController::setRepresentedObject(document ? object : QVariant());
    if (m_document)
        addObservers();
}

DocumentEntity *QVInfoBank::document() const
{
    return m_document;
}

QStringList QVInfoBank::ibans() const
{
    if (!m_document)
        return {};
    const QStringList offered = PaymentRequest::ibans(*m_document);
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
    return m_document ? PaymentRequest::defaultIBAN(*m_document) : QString();
}

QString QVInfoBank::iban() const
{
    return m_document ? PaymentRequest::payIBAN(*m_document) : QString();
}

QStringList QVInfoBank::ways() const
{
    QStringList result;
    if (QToolButton *chooser = menuButton(); chooser && chooser->menu())
        for (QAction *item : chooser->menu()->actions())
            result.append(item->data().toString());
    return result;
}

void QVInfoBank::viewDidLoad()
{
    if (QToolButton *pay = button()) {
        connect(pay, &QAbstractButton::clicked, this, [this, pay] { doPayment(pay); });
    }
    if (QToolButton *chooser = menuButton()) {
        chooser->setPopupMode(QToolButton::InstantPopup);
        chooser->setMenu(new QMenu(chooser));
    }
    if (auto *help = view()->findChild<QAbstractButton *>(QStringLiteral("helpButton"))) {
        help->setIcon(QIcon::fromTheme(QStringLiteral("help-browser")));
        connect(help, &QAbstractButton::clicked, this, [this, help] { doShowBankingHelp(help); });
    }
    if (QVIBANComboBox *field = ibanField())
        connect(field, &QVIBANComboBox::committed, this, &QVInfoBank::commitIBAN);
    if (m_document)
        updateButtons();
}

void QVInfoBank::addObservers()
{
    if (!m_observing) {
        QVNotificationCenter::defaultCenter().addObserver(this, NOTIFICATION_shouldPerformPayment,
                                                          [this](const QVNotification &n) { handlePayment(n); });
        m_observing = true;
        ++s_receivers;
    }
    updateButtons();
}

void QVInfoBank::removeObservers()
{
    QVNotificationCenter::defaultCenter().removeObserver(this);
    if (m_observing)
        --s_receivers;
    m_observing = false;
}

void QVInfoBank::refreshPlaceholder()
{
    if (QVIBANComboBox *field = ibanField()) {
        const QString fallback = defaultIBAN();
        field->setDynamicPlaceholderString(fallback.isEmpty() ? qv::localize(QStringLiteral("IBAN")) : fallback);
    }
}

void QVInfoBank::updateButtons()
{
    if (!isViewLoaded())
        return;
    if (QVIBANComboBox *field = ibanField()) {
        const QStringList offered = ibans();
        field->blockSignals(true);
        field->clear();
        field->addItems(offered);
        field->setIBAN(m_document ? m_document->iban() : QString());
        field->blockSignals(false);
        field->setEnabled(m_document != nullptr);
    }
    refreshPlaceholder();

    QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    const QString stored = defaults.stringForKey(kPayAppKey);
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
        QAction *item = menu ? menu->addAction(icon, title) : new QAction(icon, title, this);
        item->setData(candidate);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { handleChange(item); });
        if (!first)
            first = item;
        if (candidate == stored) {
            matched = true;
            item->setChecked(true);
            if (pay) {
                pay->setIcon(icon);
                pay->setToolTip(qv::localize(QStringLiteral("Pay with %1")).arg(title));
            }
        }
    }
    if (!matched && first) {
        first->setChecked(true);
        if (pay) {
            pay->setIcon(first->icon());
            pay->setToolTip(qv::localize(QStringLiteral("Pay with %1")).arg(first->text()));
        }
        defaults.setObjectForKey(first->data().toString(), kPayAppKey);
        defaults.synchronize();
    }
    m_hasMenu = menu && menu->actions().size() > 1;
    if (QWidget *dropdown = dropdownView())
        dropdown->setVisible(m_hasMenu);
    if (pay)
        pay->setEnabled(m_document != nullptr);
}

void QVInfoBank::handleChange(QObject *item)
{
    QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    const auto *action = qobject_cast<QAction *>(item);
    const QString way = action ? action->data().toString() : QString();
    if (way.isEmpty())
        defaults.removeObjectForKey(kPayAppKey);
    else
        defaults.setObjectForKey(way, kPayAppKey);
    defaults.synchronize();
    updateButtons();
}

void QVInfoBank::doPayment(QObject *sender)
{
    Q_UNUSED(sender)
    if (!m_document)
        return;
    paymentWithReason(PaymentRequest::reasonForDocument(*m_document));
}

void QVInfoBank::handlePayment(const QVNotification &notification)
{
    paymentWithReason(qv::toString(notification.object));
}

void QVInfoBank::doShowBankingHelp(QObject *sender)
{
    Q_UNUSED(sender)
    QVLibraryWindowHooks::openURL(
        QUrl(qv::localize(QStringLiteral("https://www.morvask.com/ordalo/help/banking.html"))));
}

void QVInfoBank::alert(const QString &message, const QString &informative)
{
    QVAlert alert;
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    alert.addButtonWithTitle(qv::localize(QStringLiteral("OK")));
    alert.runModalSheetForWindow(view()->window());
}

void QVInfoBank::paymentWithReason(const QString &reason)
{
    if (!m_document)
        return;
    if (!PaymentRequest::isPayable(*m_document)) {
        alert(qv::localize(QStringLiteral("No Payment Possible")),
              qv::localize(QStringLiteral("Only an expense with an amount above 0 can be paid.")));
        return;
    }
    const QString normalized = PaymentReason::normalizeReason(reason).value_or(QString());
    const QString way = QVUserDefaults::standardUserDefaults().stringForKey(kPayAppKey);
    if (way.isEmpty()) {
        doShowBankingHelp(nullptr);
        return;
    }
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
    const QUrl url = PaymentRequest::urlForApplication(applicationId, *m_document, reason);
    QVLogInfo(QStringLiteral("Starting payment request with %1").arg(applicationId));
    QVLogDebug(QStringLiteral("Starting payment request with URL: %1").arg(url.toString(QUrl::FullyEncoded)));
    QVError error;
    if (!DesktopApps::launch(applicationId, {url}, &error))
        alert(qv::localize(QStringLiteral("The banking application could not be opened")),
              error.localizedDescription());
}

void QVInfoBank::paymentWithSEPA(const QString &reason)
{
    QVOrdaloLibrary *library = this->library();
    QVOrdaloSettings *settings = library ? library->settings() : nullptr;
    const QString debtorName =
        settings ? qv::toString(settings->objectForKey(QStringLiteral("SepaDebitorName"))) : QString();
    const QString debtorIBAN =
        settings ? qv::toString(settings->objectForKey(QStringLiteral("SepaDebitorIBAN"))) : QString();
    if (debtorName.trimmed().isEmpty() || debtorIBAN.trimmed().isEmpty()) {
        QVAlert setup;
        setup.setAlertStyle(QVLibraryPresenter::Style::Warning);
        setup.setMessageText(qv::localize(QStringLiteral("SEPA Setup")));
        setup.setInformativeText(
            qv::localize(QStringLiteral("Debitor name and IBAN are required settings for SEPA support.")));
        setup.addButtonWithTitle(qv::localize(QStringLiteral("Open settings")));
        setup.runModalSheetForWindow(view()->window());
        // Whatever the answer, the banking settings open.
        QVUserDefaults::standardUserDefaults().setObjectForKey(kSettingsPane, QStringLiteral("LastSetting"));
        if (library)
            library->doShowSettings();
        return;
    }
    if (iban().isEmpty()) {
        alert(qv::localize(QStringLiteral("IBAN is missing")),
              qv::localize(QStringLiteral("The IBAN is required to generate a SEPA XML transaction request.")));
        return;
    }
    QVError error;
    const QString xml =
        SepaCreditTransfer::xml(PaymentRequest::sepaTransfer(*m_document, reason, debtorName, debtorIBAN), &error);
    if (xml.isEmpty()) {
        alert(qv::localize(QStringLiteral("No SEPA Transfer")), error.localizedDescription());
        return;
    }
    QVLogDebug(QStringLiteral("Result XML: %1").arg(xml));
    const QString path = savePanel()(view()->window(), qv::localize(QStringLiteral("sepa")) + QStringLiteral(".xml"));
    if (path.isEmpty())
        return;
    if (!SepaCreditTransfer::write(xml, path, &error))
        alert(qv::localize(QStringLiteral("The transfer file could not be saved")), error.localizedDescription());
}

void QVInfoBank::commitIBAN(const QString &iban)
{
    if (!m_document)
        return;
    m_document->setIban(iban);
    if (QVManagedObjectContext *context = m_document->managedObjectContext()) {
        QVError error;
        if (!context->save(&error))
            QVLogError(QStringLiteral("The IBAN could not be saved: %1").arg(error.toString()));
    }
    refreshPlaceholder();
}

QVIBANComboBox *QVInfoBank::ibanField() const
{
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
