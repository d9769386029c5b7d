#pragma once
// The filter bar above the document list: up to five choices (period, category, contact, tag and features),
// each a predicate; the bar's predicate is the AND of the chosen ones. A button whose choice the node already
// implies is hidden, and every new node resets all five.

#include "window/list/ListNode.h"

#include "gui/widgets/QVViewController.h"

#include <QDateTime>
#include <QPointer>
#include <optional>

#include "window/list/QVFilterButton.h"
#include "window/list/QVFilterView.h"

class QVFilterViewController : public QVViewController {
    Q_OBJECT
public:
    using QVViewController::QVViewController;
    void configure() override;

    // The node of the list; a valid node rebuilds every menu and resets every button.
    void setNode(const ListNode &node);
    const ListNode &node() const { return m_node; }
    void updateFilters();

    // The AND of the shown buttons' choices; nullopt when none has one.
    std::optional<QVPredicate> predicate() const;

    QVFilterView *filterView() const { return m_filterView; }
    QVFilterButton *buttonPeriod() const { return m_buttonPeriod; }
    QVFilterButton *buttonCategory() const { return m_buttonCategory; }
    QVFilterButton *buttonContact() const { return m_buttonContact; }
    QVFilterButton *buttonTag() const { return m_buttonTag; }
    QVFilterButton *buttonAmount() const { return m_buttonAmount; }
    QList<QVFilterButton *> allButtons() const;

    // The period menu's dates are taken from this clock (tests set one).
    void setNow(const QDateTime &now) { m_now = now; }

    // Makes the bar's classes known to the layout loader.
    static void registerClasses();

signals:
    void predicateChanged();

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;

private:
    void showPeriod();
    void showCategory();
    void showContact();
    void showTag();
    void showAmount();
    void startMenu(QVFilterButton *button, const QString &name);
    void finishMenu(QVFilterButton *button);
    void addTimeStepMenuItems(QVFilterButton *button, const QDateTime &now, int stepMode);
    void addEntityItems(QVFilterButton *button, const QString &entityName, const QString &format);

    ListNode m_node;
    QPointer<QVFilterView> m_filterView;
    QPointer<QVFilterButton> m_buttonPeriod;
    QPointer<QVFilterButton> m_buttonCategory;
    QPointer<QVFilterButton> m_buttonContact;
    QPointer<QVFilterButton> m_buttonTag;
    QPointer<QVFilterButton> m_buttonAmount;
    QList<QVFilterButton *> m_activeButtons;
    QDateTime m_now;
    bool m_rebuilding = false;
};
