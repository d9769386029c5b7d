#pragma once
// One button of the filter bar: a named pop-up of choices, each a predicate, with a first item "All" that
// clears it. It holds one choice at a time; a button with a choice looks pressed and reads "<choice> ▾".

#include "platform/predicate/QVPredicate.h"

#include <QPushButton>
#include <algorithm>
#include <optional>

class QAction;
class QMenu;

class QVFilterButton : public QPushButton {
    Q_OBJECT
public:
    explicit QVFilterButton(QWidget *parent = nullptr);

    // The predicate chosen; nullopt: no filter.
    const std::optional<QVPredicate> &representedObject() const { return m_value; }
    // The button's name, shown while it has no choice ("Period", "Category", ...; localised).
    void setButtonName(const QString &name) { m_name = name; }

    void clearMenu();
    // Adds nothing for an empty title. Without a value the item is the reset item: titled "All", representing
    // the given title (the button's name).
    void addItemWithTitle(const QString &title, const std::optional<QVPredicate> &value);
    void addItemWithSeparator();
    // Takes the item's choice (the reset item clears it), updates the title and the look, lays the bar out
    // again and tells the list.
    void doSetValue(QAction *item);
    QList<QAction *> items() const;
    // As wide as its title needs: the style's minimum button width would leave short names in wide buttons.
    QSize sizeHint() const override;
    // The width at which the title's first `leastLetters` letters are left: narrower than its hint, the title is
    // elided and the whole title is the tooltip.
    QSize minimumSizeHint() const override;
    // The bar gives each button as many as tell its title apart from its neighbours' ("Kategorie" and "Kontakt"
    // were both "K…").
    void setLeastLetters(int letters) { m_leastLetters = std::max(letters, 1); }
    // The title without its triangle.
    QString name() const;

signals:
    void valueChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The title as it fits the button's width, the triangle kept.
    QString shownTitle() const;

    QMenu *m_menu = nullptr;
    std::optional<QVPredicate> m_value;
    QString m_name;
    int m_leastLetters = 1;
};
