/*
 * Wires the filter bar's five buttons, found by object name in the loaded view, and fills their
 * menus with predicates. Each node change runs updateFilters, which shows only the buttons the
 * node does not already imply and rebuilds every menu, each ending in finishMenu choosing the
 * reset item. It then lays the bar out, reserves room for it and emits predicateChanged once.
 * predicate() ANDs the choices of the shown buttons only, so a hidden button never filters. Period
 * items are dated from setNow's clock when it is set, otherwise from the current time.
 */
#include "window/list/QVFilterViewController.h"

#include "window/list/QVFilterButton.h"
#include "window/list/QVFilterView.h"

#include "app/QVGlobal.h"

#include "model/PeriodPredicate.h"
#include "model/QVOrdaloLibrary.h"

#include "gui/widgets/QVClassRegistry.h"

#include "kit/Date.h"
#include "kit/QVLocalize.h"

namespace {
// Requires the format to parse, since the optional from parse is dereferenced directly.
QVPredicate pred(const QString &format, const QVariantList &arguments = {})
{
    return *QVPredicate::parse(format, arguments);
}
} // namespace

void QVFilterViewController::registerClasses()
{
    // A function-local static runs the registration once per process, however often configure is
    // called.
    static const bool registered = [] {
        QVClassRegistry::registerWidget<QVFilterView>();
        QVClassRegistry::registerWidget<QVFilterButton>();
        return true;
    }();
    Q_UNUSED(registered)
}

void QVFilterViewController::configure()
{
    registerClasses();
}

void QVFilterViewController::viewDidLoad()
{
    QWidget *root = view();
    m_filterView = qobject_cast<QVFilterView *>(root);
    m_buttonPeriod = root->findChild<QVFilterButton *>(QStringLiteral("buttonPeriod"));
    m_buttonCategory = root->findChild<QVFilterButton *>(QStringLiteral("buttonCategory"));
    m_buttonContact = root->findChild<QVFilterButton *>(QStringLiteral("buttonContact"));
    m_buttonTag = root->findChild<QVFilterButton *>(QStringLiteral("buttonTag"));
    m_buttonAmount = root->findChild<QVFilterButton *>(QStringLiteral("buttonAmount"));
    for (QVFilterButton *button : allButtons())
        connect(button, &QVFilterButton::valueChanged, this, [this] {
            // This is suppressed while updateFilters rebuilds the menus, where every finishMenu
            // fires valueChanged; updateFilters emits once at the end instead.
            if (!m_rebuilding)
                emit predicateChanged();
        });
}

void QVFilterViewController::viewDidAppear()
{
    updateFilters();
}

QList<QVFilterButton *> QVFilterViewController::allButtons() const
{
    QList<QVFilterButton *> buttons;
    for (QVFilterButton *button : {m_buttonPeriod.data(), m_buttonCategory.data(), m_buttonContact.data(),
                                   m_buttonTag.data(), m_buttonAmount.data()})
        if (button)
            buttons.append(button);
    return buttons;
}

void QVFilterViewController::setNode(const ListNode &node)
{
    m_node = node;
    if (node.isValid())
        updateFilters();
}

void QVFilterViewController::updateFilters()
{
    view();
    using Kind = ListNode::Kind;
    m_activeButtons.clear();
    // Each node kind hides the button it already implies: journal hides period, category hides
    // category, sender hides contact and tag hides tag. Features always show. Only shown buttons
    // go into m_activeButtons, which predicate() reads.
    const QList<QPair<QVFilterButton *, bool>> shown{{m_buttonPeriod, m_node.kind != Kind::Journal},
                                                     {m_buttonCategory, m_node.kind != Kind::Category},
                                                     {m_buttonContact, m_node.kind != Kind::Sender},
                                                     {m_buttonTag, m_node.kind != Kind::Tag},
                                                     {m_buttonAmount, true}};
    for (const auto &[button, active] : shown) {
        if (!button)
            continue;
        button->setVisible(active);
        if (active)
            m_activeButtons.append(button);
    }
    // Every menu again, each resetting its button, so no choice outlives a node (hidden buttons included).
    m_rebuilding = true;
    showPeriod();
    showCategory();
    showContact();
    showTag();
    showAmount();
    m_rebuilding = false;
    // Layout comes after the rebuild, when each button's title is its own name again, which is the
    // state holdRoomForButtons expects.
    if (m_filterView) {
        m_filterView->updateLayout();
        m_filterView->holdRoomForButtons();
    }
    emit predicateChanged();
}

std::optional<QVPredicate> QVFilterViewController::predicate() const
{
    QList<QVPredicate> values;
    for (const QVFilterButton *button : m_activeButtons)
        if (button->representedObject())
            values.append(*button->representedObject());
    if (values.isEmpty())
        return std::nullopt;
    return QVPredicate::andPredicate(values);
}

void QVFilterViewController::startMenu(QVFilterButton *button, const QString &name)
{
    button->clearMenu();
    button->setButtonName(name);
    // The reset item comes first, so finishMenu's first item is always the reset item as long as
    // the name is not empty.
    button->addItemWithTitle(name, std::nullopt);
    button->addItemWithSeparator();
}

void QVFilterViewController::finishMenu(QVFilterButton *button)
{
    // value(0) is null on an empty menu, and doSetValue ignores null.
    button->doSetValue(button->items().value(0));
}

void QVFilterViewController::addTimeStepMenuItems(QVFilterButton *button, const QDateTime &now, int stepMode)
{
    button->addItemWithSeparator();
    QVGlobal *global = QVGlobal::sharedObject();
    QDateTime date = now;
    for (int i = 0; i < 3; ++i) {
        button->addItemWithTitle(global->titleForDate(date, stepMode), global->predicateForDate(date, stepMode));
        // Each of the three items steps back stepMode months from the last: with 1, the current
        // month and the two before it; with 3, months m, m-3 and m-6. Titles and predicates come
        // from the global helpers.
        date = date.addMonths(-stepMode);
    }
}

void QVFilterViewController::showPeriod()
{
    if (!m_buttonPeriod)
        return;
    QVFilterButton *button = m_buttonPeriod;
    startMenu(button, qv::localized("Period"));
    // setNow's clock is used when valid, so tests get fixed dates.
    const QDateTime now = m_now.isValid() ? m_now : QDateTime::currentDateTime();
    const QDateTime today = qv::dayStart(now);
    // The day ranges are half-open: Today covers today's start up to, but not including,
    // tomorrow's start.
    const QString range = QStringLiteral("date >= %@ AND date  < %@");
    button->addItemWithTitle(qv::localized("Today"), pred(range, {today, qv::dayStart(today.addDays(1))}));
    button->addItemWithTitle(qv::localized("Yesterday"), pred(range, {qv::dayStart(today.addDays(-1)), today}));
    button->addItemWithSeparator();
    // These start at a day boundary, so "30 days" includes all of the day 30 days back and every
    // later date.
    button->addItemWithTitle(qv::localized("30 days"),
                             pred(QStringLiteral("date >= %@"), {qv::dayStart(today.addDays(-30))}));
    button->addItemWithTitle(qv::localized("90 days"),
                             pred(QStringLiteral("date >= %@"), {qv::dayStart(today.addDays(-90))}));
    button->addItemWithTitle(qv::localized("12 months"),
                             pred(QStringLiteral("date >= %@"), {qv::dayStart(today.addYears(-1))}));
    addTimeStepMenuItems(button, now, 1);
    addTimeStepMenuItems(button, now, 3);
    button->addItemWithSeparator();
    // The current year and the two years before it.
    for (int back = 0; back < 3; ++back) {
        const int year = now.date().year() - back;
        button->addItemWithTitle(QString::number(year), qv::predicateWithYear(year));
    }
    finishMenu(button);
}

void QVFilterViewController::addEntityItems(QVFilterButton *button, const QString &entityName, const QString &format)
{
    QVOrdaloLibrary *lib = library();
    if (!lib)
        return;
    // Any entity name other than the category and sender ones falls through to the tags
    // controller.
    QVArrayController *controller = entityName == QLatin1String("CategoryEntity") ? lib->categoriesArrayController()
                                    : entityName == QLatin1String("SenderEntity") ? lib->sendersArrayController()
                                                                                  : lib->tagsArrayController();
    // Without a library or controller, the menu keeps only its reset item.
    if (!controller)
        return;
    for (const QVManagedObject *entity : controller->arrangedObjects()) {
        // Entities with an empty title add no item. Each predicate compares against the entity's
        // object reference.
        button->addItemWithTitle(entity->value(QStringLiteral("title")).toString(),
                                 pred(format, {QVariant::fromValue(entity->objectRef())}));
    }
}

void QVFilterViewController::showCategory()
{
    if (!m_buttonCategory)
        return;
    startMenu(m_buttonCategory, qv::localized("Category"));
    addEntityItems(m_buttonCategory, QStringLiteral("CategoryEntity"), QStringLiteral("category == %@"));
    finishMenu(m_buttonCategory);
}

void QVFilterViewController::showContact()
{
    if (!m_buttonContact)
        return;
    startMenu(m_buttonContact, qv::localized("Contact"));
    addEntityItems(m_buttonContact, QStringLiteral("SenderEntity"), QStringLiteral("sender == %@"));
    finishMenu(m_buttonContact);
}

void QVFilterViewController::showTag()
{
    if (!m_buttonTag)
        return;
    startMenu(m_buttonTag, qv::localized("Tag"));
    addEntityItems(m_buttonTag, QStringLiteral("TagEntity"), QStringLiteral("%@ IN tags"));
    finishMenu(m_buttonTag);
}

void QVFilterViewController::showAmount()
{
    if (!m_buttonAmount)
        return;
    QVFilterButton *button = m_buttonAmount;
    startMenu(button, qv::localized("Features"));
    // Each group pairs a choice with its opposite. The titles are translation ids, looked up when
    // the menu is built.
    const QList<QPair<const char *, const char *>> groups[] = {
        {{QT_TRID_NOOP("Credit"), "credit == TRUE"}, {QT_TRID_NOOP("Debit"), "credit <> TRUE"}},
        {{QT_TRID_NOOP("Starred"), "inbox == TRUE"}, {QT_TRID_NOOP("Not Starred"), "inbox <> TRUE"}},
        {{QT_TRID_NOOP("Paid"), "paymentDate <> nil"}, {QT_TRID_NOOP("Not Paid/filter"), "paymentDate == nil"}},
        {{QT_TRID_NOOP("Confirmed"), "confirmed == TRUE"}, {QT_TRID_NOOP("Not Confirmed"), "confirmed <> TRUE"}},
    };
    bool first = true;
    for (const auto &group : groups) {
        // No separator goes before the first group, because startMenu already ends with one.
        if (!first)
            button->addItemWithSeparator();
        first = false;
        for (const auto &[title, format] : group) {
            QString text = qv::localized(title);
            // Without a translation the key shows: its plain words, without the suffix that keeps it apart.
            if (text == QLatin1String("Not Paid/filter"))
                text = text.section(u'/', 0, 0);
            button->addItemWithTitle(text, pred(QString::fromLatin1(format)));
        }
    }
    finishMenu(button);
}
