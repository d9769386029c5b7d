/*
 * Builds the settings window's content. When the view loads, it makes one controller per pane name
 * through the class registry, keeps only the ones it could make, and lists their titles in the
 * list widget. Choosing a row puts that pane in the container and moves the window's supplemental
 * action target from the old pane to the new one. It also stores the pane's name under the
 * last-setting default, which viewWillAppear reads back to choose the row again. paneController
 * relies on the pane names and controllers staying index-aligned.
 */
#include "window/settings/QVSettingsViewController.h"

#include "gui/widgets/QVClassRegistry.h"
#include "gui/widgets/QVView.h"
#include "gui/widgets/QVWindow.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QHash>
#include <QListWidget>

QVSettingsViewController::QVSettingsViewController() = default;

QVSettingsViewController::~QVSettingsViewController()
{
    // The container refers to the pane on screen; let it go before the panes do.
    if (QVView *container = containerView())
        container->setViewController(nullptr);
}

QStringList QVSettingsViewController::defaultPaneNames()
{
    // The class names are the keys of the panes' titles (paneTitle).
    static const char *const kNames[] = {QT_TRID_NOOP("QVSettingsImport"),         QT_TRID_NOOP("QVSettingsFields"),
                                         QT_TRID_NOOP("QVSettingsTrackedFolders"), QT_TRID_NOOP("QVSettingsExport"),
                                         QT_TRID_NOOP("QVSettingsReminders"),      QT_TRID_NOOP("QVSettingsBanking"),
                                         QT_TRID_NOOP("QVSettingsUpdates")};
    // QT_TRID_NOOP only marks the ids and expands to the same literal, so each entry is the plain
    // class name.
    QStringList names;
    for (const char *name : kNames)
        names.append(QString::fromLatin1(name));
    return names;
}

QString QVSettingsViewController::paneTitle(const QString &name)
{
    // The class name is the key of the title; English reads the names below.
    QString translated = qv::localizedStringWithPrefix(name, QStringLiteral("QVSettingsViewController"));
    // Only a null result falls through to English; a non-null translation is returned as it is,
    // even when empty.
    if (!translated.isNull())
        return translated;
    static const QHash<QString, QString> s_english{
        {QStringLiteral("QVSettingsImport"), QStringLiteral("Import")},
        {QStringLiteral("QVSettingsFields"), QStringLiteral("Fields")},
        {QStringLiteral("QVSettingsTrackedFolders"), QStringLiteral("Watched Folders")},
        {QStringLiteral("QVSettingsExport"), QStringLiteral("Export Templates")},
        {QStringLiteral("QVSettingsReminders"), QStringLiteral("Reminders")},
        {QStringLiteral("QVSettingsBanking"), QStringLiteral("Banking")},
        {QStringLiteral("QVSettingsUpdates"), QStringLiteral("Updates")},
    };
    // An unknown name serves as its own title: "Foo" gives "Foo".
    return s_english.value(name, name);
}

QList<QVViewController *> QVSettingsViewController::viewControllers() const
{
    QList<QVViewController *> list;
    for (const auto &controller : m_viewControllers)
        list.append(controller.get());
    return list;
}

QVViewController *QVSettingsViewController::paneController(const QString &name) const
{
    const qsizetype row = m_paneNames.indexOf(name);
    // indexOf gives -1 for an unknown name, and the bound check turns that into null. Because
    // viewDidLoad drops names it could not make, row i of the names is controller i.
    return row >= 0 && row < qsizetype(m_viewControllers.size()) ? m_viewControllers[size_t(row)].get() : nullptr;
}

QListWidget *QVSettingsViewController::tableView() const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QListWidget *>(QStringLiteral("tableView")) : nullptr;
}

QVView *QVSettingsViewController::containerView() const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QVView *>(QStringLiteral("containerView")) : nullptr;
}

void QVSettingsViewController::viewDidLoad()
{
    m_paneNames = defaultPaneNames();
    QStringList made;
    // The bare class name is tried first, then the prefixed one; a pane that neither makes is
    // logged and left out.
    for (const QString &name : std::as_const(m_paneNames)) {
        std::unique_ptr<QVViewController> controller = QVClassRegistry::makeViewController(name);
        if (!controller)
            controller = QVClassRegistry::makeViewController(QStringLiteral("Ordalo.%1").arg(name));
        if (!controller) {
            QVLogError(QStringLiteral("No settings pane %1").arg(name));
            continue;
        }
        controller->setObjectName(name);
        made.append(name);
        m_viewControllers.push_back(std::move(controller));
    }
    // From here m_paneNames holds only made panes, so the list rows, the names and
    // m_viewControllers share indices.
    m_paneNames = made;
    QListWidget *table = tableView();
    if (!table)
        return;
    for (const QString &name : std::as_const(m_paneNames)) {
        auto *item = new QListWidgetItem(paneTitle(name));
        // The row carries the class name, which selectionChanged looks up; the visible title may
        // be translated and could not be used.
        item->setData(Qt::UserRole, name);
        table->addItem(item);
    }
    connect(table, &QListWidget::itemSelectionChanged, this, &QVSettingsViewController::selectionChanged);
}

void QVSettingsViewController::viewWillAppear()
{
    // Loads the view if needed, so the list and the panes exist before a row is chosen.
    view();
    const QString last = QVUserDefaults::standardUserDefaults().stringForKey(kLastSettingKey);
    const qsizetype row = m_paneNames.indexOf(last);
    // A stored name that is missing or no longer among the panes falls back to the first row.
    selectRow(row >= 0 ? int(row) : 0);
}

void QVSettingsViewController::selectRow(int row)
{
    QListWidget *table = tableView();
    if (!table || row < 0 || row >= table->count())
        return;
    table->clearSelection();
    table->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    // The signal does not come when the row was selected already.
    selectionChanged();
}

QString QVSettingsViewController::selectedPaneName() const
{
    return m_shown ? m_shown->objectName() : QString();
}

void QVSettingsViewController::selectionChanged()
{
    QListWidget *table = tableView();
    QVView *container = containerView();
    if (!table || !container)
        return;
    const QList<QListWidgetItem *> selected = table->selectedItems();
    if (selected.isEmpty())
        return;
    QVViewController *pane = paneController(selected.first()->data(Qt::UserRole).toString());
    auto *window = qobject_cast<QVWindow *>(container->window());
    // The old pane stops being a target only when a different pane replaces it; reselecting the
    // same pane keeps it registered.
    if (window && m_shown && m_shown != pane)
        window->unregisterSupplementalTarget(m_shown);
    container->setViewController(pane);
    m_shown = pane;
    if (window && pane)
        window->registerSupplementalTarget(pane);
    // With no pane found an empty name is stored; indexOf then gives -1 on the next appearance,
    // which falls back to row 0.
    QVUserDefaults::standardUserDefaults().setObjectForKey(pane ? pane->objectName() : QString(), kLastSettingKey);
}
