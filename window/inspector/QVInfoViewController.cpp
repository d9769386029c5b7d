#include "window/inspector/QVInfoViewController.h"

#include "window/inspector/InfoEntity.h"
#include "window/inspector/InfoPane.h"
#include "window/inspector/InspectedDocuments.h"
#include "window/inspector/QVComboBox.h"
#include "window/inspector/QVInfoDate.h"
#include "window/inspector/QVInfoDebug.h"
#include "window/inspector/QVInfoGross.h"
#include "window/inspector/QVInfoGrossTextField.h"
#include "window/inspector/QVInfoGuess.h"
#include "window/inspector/QVInfoNotes.h"
#include "window/inspector/QVInfoNotesTextView.h"
#include "window/inspector/QVInfoPayment.h"
#include "window/inspector/QVInfoReference.h"
#include "window/inspector/QVInfoSettings.h"
#include "window/inspector/QVInfoTags.h"
#include "window/inspector/QVInfoTagsTokenField.h"
#include "window/inspector/QVInfoTaxValues.h"
#include "window/inspector/QVViewControllersListedView.h"

#include "gui/widgets/QVActionRouter.h"
#include "gui/widgets/QVClassRegistry.h"
#include "gui/widgets/ViewKit.h"

#include "model/DocumentEntity.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QVMainQueue.h"

#include "kit/Assert.h"
#include "kit/QVLocalize.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
struct PaneRule {
    const char *name;
    const char *defaultKey; // null: always
};
// Stack order; the two developer panes come last and together.
const PaneRule kPanes[] = {
    {"QVInfoInOut", nullptr},         {"QVInfoReference", "showReference"},
    {"QVInfoTitle", "showTitle"},     {"QVInfoDate", nullptr},
    {"QVInfoGross", nullptr},         {"QVInfoTaxValues", "showTax"},
    {"QVInfoSender", "showSender"},   {"QVInfoCategory", "showCategory"},
    {"QVInfoTags", "showTags"},       {"QVInfoNotes", "showNotes"},
    {"QVInfoPayment", "showPayment"}, {"QVInfoBank", "showBank"},
    {"QVInfoSettings", nullptr},
};

QList<QVManagedObjectID> idsOf(const QVariant &object)
{
    if (object.canConvert<QVManagedObjectID>() && object.metaType() == QMetaType::fromType<QVManagedObjectID>())
        return {object.value<QVManagedObjectID>()};
    if (object.metaType() == QMetaType::fromType<QList<QVManagedObjectID>>())
        return object.value<QList<QVManagedObjectID>>();
    return {};
}

template <class T> void registerPane()
{
    QVClassRegistry::registerViewController<T>();
}

void registerPlainPane(const QString &name)
{
    QVClassRegistry::registerViewController(name,
                                            [name] { return std::unique_ptr<QVViewController>(new InfoPane(name)); });
}
} // namespace

QVInfoViewController::QVInfoViewController() = default;

QVInfoViewController::~QVInfoViewController()
{
    removeObservers();
    // The panes let go of the documents before the documents object goes.
    if (QVViewControllersListedView *list = listViewController())
        list->setViewControllersByNames({}, {});
}

void QVInfoViewController::registerClasses()
{
    QVClassRegistry::registerWidget<QVViewControllersListedView>();
    QVClassRegistry::registerWidget<QVComboBox>();
    QVClassRegistry::registerWidget<QVInfoNotesTextView>();
    QVClassRegistry::registerWidget<QVInfoTagsTokenField>();
    QVClassRegistry::registerWidget<QVInfoGrossTextField>();
    QVClassRegistry::registerViewController<QVInfoViewController>();
    registerPlainPane(QStringLiteral("QVInfoInOut"));
    registerPlainPane(QStringLiteral("QVInfoTitle"));
    registerPane<QVInfoReference>();
    registerPane<QVInfoDate>();
    registerPane<QVInfoGross>();
    registerPane<QVInfoTaxValues>();
    QVClassRegistry::registerViewController(QStringLiteral("QVInfoSender"), [] {
        return std::unique_ptr<QVViewController>(new InfoEntity(QStringLiteral("QVInfoSender")));
    });
    QVClassRegistry::registerViewController(QStringLiteral("QVInfoCategory"), [] {
        return std::unique_ptr<QVViewController>(new InfoEntity(QStringLiteral("QVInfoCategory")));
    });
    registerPane<QVInfoTags>();
    registerPane<QVInfoNotes>();
    registerPane<QVInfoPayment>();
    registerPane<QVInfoSettings>();
    registerPane<QVInfoGuess>();
    registerPane<QVInfoDebug>();
}

QStringList QVInfoViewController::paneNamesForDefaults(bool hasDocuments)
{
    QStringList names;
    if (!hasDocuments)
        return names;
    const QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    for (const PaneRule &rule : kPanes)
        if (!rule.defaultKey || defaults.boolForKey(QString::fromLatin1(rule.defaultKey)))
            names.append(QString::fromLatin1(rule.name));
    if (defaults.boolForKey(QStringLiteral("Debug")))
        names << QStringLiteral("QVInfoGuess") << QStringLiteral("QVInfoDebug");
    return names;
}

QVViewControllersListedView *QVInfoViewController::listViewController() const
{
    return viewIfLoaded()
               ? viewIfLoaded()->findChild<QVViewControllersListedView *>(QStringLiteral("listViewController"))
               : nullptr;
}

QAbstractButton *QVInfoViewController::confirmButton() const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QAbstractButton *>(QStringLiteral("confirmButton")) : nullptr;
}

QAbstractButton *QVInfoViewController::rejectButton() const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QAbstractButton *>(QStringLiteral("rejectButton")) : nullptr;
}

void QVInfoViewController::viewDidLoad()
{
    // Confirm moves on to the next document, disabling the button on the confirmed one and rebuilding the panes
    // under it: the keyboard focus went on from button to button to the search field. It stays on the button,
    // ready for the next document.
    if (QAbstractButton *confirm = confirmButton()) {
        connect(confirm, &QAbstractButton::pressed, this, [this, confirm] { m_confirmHadFocus = confirm->hasFocus(); });
        connect(confirm, &QAbstractButton::clicked, this, [this] {
            if (!std::exchange(m_confirmHadFocus, false))
                return;
            QPointer<QVInfoViewController> self(this);
            QVMainQueue::async([self] {
                if (!self)
                    return;
                for (QAbstractButton *button : {self->confirmButton(), self->rejectButton()})
                    if (button && button->isEnabled() && button->isVisible()) {
                        button->setFocus(Qt::OtherFocusReason);
                        return;
                    }
            });
        });
    }
    holdButtonWidths();
    if (listViewController())
        return;
    // A layout without its stack still gets one, so the inspector always has somewhere to put its panes.
    auto *list = new QVViewControllersListedView(view());
    list->setObjectName(QStringLiteral("listViewController"));
    if (auto *box = qobject_cast<QVBoxLayout *>(view()->layout()))
        box->insertWidget(0, list, 1);
}

QList<QVManagedObjectID> QVInfoViewController::documentIDs() const
{
    return m_documents ? m_documents->ids() : QList<QVManagedObjectID>();
}

void QVInfoViewController::setRepresentedObject(const QVariant &object)
{
    QVAssertMainThread();
    const QList<QVManagedObjectID> ids = idsOf(object);
    if (ids == documentIDs() && (m_documents != nullptr) == !ids.isEmpty())
        return;
    if (m_observing)
        removeObservers();
    const int tag = focusedTag();
    QVViewController::setRepresentedObject(object);
    QVManagedObjectContext *context = m_context ? m_context.data() : (library() ? library()->moc() : nullptr);
    // The panes let go of the old documents before these go.
    if (QVViewControllersListedView *list = listViewController())
        list->setViewControllersByNames({}, {});
    m_documents.reset();
    if (!ids.isEmpty() && context)
        m_documents = std::make_unique<InspectedDocuments>(context, ids);
    handleUpdateView();
    if (tag > 0) {
        QPointer<QVInfoViewController> self(this);
        QVMainQueue::async([self, tag] {
            if (self)
                self->restoreFocus(tag);
        });
    }
    if (m_documents)
        addObservers();
}

void QVInfoViewController::handleUpdateView()
{
    QVAssertMainThread();
    QVViewControllersListedView *list = listViewController();
    if (!list) {
        view();
        list = listViewController();
    }
    const QVariant object = m_documents ? QVariant::fromValue<QObject *>(m_documents.get()) : QVariant();
    list->setViewControllersByNames(paneNamesForDefaults(m_documents != nullptr), object);
    // After the panes, the buttons under the stack, left to right as the bar shows them.
    QList<QWidget *> order = list->focusOrder();
    for (QAbstractButton *button : {rejectButton(), confirmButton()})
        if (button && !order.isEmpty()) {
            QWidget::setTabOrder(order.constLast(), button);
            order.append(button);
        }
    // The buttons act on the documents shown, whatever has the focus: a click focuses the button, and from there the
    // chain reaches the list. The window's validation at a focus change would ask from the focus (from a text field
    // "delete" is the field's), so the inspector keeps them: Move to Trash while documents are shown, Confirm as the
    // chain answers for them now (a confirmed document cannot be confirmed again).
    // In the Trash the list's "delete" deletes for good, after a question: the button says so, as the row menu does.
    if (QAbstractButton *reject = rejectButton()) {
        const QList<DocumentEntity *> shown = m_documents ? m_documents->documents() : QList<DocumentEntity *>();
        const bool inTrash = !shown.isEmpty() && std::all_of(shown.cbegin(), shown.cend(),
                                                             [](const DocumentEntity *d) { return d->isArchived(); });
        const QString title =
            qv::localize(inTrash ? QStringLiteral("Delete Permanently…") : QStringLiteral("Move to Trash"));
        if (reject->text() != title) {
            reject->setText(title);
            reject->setAccessibleName(title);
            holdButtonWidths();
        }
    }
    for (QAbstractButton *button : {confirmButton(), rejectButton()}) {
        if (!button)
            continue;
        button->setProperty("qvOwnerValidates", true);
        if (button == confirmButton() && m_documents)
            QVActionRouter::validateItem(button);
        else
            button->setEnabled(m_documents != nullptr);
    }
}

void QVInfoViewController::handleUpdateBusy(const QVNotification &notification)
{
    const QVariant id = notification.object.toMap().value(QStringLiteral("docID"));
    if (!m_documents || !id.isValid())
        return;
    if (m_documents->ids().contains(id.value<QVManagedObjectID>()))
        handleUpdateView();
}

void QVInfoViewController::handleFlagsChanged()
{
    QAbstractButton *button = confirmButton();
    if (!button || !QVUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("showPayment")))
        return;
    button->setText(qv::optionKeyIsDown() ? qv::localize(QStringLiteral("Confirm and Paid"))
                                          : qv::localize(QStringLiteral("Confirm and Next")));
    holdButtonWidths();
}

void QVInfoViewController::holdButtonWidths()
{
    // The style sizes a button to its text with less than its own margin ("Bestätigen und weiter" touched the
    // frame), and Confirm's text changes while Alt is held: each button takes its longest text with the margin on
    // both sides, so that the text keeps clear of the frame and the button does not jump.
    const bool payment = QVUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("showPayment"));
    for (QAbstractButton *each : {confirmButton(), rejectButton()}) {
        auto *button = qobject_cast<QPushButton *>(each);
        if (!button)
            continue;
        QStringList texts{button->text()};
        if (payment && button == confirmButton())
            texts << qv::localize(QStringLiteral("Confirm and Next"))
                  << qv::localize(QStringLiteral("Confirm and Paid"));
        int widest = 0;
        for (const QString &text : std::as_const(texts))
            widest = std::max(widest, button->fontMetrics().size(Qt::TextShowMnemonic, text).width());
        QStyleOptionButton option;
        option.initFrom(button);
        option.features = button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
        const QStyle *style = button->style();
        const int frame =
            option.rect.width() - style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
        button->setMinimumWidth(widest + 2 * margin + frame);
    }
}

void QVInfoViewController::addObservers()
{
    auto &center = QVNotificationCenter::defaultCenter();
    center.addObserver(this, NOTIFICATION_shouldUpdateView, [this](const QVNotification &) { handleUpdateView(); });
    center.addObserver(this, NOTIFICATION_didImportItem,
                       [this](const QVNotification &notification) { handleUpdateBusy(notification); });
    center.addObserver(this, NOTIFICATION_shouldUpdateConfirmButton,
                       [this](const QVNotification &) { handleFlagsChanged(); });
    m_observing = true;
}

void QVInfoViewController::removeObservers()
{
    QVNotificationCenter::defaultCenter().removeObserver(this);
    m_observing = false;
}

int QVInfoViewController::focusedTag() const
{
    QWidget *root = viewIfLoaded();
    for (QWidget *widget = QApplication::focusWidget(); widget && root && root->isAncestorOf(widget);
         widget = widget->parentWidget()) {
        const QVariant tag = widget->property("tag");
        if (tag.isValid() && tag.toInt() >= 0)
            return tag.toInt();
    }
    return -1;
}

void QVInfoViewController::restoreFocus(int tag)
{
    QWidget *root = viewIfLoaded();
    if (!root)
        return;
    for (QWidget *widget : root->findChildren<QWidget *>())
        if (widget->property("tag").isValid() && widget->property("tag").toInt() == tag && widget->isVisibleTo(root)) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
}
