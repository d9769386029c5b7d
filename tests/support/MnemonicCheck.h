#pragma once
// The mnemonics of one window as Qt's shortcut map holds them, and the letters two of them share. Qt hands an
// ambiguous Alt+letter from one owner to the next at each press, so a shared letter sends the user's keys to a
// field the user did not mean (the File menu's letter once reached the document's date field on a second press).
// An owner is what grabs a mnemonic: a label with a buddy, a button, a group box, a tab, a title of the menu bar.
// Widgets hidden in the window do not count; disabled ones do, as they are enabled again in place.

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QMenuBar>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

namespace testsupport {

struct MnemonicOwner {
    QKeySequence key;
    QString description; // what the user sees, and where
};

namespace detail {

// The widget as a reader of the test's output finds it: its kind, its name and the pane it sits in.
inline QString placeOf(const QWidget *widget)
{
    QString place = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        place += u' ' + widget->objectName();
    for (const QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        if (up->objectName().startsWith(QLatin1String("QV"))) {
            place += QStringLiteral(" in ") + up->objectName();
            break;
        }
    return place;
}

inline void add(QList<MnemonicOwner> &owners, const QString &text, const QString &place)
{
    const QKeySequence key = QKeySequence::mnemonic(text);
    if (!key.isEmpty())
        owners.append({key, QStringLiteral("\"%1\" (%2)").arg(text, place)});
}

} // namespace detail

// The mnemonics the window's shown widgets register.
inline QList<MnemonicOwner> mnemonicsOf(const QWidget *window)
{
    QList<MnemonicOwner> owners;
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        if (widget->window() != window || !widget->isVisibleTo(window))
            continue;
        const QString place = detail::placeOf(widget);
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            if (label->buddy())
                detail::add(owners, label->text(), place);
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            detail::add(owners, button->text(), place);
        } else if (const auto *box = qobject_cast<const QGroupBox *>(widget)) {
            detail::add(owners, box->title(), place);
        } else if (const auto *tabs = qobject_cast<const QTabBar *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i))
                    detail::add(owners, tabs->tabText(i), place);
        } else if (const auto *bar = qobject_cast<const QMenuBar *>(widget)) {
            // The bar grabs the letter of every title it holds.
            for (const QAction *title : bar->actions())
                if (!title->isSeparator())
                    detail::add(owners, title->text(), QStringLiteral("menu bar"));
        }
    }
    return owners;
}

// One line for each letter that more than one owner of the window takes: "Alt+D: "&Datei" (menu bar), ...".
inline QStringList mnemonicClashes(const QWidget *window)
{
    QMap<QString, QStringList> byKey;
    for (const MnemonicOwner &owner : mnemonicsOf(window))
        byKey[owner.key.toString(QKeySequence::PortableText)].append(owner.description);
    QStringList clashes;
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
        if (it.value().size() > 1)
            clashes.append(it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", ")));
    return clashes;
}

} // namespace testsupport
