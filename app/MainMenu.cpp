#include "app/MainMenu.h"

#include "app/ImportPanel.h"
#include "app/QVAppDelegate.h"
#include "app/QVUpdater.h"
#include "app/QVWorkspace.h"
#include "app/RecentLibraries.h"
#include "app/SupportForm.h"

#include "gui/console/QVJavascriptLogger.h"
#include "gui/scanner/QVScannerHelper.h"
#include "import/QVImport.h"
#include "scripting/QVJavascript.h"

#include "model/LibraryPresenter.h"
#include "model/LibraryWindowHooks.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"
#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include "gui/widgets/QVActionRouter.h"

#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>

#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

QPointer<QVAppDelegate> s_delegate;

// Which rule enables a command.
enum class Rule {
    Always,      // a command of the shell itself
    Library,     // needs an open library
    Scanner,     // needs a library and a known scanner
    Consolidate, // shown only while the open library is not consolidated
    Debug,       // shown only in developer mode
    Settings,    // needs a library and the settings window
    Link,        // needs the address of its page in the user defaults
    Updates,     // needs the updater
    Routed,      // goes along the window's action chain (focus, window, controllers on screen), which enables it
};

// The menus' and items' English titles, translated when the menu is made.
struct Command {
    const char *menu;
    const char *title;
    const char *action;
    QKeySequence::StandardKey key;
    Rule rule;
    const char *extraKey = nullptr; // a key of its own besides the standard one
};

const std::vector<Command> &commands()
{
    using K = QKeySequence;
    static const std::vector<Command> s_commands = {
        {QT_TRID_NOOP("File"), QT_TRID_NOOP("New Library…"), "doCreateNewDocument", K::UnknownKey, Rule::Always},
        {QT_TRID_NOOP("File"), QT_TRID_NOOP("Open Library…"), "doOpenDocument", K::Open, Rule::Always},
        {QT_TRID_NOOP("File"), QT_TRID_NOOP("Open Default Library"), "doOpenDefaultDocument", K::UnknownKey,
         Rule::Always},
        {QT_TRID_NOOP("File"), QT_TRID_NOOP("Import Files…"), "doImportFiles", K::UnknownKey, Rule::Library},
        {QT_TRID_NOOP("File"), QT_TRID_NOOP("Import from Scanner…"), "doImportFromScanner", K::UnknownKey,
         Rule::Scanner},
        {QT_TRID_NOOP("File"), QT_TRID_NOOP("Consolidate Files"), "doConsolidateFiles", K::UnknownKey,
         Rule::Consolidate},
        {QT_TRID_NOOP("File"), QT_TRID_NOOP("Export…"), "doExport", K::UnknownKey, Rule::Library},
        {QT_TRID_NOOP("File"), QT_TRID_NOOP("Report…"), "doReport", K::Print, Rule::Library},
        {QT_TRID_NOOP("File"), QT_TRID_NOOP("Library Settings…"), "doShowSettings", K::Preferences, Rule::Settings},
        {QT_TRID_NOOP("File"), QT_TRID_NOOP("Close"), "performClose", K::Close, Rule::Always},
        {QT_TRID_NOOP("File"), QT_TRID_NOOP("Quit"), "doQuit", K::Quit, Rule::Always},
        {QT_TRID_NOOP("Edit"), QT_TRID_NOOP("Undo"), "undo", K::Undo, Rule::Routed},
        {QT_TRID_NOOP("Edit"), QT_TRID_NOOP("Redo"), "redo", K::Redo, Rule::Routed},
        {QT_TRID_NOOP("Edit"), QT_TRID_NOOP("Cut"), "cut", K::Cut, Rule::Routed},
        {QT_TRID_NOOP("Edit"), QT_TRID_NOOP("Copy"), "copy", K::Copy, Rule::Routed},
        {QT_TRID_NOOP("Edit"), QT_TRID_NOOP("Paste"), "paste", K::Paste, Rule::Routed},
        {QT_TRID_NOOP("Edit"), QT_TRID_NOOP("Delete"), "delete", K::Delete, Rule::Routed},
        {QT_TRID_NOOP("Edit"), QT_TRID_NOOP("Select All"), "selectAll", K::SelectAll, Rule::Routed},
        {QT_TRID_NOOP("Edit"), QT_TRID_NOOP("Find"), "performFindPanelAction", K::Find, Rule::Routed},
        {QT_TRID_NOOP("View"), QT_TRID_NOOP("Enter Full Screen"), "toggleFullScreen", K::FullScreen, Rule::Routed,
         "F11"},
        {QT_TRID_NOOP("Help"), QT_TRID_NOOP("Ordalo Help"), "doShowHelp", K::HelpContents, Rule::Link},
        {QT_TRID_NOOP("Help"), QT_TRID_NOOP("Support Request…"), "doShowSupportForm", K::UnknownKey, Rule::Always},
        {QT_TRID_NOOP("Help"), QT_TRID_NOOP("Newsletter"), "doShowNewsletter", K::UnknownKey, Rule::Link},
        {QT_TRID_NOOP("Help"), QT_TRID_NOOP("Videos"), "doShowVideos", K::UnknownKey, Rule::Link},
        {QT_TRID_NOOP("Help"), QT_TRID_NOOP("Twitter"), "doShowTwitter", K::UnknownKey, Rule::Link},
        {QT_TRID_NOOP("Help"), QT_TRID_NOOP("Facebook"), "doShowFacebook", K::UnknownKey, Rule::Link},
        {QT_TRID_NOOP("Help"), QT_TRID_NOOP("Check for Updates…"), "checkForUpdates", K::UnknownKey, Rule::Updates},
        {QT_TRID_NOOP("Help"), QT_TRID_NOOP("Check for Beta Updates…"), "checkForBetaUpdates", K::UnknownKey,
         Rule::Updates},
        {QT_TRID_NOOP("Help"), QT_TRID_NOOP("JavaScript Console"), "doShowJavaScriptConsole", K::UnknownKey,
         Rule::Debug},
        {QT_TRID_NOOP("Help"), QT_TRID_NOOP("Crash Test"), "doCrash", K::UnknownKey, Rule::Debug},
        {QT_TRID_NOOP("Help"), QT_TRID_NOOP("About Ordalo"), "doShowAbout", K::UnknownKey, Rule::Always},
    };
    return s_commands;
}

// The commands that start a group of their menu, a separator before them.
bool startsGroup(const QString &action)
{
    static const QSet<QString> s_starts = {
        QStringLiteral("doImportFiles"),
        QStringLiteral("doExport"),
        QStringLiteral("doShowSettings"),
        QStringLiteral("performClose"),
        QStringLiteral("undo"),
        QStringLiteral("cut"),
        QStringLiteral("selectAll"),
        QStringLiteral("doShowSupportForm"),
        QStringLiteral("checkForUpdates"),
        QStringLiteral("doShowJavaScriptConsole"),
        QStringLiteral("doShowAbout"),
    };
    return s_starts.contains(action);
}

// The recently used libraries, filled as the submenu opens; the open library is not among them.
void fillRecentLibraries(QMenu *menu)
{
    menu->clear();
    const QVOrdaloLibrary *open = QVLibraryController::sharedController()->currentLibrary();
    for (const QUrl &url : RecentLibraries::libraries()) {
        if (!url.isLocalFile() ||
            (open && open->fileURL().adjusted(QUrl::StripTrailingSlash) == url.adjusted(QUrl::StripTrailingSlash)))
            continue;
        const QFileInfo library(url.toLocalFile());
        QAction *item = menu->addAction(library.fileName());
        item->setToolTip(library.absoluteFilePath());
        item->setData(url);
        // The open closes this window's library: from the next turn, not inside the menu's own handler.
        QObject::connect(item, &QAction::triggered, menu, [url] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [url] {
                    if (QVAppDelegate *delegate = MainMenu::delegate())
                        delegate->openRecentDocument(url);
                },
                Qt::QueuedConnection);
        });
    }
    if (menu->isEmpty())
        menu->addAction(qv::localize(QStringLiteral("No Recent Libraries")))->setEnabled(false);
}

// Name, version and licence of the program.
void showAbout(QWidget *window)
{
    LibraryPresenter::Alert about;
    about.style = LibraryPresenter::Style::Informational;
    about.message = QStringLiteral(ORDALO_PRODUCT_NAME);
    about.informativeText =
        qv::localize(QStringLiteral("Version %1 (build %2)"))
            .arg(QStringLiteral(ORDALO_SHORT_VERSION), QStringLiteral(ORDALO_BUILD_NUMBER)) +
        QStringLiteral("\n\n") +
        qv::localize(QStringLiteral("Keeps the receipts and invoices of a household or small business in one "
                                    "library and turns each into booked values.")) +
        QStringLiteral("\n\n") +
        qv::localize(QStringLiteral("Free software under the GNU General Public License, version 3 or later."));
    about.buttons = {qv::localize(QStringLiteral("OK"))};
    about.window = window;
    LibraryPresenter::ask(about);
}

const Command *commandFor(const QString &action)
{
    for (const Command &command : commands()) {
        if (action == QLatin1String(command.action))
            return &command;
    }
    return nullptr;
}

// The web page of a link command: the address in its user default, when that is a web address.
QUrl linkAddress(const QString &action)
{
    const QString key = MainMenu::linkDefaultsKey(action);
    if (key.isEmpty())
        return {};
    QString text = QVUserDefaults::standardUserDefaults().stringForKey(key).trimmed();
    // Each language may name its own help page: the address is looked up as a text of its own.
    if (action == QLatin1String("doShowHelp"))
        text = qv::localize(text);
    return QVWorkspace::webAddress(text);
}

bool libraryOpen()
{
    return QVLibraryController::sharedController()->currentLibrary() != nullptr;
}

// The developer console on a context of the program's own, kept for the run, whose console output it shows.
void showJavaScriptConsole()
{
    static QVJavascript *s_context = [] {
        auto *context = new QVJavascript(QCoreApplication::instance());
        context->setDelegate(&QVJavascriptLogger::sharedLogger());
        return context;
    }();
    QVJavascriptLogger::sharedLogger().showConsole(s_context);
}

void perform(const QString &action, QWidget *window, QAction *sender)
{
    if (const Command *command = commandFor(action); command && command->rule == Rule::Routed) {
        // A shortcut runs while the item looks as its menu last showed it: asked again now.
        if (QVActionRouter::validateAction(action, sender, window))
            QVActionRouter::sendAction(action, nullptr, sender, window);
        return;
    }
    if (action == QVScannerHelper::kMenuAction) {
        QVScannerHelper::sharedObject()->doImportFromScanner(sender);
        return;
    }
    QVAppDelegate *delegate = s_delegate;
    if (action == QLatin1String("performClose")) {
        if (window)
            window->close();
        return;
    }
    if (action == QLatin1String("doQuit")) {
        QCoreApplication::quit();
        return;
    }
    if (QVOrdaloLibrary *library = QVLibraryController::sharedController()->currentLibrary()) {
        if (action == QLatin1String("doExport") || action == QLatin1String("doReport")) {
            // What the window shows answers first (the list's selection, else its documents, as its Share menu
            // does); the whole library only where nothing on screen takes the command.
            if (window && QVActionRouter::targetForAction(action, window) &&
                QVActionRouter::sendAction(action, nullptr, sender, window))
                return;
            if (action == QLatin1String("doExport"))
                library->doExport();
            else
                library->doReport();
            return;
        }
        if (action == QLatin1String("doShowSettings")) {
            library->doShowSettings();
            return;
        }
        if (action == QLatin1String("doConsolidateFiles")) {
            if (auto *import = qobject_cast<QVImport *>(library->importService()))
                import->consolidateFiles();
            return;
        }
        if (action == QLatin1String("doImportFiles")) {
            QPointer<QVOrdaloLibrary> target(library);
            ImportPanel::runForWindow(window, [target](const QStringList &paths) {
                if (target && !paths.isEmpty())
                    target->doImport(paths);
            });
            return;
        }
    }
    if (const QUrl page = linkAddress(action); !page.isEmpty()) {
        if (action == QLatin1String("doShowHelp")) {
            QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("open_help"));
            QVWorkspace::openURL(page);
        } else {
            QDesktopServices::openUrl(page);
        }
        return;
    }
    if (action == QLatin1String("doShowSupportForm")) {
        SupportForm::showForWindow(window);
        return;
    }
    if (action == QLatin1String("doShowAbout")) {
        showAbout(window);
        return;
    }
    if (!delegate)
        return;
    if (QVUpdater *updater = delegate->updater()) {
        if (action == QLatin1String("checkForUpdates")) {
            updater->checkForUpdates();
            return;
        }
        if (action == QLatin1String("checkForBetaUpdates")) {
            updater->checkForBetaUpdates();
            return;
        }
    }
    if (action == QLatin1String("doCreateNewDocument"))
        delegate->doCreateNewDocument();
    else if (action == QLatin1String("doOpenDocument"))
        delegate->doOpenDocument();
    else if (action == QLatin1String("doOpenDefaultDocument"))
        delegate->doOpenDefaultDocument();
    else if (action == QLatin1String("doShowJavaScriptConsole"))
        showJavaScriptConsole();
    else if (action == QLatin1String("doCrash"))
        // Exercises the crash reporter: an index out of range that nothing catches.
        throw std::out_of_range("index 666 beyond bounds [0 .. 0] of BOOM!");
}

} // namespace

void MainMenu::setDelegate(QVAppDelegate *delegate)
{
    s_delegate = delegate;
}

QVAppDelegate *MainMenu::delegate()
{
    return s_delegate;
}

QString MainMenu::linkDefaultsKey(const QString &action)
{
    static const QHash<QString, QString> s_keys = {
        {QStringLiteral("doShowHelp"), QStringLiteral("HelpURL")},
        {QStringLiteral("doShowNewsletter"), QStringLiteral("NewsletterURL")},
        {QStringLiteral("doShowVideos"), QStringLiteral("VideosURL")},
        {QStringLiteral("doShowTwitter"), QStringLiteral("TwitterURL")},
        {QStringLiteral("doShowFacebook"), QStringLiteral("FacebookURL")},
    };
    return s_keys.value(action);
}

QStringList MainMenu::actions()
{
    QStringList names;
    for (const Command &command : commands())
        names.append(QLatin1String(command.action));
    return names;
}

bool MainMenu::isVisible(const QString &action)
{
    const Command *command = commandFor(action);
    if (!command)
        return false;
    switch (command->rule) {
    case Rule::Consolidate: {
        if (!libraryOpen())
            return false;
        return !QVLibraryController::sharedController()
                    ->currentLibrary()
                    ->settingForKey(QStringLiteral("isConsolidated"))
                    .toBool();
    }
    case Rule::Debug:
        return QVUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("Debug"));
    case Rule::Link:
        // A page without an address is not offered at all (shown disabled it only puzzled).
        return !linkAddress(action).isEmpty();
    default:
        return true;
    }
}

bool MainMenu::isEnabled(const QString &action)
{
    const Command *command = commandFor(action);
    if (!command || !isVisible(action))
        return false;
    switch (command->rule) {
    case Rule::Always:
    case Rule::Debug:
        return true;
    case Rule::Library:
    case Rule::Consolidate:
        return libraryOpen();
    case Rule::Settings:
        return libraryOpen() && LibraryWindowHooks::settingsWindowFactory() != nullptr;
    case Rule::Link:
        return !linkAddress(action).isEmpty();
    case Rule::Updates:
        return s_delegate && s_delegate->updater();
    case Rule::Scanner: {
        const QVScannerHelper *scanners = QVScannerHelper::existingObject();
        return scanners && !scanners->scanners().isEmpty() && libraryOpen();
    }
    case Rule::Routed: {
        QWidget *window = QApplication::activeWindow();
        return window && QVActionRouter::validateAction(action, nullptr, window);
    }
    }
    return false;
}

void MainMenu::installInto(QMainWindow *window)
{
    fill(window->menuBar());
}

void MainMenu::fill(QMenuBar *menuBar)
{
    QMenu *menu = nullptr;
    QString menuName;
    QWidget *window = menuBar->window();
    for (const Command &command : commands()) {
        if (menuName != QLatin1String(command.menu)) {
            menuName = QLatin1String(command.menu);
            menu = menuBar->addMenu(qv::localize(menuName));
            menu->setObjectName(menuName);
            QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, window] {
                for (QAction *item : menu->actions()) {
                    const QString action = item->objectName();
                    const Command *shown = commandFor(action);
                    if (!shown)
                        continue;
                    item->setVisible(isVisible(action));
                    item->setEnabled(shown->rule == Rule::Routed ? QVActionRouter::validateAction(action, item, window)
                                                                 : isEnabled(action));
                }
            });
            // Shortcuts of routed items stay live while the menu is closed: they are asked when they run.
            QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
                for (QAction *item : menu->actions())
                    if (const Command *shown = commandFor(item->objectName()); shown && shown->rule == Rule::Routed)
                        item->setEnabled(true);
            });
        }
        const QString action = QLatin1String(command.action);
        if (startsGroup(action))
            menu->addSeparator();
        QAction *item = menu->addAction(qv::localized(command.title));
        item->setObjectName(action);
        QList<QKeySequence> keys;
        if (command.key != QKeySequence::UnknownKey)
            keys = QKeySequence::keyBindings(command.key);
        if (command.extraKey && !keys.contains(QKeySequence(QString::fromLatin1(command.extraKey))))
            keys.prepend(QKeySequence(QString::fromLatin1(command.extraKey)));
        item->setShortcuts(keys);
        item->setVisible(isVisible(action));
        item->setEnabled(command.rule == Rule::Routed || isEnabled(action));
        if (command.rule == Rule::Routed) {
            item->setProperty("action", action);
            item->setProperty("qvValidatedWhenRun", true);
        }
        // The scanner item's title and submenu follow the scanners found (its title is rewritten, so it keeps none
        // of the mnemonics given here).
        if (action == QVScannerHelper::kMenuAction) {
            item->setProperty("qvNoMnemonic", true);
            if (const QVScannerHelper *scanners = QVScannerHelper::existingObject())
                scanners->updateMenuItem(item);
        }
        // The command runs on the next turn of the event loop, once the menu has left its own event handler: it
        // may close the window the menu belongs to (a library opened in its place) or run a dialog.
        QObject::connect(
            item, &QAction::triggered, menuBar, [action, window, item] { perform(action, window, item); },
            Qt::QueuedConnection);
        if (action == QLatin1String("doOpenDefaultDocument")) {
            QMenu *recent = menu->addMenu(qv::localize(QStringLiteral("Open Recent")));
            recent->setObjectName(QStringLiteral("openRecentMenu"));
            QObject::connect(recent, &QMenu::aboutToShow, recent, [recent] { fillRecentLibraries(recent); });
        }
    }
    addMnemonics(menuBar);
    // F10 opens the first menu, as on the rest of the desktop.
    auto *openMenus = new QAction(menuBar);
    openMenus->setObjectName(QStringLiteral("openMenuBar"));
    openMenus->setShortcut(QKeySequence(Qt::Key_F10));
    openMenus->setShortcutContext(Qt::WindowShortcut);
    window->addAction(openMenus);
    QObject::connect(openMenus, &QAction::triggered, menuBar, [menuBar] {
        for (QAction *item : menuBar->actions())
            if (item->isVisible() && item->menu()) {
                menuBar->setActiveAction(item);
                return;
            }
    });
}

QString MainMenu::withMnemonic(const QString &title, QSet<QChar> &used)
{
    if (title.contains(u'&'))
        return title;
    // The first letter of a word not taken yet, else any letter not taken yet.
    auto pick = [&](bool wordStartsOnly) -> qsizetype {
        for (qsizetype i = 0; i < title.size(); ++i) {
            const QChar c = title.at(i).toLower();
            if (!c.isLetter() || used.contains(c))
                continue;
            if (wordStartsOnly && i > 0 && !title.at(i - 1).isSpace())
                continue;
            return i;
        }
        return -1;
    };
    qsizetype at = pick(true);
    if (at < 0)
        at = pick(false);
    if (at < 0)
        return title;
    used.insert(title.at(at).toLower());
    return title.left(at) + u'&' + title.mid(at);
}

QStringList MainMenu::withMnemonics(const QStringList &titles)
{
    // Each title's letters, those starting a word first; a title with a mnemonic already keeps it and its letter.
    QList<QList<QChar>> choices(titles.size());
    QList<qsizetype> wordStarts(titles.size(), 0);
    QHash<QChar, qsizetype> owner;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const QString &title = titles.at(i);
        if (const qsizetype at = title.indexOf(u'&'); at >= 0) {
            if (at + 1 < title.size() && title.at(at + 1) != u'&')
                owner.insert(title.at(at + 1).toLower(), i);
            continue;
        }
        QList<QChar> others;
        for (qsizetype at = 0; at < title.size(); ++at) {
            const QChar c = title.at(at).toLower();
            if (!c.isLetter() || choices.at(i).contains(c) || others.contains(c))
                continue;
            if (at == 0 || title.at(at - 1).isSpace())
                choices[i].append(c);
            else
                others.append(c);
        }
        wordStarts[i] = choices.at(i).size();
        choices[i] += others;
    }
    // Titles matched to letters along augmenting paths (Kuhn), a free letter taken before another title is moved:
    // word starts for every title first, then any letter for those left without one.
    const std::function<bool(qsizetype, bool, QSet<QChar> &)> claim = [&](qsizetype i, bool anyLetter,
                                                                          QSet<QChar> &seen) {
        const QList<QChar> letters = choices.at(i).first(anyLetter ? choices.at(i).size() : wordStarts.at(i));
        for (const QChar c : letters)
            if (!owner.contains(c)) {
                owner.insert(c, i);
                return true;
            }
        for (const QChar c : letters) {
            if (seen.contains(c))
                continue;
            seen.insert(c);
            if (claim(owner.value(c), anyLetter, seen)) {
                owner.insert(c, i);
                return true;
            }
        }
        return false;
    };
    QList<bool> matched(titles.size(), false);
    for (const bool anyLetter : {false, true})
        for (qsizetype i = 0; i < titles.size(); ++i)
            if (!matched.at(i) && !choices.at(i).isEmpty()) {
                QSet<QChar> seen;
                matched[i] = claim(i, anyLetter, seen);
            }
    QList<QChar> letterOf(titles.size());
    for (auto it = owner.cbegin(); it != owner.cend(); ++it)
        letterOf[it.value()] = it.key();
    QStringList result;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const QString &title = titles.at(i);
        const QChar letter = letterOf.at(i);
        if (title.contains(u'&') || letter.isNull()) {
            result.append(title);
            continue;
        }
        // The letter where it starts a word, else where it first comes.
        qsizetype at = -1;
        for (qsizetype k = 0; k < title.size() && at < 0; ++k)
            if (title.at(k).toLower() == letter && (k == 0 || title.at(k - 1).isSpace()))
                at = k;
        if (at < 0)
            at = title.toLower().indexOf(letter);
        result.append(title.left(at) + u'&' + title.mid(at));
    }
    return result;
}

namespace {
// The letters taken by titles that already have a mnemonic.
QSet<QChar> takenMnemonics(const QList<QAction *> &items)
{
    QSet<QChar> used;
    for (const QAction *item : items) {
        const QString text = item->text();
        const qsizetype at = text.indexOf(u'&');
        if (at >= 0 && at + 1 < text.size() && text.at(at + 1) != u'&')
            used.insert(text.at(at + 1).toLower());
    }
    return used;
}
} // namespace

void MainMenu::addMnemonics(QMenu *menu)
{
    const QList<QAction *> items = menu->actions();
    QStringList titles;
    for (const QAction *item : items)
        titles.append(item->text());
    titles = withMnemonics(titles);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!items.at(i)->isSeparator())
            items.at(i)->setText(titles.at(i));
}

void MainMenu::addMnemonics(QMenuBar *menuBar)
{
    const std::function<void(const QList<QAction *> &)> give = [&give](const QList<QAction *> &actions) {
        QSet<QChar> used = takenMnemonics(actions);
        for (QAction *item : actions) {
            if (item->isSeparator() || item->property("qvNoMnemonic").toBool())
                continue;
            item->setText(withMnemonic(item->text(), used));
            if (item->menu())
                give(item->menu()->actions());
        }
    };
    give(menuBar->actions());
}
