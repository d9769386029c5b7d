/*
 * Binds a contact, category or tag entity to a layout whose widgets are found by object name:
 * updateFields copies the entity into the title and notes fields and labels the archive button,
 * and commitFields writes edits back when OK is pressed. The view is placed in a popup QFrame that
 * the first show creates and later shows reuse. Archive, delete and OK each end by hiding the
 * frame, and every change they make posts a request for a new sidebar tree.
 */
#include "window/sidebar/QVSettingsPopoverViewController.h"

#include "gui/widgets/QVClassRegistry.h"

#include "model/BaseEntity.h"
#include "model/LibraryPresenter.h"
#include "model/ManagedObjectContextKit.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVLocalize.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QVSettingsPopoverViewController::QVSettingsPopoverViewController(QObject *parent) : QVViewController(parent) {}

QVSettingsPopoverViewController::~QVSettingsPopoverViewController()
{
    // The frame is deleted only while the QPointer still holds it; if it was already destroyed
    // with its parent window, there is nothing to delete.
    if (m_popover) {
        // The view belongs to this controller; take it out of the frame before the frame goes.
        if (QWidget *view = viewIfLoaded())
            view->setParent(nullptr);
        delete m_popover.data();
    }
}

void QVSettingsPopoverViewController::viewDidLoad()
{
    QWidget *root = view();
    // A button missing from the layout leaves its action unconnected; the clicked button is passed
    // as the sender.
    auto connectButton = [&](const char *name, void (QVSettingsPopoverViewController::*slot)(QObject *)) {
        if (auto *button = root->findChild<QPushButton *>(QString::fromLatin1(name)))
            connect(button, &QPushButton::clicked, this, [this, slot, button] { (this->*slot)(button); });
    };
    connectButton("archiveButton", &QVSettingsPopoverViewController::doToggleArchive);
    connectButton("deleteButton", &QVSettingsPopoverViewController::doDelete);
    connectButton("okButton", &QVSettingsPopoverViewController::doOK);
    // setEntity before loading only stores the entity, so the fields are filled here.
    updateFields();
}

void QVSettingsPopoverViewController::setEntity(BaseEntity *entity)
{
    m_entity = entity;
    if (isViewLoaded())
        updateFields();
}

void QVSettingsPopoverViewController::updateFields()
{
    QWidget *root = viewIfLoaded();
    if (!root)
        return;
    if (auto *title = root->findChild<QLineEdit *>(QStringLiteral("titleField")))
        title->setText(m_entity ? m_entity->title() : QString());
    if (auto *notes = root->findChild<QLineEdit *>(QStringLiteral("notesField")))
        notes->setText(m_entity ? m_entity->notes() : QString());
    if (auto *archive = root->findChild<QPushButton *>(QStringLiteral("archiveButton")))
        archive->setText(
            qv::localize(m_entity && m_entity->isArchived() ? QStringLiteral("Unarchive") : QStringLiteral("Archive")));
}

void QVSettingsPopoverViewController::commitFields()
{
    QWidget *root = viewIfLoaded();
    if (!root || !m_entity)
        return;
    bool changed = false;
    if (auto *title = root->findChild<QLineEdit *>(QStringLiteral("titleField"))) {
        // simplified() turns "  Power   bill " into "Power bill"; a blank title keeps the old one.
        const QString text = title->text().simplified();
        if (!text.isEmpty() && text != m_entity->title()) {
            m_entity->setTitle(text);
            changed = true;
        }
    }
    if (auto *notes = root->findChild<QLineEdit *>(QStringLiteral("notesField"))) {
        // Notes are compared as typed, so an emptied field clears them.
        if (notes->text() != m_entity->notes()) {
            m_entity->setNotes(notes->text());
            changed = true;
        }
    }
    // One tree request covers both fields, and none is posted when nothing differed.
    if (changed)
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateTree);
}

void QVSettingsPopoverViewController::showRelativeTo(QWidget *widget, const QRect &rect)
{
    if (!m_popover) {
        // A Qt::Popup closes when the user clicks outside it; parenting it to the widget's window
        // ties its life to that window, and a null widget gives a top-level popup.
        m_popover = new QFrame(widget ? widget->window() : nullptr, Qt::Popup);
        m_popover->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(m_popover);
        layout->setContentsMargins(8, 8, 8, 8);
        // Moves the view into the frame; later calls keep it there and only resize and move the
        // frame.
        layout->addWidget(view());
    }
    m_popover->adjustSize();
    // The anchor is 4 pixels right of the rectangle and level with its top; the frame is then
    // raised by a third of its height, e.g. a 90-pixel-high frame starts 30 pixels above the
    // anchor.
    const QPoint anchor = widget ? widget->mapToGlobal(QPoint(rect.right() + 4, rect.top())) : QPoint();
    m_popover->move(anchor.x(), anchor.y() - m_popover->height() / 3);
    m_popover->show();
}

void QVSettingsPopoverViewController::close()
{
    if (m_popover)
        m_popover->hide();
}

void QVSettingsPopoverViewController::doToggleArchive(QObject *sender)
{
    Q_UNUSED(sender)
    if (m_entity)
        m_entity->setArchived(!m_entity->isArchived());
    close();
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateTree);
}

void QVSettingsPopoverViewController::doDelete(QObject *sender)
{
    Q_UNUSED(sender)
    if (!m_entity)
        return;
    // The prefix is the runtime class name, so each of the three subclasses looks up its own
    // strings.
    const QString prefix = QString::fromLatin1(metaObject()->className());
    LibraryPresenter::Alert alert;
    alert.style = LibraryPresenter::Style::Warning;
    // The translated text keeps the "%@" marker, which the title replaces only after translation.
    alert.message = qv::localizeWithPrefix(QStringLiteral("Are you sure you want to delete \"%@\"?"), prefix)
                        .replace(QStringLiteral("%@"), m_entity->title());
    const QString yes = qv::localizeWithPrefix(QStringLiteral("Yes"), prefix);
    alert.buttons = {yes, qv::localizeWithPrefix(QStringLiteral("No"), prefix)};
    // The answer is compared with the localized "Yes", so any other answer leaves the entity
    // untouched.
    if (LibraryPresenter::ask(alert) != yes)
        return;
    QVManagedObjectContext *moc = m_entity->managedObjectContext();
    // An entity without a context is not deleted, but it is still forgotten and the popover still
    // closes.
    if (moc) {
        moc->deleteObject(m_entity);
        qv::saveAndHandleError(*moc);
    }
    // Clearing the entity makes later archive, delete or OK presses on this popover do nothing to
    // it.
    m_entity = nullptr;
    close();
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateTree);
}

void QVSettingsPopoverViewController::doOK(QObject *sender)
{
    Q_UNUSED(sender)
    commitFields();
    close();
}

void qv::registerSidebarClasses()
{
    // Repeated calls return early, so each class is registered only once.
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    QVClassRegistry::registerViewController<QVSettingsSenderViewController>();
    QVClassRegistry::registerViewController<QVSettingsCategoryViewController>();
    QVClassRegistry::registerViewController<QVSettingsTagViewController>();
}
