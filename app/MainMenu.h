#pragma once
// The program's main menu, put into each of its top-level windows. Every command is listed once with its action
// name, standard shortcut and enabling rule. The Edit menu's commands and full screen go along the window's
// action chain (the focused field, the list, the window's undo manager), which also enables them. Every menu and
// item gets a mnemonic; F10 opens the first menu.

#include <QChar>
#include <QSet>
#include <QString>
#include <QStringList>

class QMainWindow;
class QMenu;
class QMenuBar;
class QVAppDelegate;

class MainMenu {
public:
    // The delegate whose commands the items run; none: every item of the delegate is disabled.
    static void setDelegate(QVAppDelegate *delegate);
    static QVAppDelegate *delegate();

    // Fills the window's menu bar.
    static void installInto(QMainWindow *window);
    static void fill(QMenuBar *menuBar);

    // Whether the command with this action name is shown and enabled now.
    static bool isVisible(const QString &action);
    static bool isEnabled(const QString &action);
    // The user default holding the web address a link command opens (help, newsletter, videos, the two social
    // pages); "" for other commands. Without an address there the command is disabled.
    static QString linkDefaultsKey(const QString &action);
    // The action names of every command, in menu order.
    static QStringList actions();
    // Gives every menu of the bar and every item a mnemonic of its own (the first free letter starting a word,
    // else any free letter); titles that have one keep it. Run again after adding a menu.
    static void addMnemonics(QMenuBar *menuBar);
    static QString withMnemonic(const QString &title, QSet<QChar> &used);
    // The titles of one menu, each with a letter of its own as far as their letters allow (a letter starting a word
    // where one is free): a menu of twenty titles runs out of letters when each takes the first free one in turn.
    static QStringList withMnemonics(const QStringList &titles);
    // The items of a row's menu, each with a letter of its own (withMnemonics over their titles).
    static void addMnemonics(QMenu *menu);
};
