// The whole program walked as a user walks it, on a library of real documents (a text PDF in euros, one in dollars,
// a scan read by OCR, a mail): with none, one and several documents selected, every enabled item of every menu of
// the menu bar, the toolbar's buttons and menus, the list's filter menus, the context menus of the list, the
// sidebar and the PDF view, every button of the inspector's panes, the dashboard and the panes under the list,
// and an edit of every inspector field ended once with Tab and once with a click elsewhere. Everything goes
// through real mouse and key events; each command that brings up a dialog runs twice, the dialog cancelled once and
// accepted once. It prints what it walked. Run under the address sanitizer, a use after free ends it.
//
// The items are found by walking the menus and panes as they are, so that a new item is walked too. Left out, with
// the reason printed: what ends the program and what hands over to another program.

#include "ProgramFixture.h"

#include "tests/support/ImportTestSupport.h"

#include "window/list/DocumentListModel.h"
#include "window/list/QVDocumentListViewController.h"
#include "window/sidebar/QVTreeController.h"

#include "gui/widgets/QVBinding.h"
#include "gui/widgets/QVTextField.h"

#include "kit/Coercion.h"
#include "kit/QVDecimal.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QScrollArea>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <cstdio>

namespace {

using namespace programtest;

QString walkLibraryPath()
{
    return homePath(QStringLiteral("Documents/Walk.ordalo"));
}

// Why an item is not walked: it ends the program, or it hands over to another program (the mail program, the web
// browser, a banking or tax program), which a test must not start.
QString reasonToSkip(const QAction *item)
{
    static const QHash<QString, QString> s_reasons{
        {QStringLiteral("doQuit"), QStringLiteral("ends the program")},
        {QStringLiteral("performClose"), QStringLiteral("closes the last window, which ends the program")},
        {QStringLiteral("doCrash"), QStringLiteral("ends the program (the crash reporter's test)")},
        {QStringLiteral("doShowHelp"), QStringLiteral("opens the web browser")},
        {QStringLiteral("doShowNewsletter"), QStringLiteral("opens the web browser")},
        {QStringLiteral("doShowVideos"), QStringLiteral("opens the web browser")},
        {QStringLiteral("doShowTwitter"), QStringLiteral("opens the web browser")},
        {QStringLiteral("doShowFacebook"), QStringLiteral("opens the web browser")},
    };
    const QString name = item->objectName().isEmpty() ? item->property("action").toString() : item->objectName();
    if (s_reasons.contains(name))
        return s_reasons.value(name);
    // Opening, showing, sending and sharing documents, paying and the tax return hand over to other programs.
    const QString action = item->property("action").toString();
    for (const char *outside :
         {"doMenuOpen", "doMenuShow", "doSendByMail", "doShare", "doPerformSharedItem", "doPay", "doTax", "doOpenHelp"})
        if (action.startsWith(QLatin1String(outside)) || name.startsWith(QLatin1String(outside)))
            return QStringLiteral("hands over to another program");
    return {};
}

QString plainTitle(const QAction *item)
{
    return QString(item->text()).remove(QLatin1Char('&'));
}

// How an item is found again: its name (titles change, "Undo Import"), else its action and tag, else its title.
QString keyOf(const QAction *item)
{
    if (!item->objectName().isEmpty())
        return item->objectName();
    const QString action = item->property("action").toString();
    if (!action.isEmpty())
        return item->property("tag").isValid() ? QStringLiteral("%1#%2").arg(action, item->property("tag").toString())
                                               : action;
    return plainTitle(item);
}

QAction *itemWithKey(const QMenu *menu, const QString &key)
{
    for (QAction *item : menu->actions())
        if (item->isVisible() && !item->isSeparator() && keyOf(item) == key)
            return item;
    return nullptr;
}

QString describe(const QWidget *widget)
{
    if (auto *button = qobject_cast<const QAbstractButton *>(widget); button && !button->text().isEmpty())
        return QString(button->text()).remove(QLatin1Char('&'));
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    return QString::fromLatin1(widget->metaObject()->className());
}

// Calls back when a widget it watches hides.
class HideWatch : public QObject {
public:
    explicit HideWatch(std::function<void(QObject *)> hidden) : m_hidden(std::move(hidden)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide) {
            watched->removeEventFilter(this);
            m_hidden(watched);
        }
        return false;
    }

private:
    std::function<void(QObject *)> m_hidden;
};

// Answers dialogs and acts on popup menus as they come up, from a timer of its own: whatever opens them runs a loop
// of its own meanwhile. The actions are queued, so that a dialog opened by one is answered by the next tick.
class Hands {
public:
    enum class Answer { Cancel, Accept };

    Hands()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
        m_timer.start();
    }

    Answer answer = Answer::Cancel;
    // The path a file dialog gets when accepted: by its kind.
    std::function<QString(QFileDialog *)> fileFor;
    // The titles of the dialogs answered since the count was reset.
    QStringList dialogs;

    // What to do with the next popup menu: the titles of the items to choose, submenus first; empty: close it.
    void expectPopup(const QStringList &path, std::function<void(QMenu *)> seen = {})
    {
        m_path = path;
        m_seen = std::move(seen);
        m_popupDone = false;
        m_popupExpected = true;
    }
    bool popupDone() const { return !m_popupExpected || m_popupDone; }
    void expectNothing()
    {
        m_path.clear();
        m_seen = {};
        m_popupExpected = false;
    }

private:
    void tick()
    {
        if (m_acting)
            return;
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()); menu && menu->isVisible()) {
            if (m_handledPopup == menu)
                return;
            handle(menu);
            queue([this, menu = QPointer<QMenu>(menu)] {
                if (menu)
                    actOn(menu);
            });
            return;
        }
        if (QWidget *popup = QApplication::activePopupWidget(); popup && popup->isVisible()) {
            // A popup that is not a menu (a completer's list): closed as Escape closes it.
            if (m_handledPopup != popup) {
                handle(popup);
                queue([popup = QPointer<QWidget>(popup)] {
                    if (popup)
                        QTest::keyClick(popup, Qt::Key_Escape);
                });
            }
            return;
        }
        m_handledPopup = nullptr;
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            // The next dialog is a new one, even when it is the same window shown again.
            m_handledModal = nullptr;
            return;
        }
        if (m_handledModal == modal) {
            // Still there after its answer (an answer it refused): closed as Escape closes it, then by force.
            if (++m_sameModalTicks == 100)
                queue([modal = QPointer<QWidget>(modal)] {
                    if (modal)
                        QTest::keyClick(modal, Qt::Key_Escape);
                });
            else if (m_sameModalTicks == 200)
                queue([modal = QPointer<QWidget>(modal)] {
                    if (modal)
                        modal->close();
                });
            return;
        }
        m_handledModal = modal;
        m_sameModalTicks = 0;
        // A dialog that comes back after its answer (an accepted print dialog whose file cannot be written) is
        // cancelled the second time.
        int times = 0;
        for (auto &[answered, count] : m_answeredCounts)
            if (answered == modal)
                times = ++count;
        if (times == 0)
            m_answeredCounts.append({QPointer<QWidget>(modal), 1});
        m_answeredCounts.removeIf([](const auto &entry) { return entry.first.isNull(); });
        const bool again = times > 1;
        dialogs.append(dialogName(modal));
        queue([this, again, modal = QPointer<QWidget>(modal)] {
            if (modal)
                answerDialog(modal, again ? Answer::Cancel : answer);
        });
    }

    // A popup is acted on once each time it shows: a button's menu is the same widget every time, and shown again
    // before a tick saw it gone (the next step opens it at once), it was taken for the one handled, left open, and
    // its loop held the walk for good.
    void handle(QWidget *popup)
    {
        m_handledPopup = popup;
        popup->installEventFilter(&m_hideWatch);
    }

    void queue(std::function<void()> act)
    {
        m_acting = true;
        QTimer::singleShot(0, &m_timer, [this, act = std::move(act)] {
            m_acting = false;
            act();
        });
    }

    void actOn(QMenu *menu)
    {
        if (m_seen) {
            m_seen(menu);
            m_seen = {};
        }
        if (m_path.isEmpty()) {
            m_popupDone = true;
            QTest::keyClick(menu, Qt::Key_Escape);
            // A submenu's Escape leaves its parent open.
            if (QWidget *parent = QApplication::activePopupWidget())
                QTest::keyClick(parent, Qt::Key_Escape);
            return;
        }
        const QString key = m_path.takeFirst();
        if (QAction *item = itemWithKey(menu, key); item && item->isEnabled()) {
            if (m_path.isEmpty())
                m_popupDone = true;
            menu->setActiveAction(item);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            return;
        }
        // Gone or disabled since the menu was read (the state changed): closed, nothing chosen.
        m_path.clear();
        m_popupDone = true;
        QTest::keyClick(menu, Qt::Key_Escape);
    }

    void answerDialog(QWidget *dialog, Answer answer)
    {
        if (auto *print = qobject_cast<QPrintDialog *>(dialog); print && answer == Answer::Accept && fileFor) {
            // Printing goes to a file, whose name the user types.
            if (auto *name = print->findChild<QLineEdit *>(QStringLiteral("filename")); name && name->isVisible()) {
                name->setFocus();
                QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(name, fileFor(nullptr) + QStringLiteral(".pdf"));
            }
        }
        if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
            if (answer == Answer::Accept && fileFor) {
                const QString path = fileFor(files);
                if (!path.isEmpty()) {
                    answerFileDialog(files, path);
                    return;
                }
            }
            clickButton(dialog, QDialogButtonBox::RejectRole);
            return;
        }
        if (answer == Answer::Accept)
            clickButton(dialog, QDialogButtonBox::AcceptRole);
        else
            clickButton(dialog, QDialogButtonBox::RejectRole);
    }

    // The dialog's accepting button (its default one, else the first accepting one of its button box, else
    // Return) or its cancelling one ("Cancel", the box's rejecting one, else Escape), clicked with the mouse.
    static void clickButton(QWidget *dialog, QDialogButtonBox::ButtonRole role)
    {
        QAbstractButton *chosen = nullptr;
        const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            if (!button->isVisible() || !button->isEnabled() || button->window() != dialog)
                continue;
            auto *box = qobject_cast<QDialogButtonBox *>(button->parentWidget());
            const QDialogButtonBox::ButtonRole buttonRole =
                box ? box->buttonRole(button) : QDialogButtonBox::InvalidRole;
            if (role == QDialogButtonBox::AcceptRole &&
                (button->isDefault() || (!chosen && (buttonRole == QDialogButtonBox::AcceptRole ||
                                                     buttonRole == QDialogButtonBox::YesRole)))) {
                chosen = button;
                if (button->isDefault())
                    break;
            }
            if (role == QDialogButtonBox::RejectRole &&
                (button->objectName() == QLatin1String("cancelButton") || buttonRole == QDialogButtonBox::RejectRole ||
                 buttonRole == QDialogButtonBox::NoRole)) {
                chosen = button;
                break;
            }
        }
        if (chosen)
            click(chosen);
        else
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog,
                            role == QDialogButtonBox::AcceptRole ? Qt::Key_Return : Qt::Key_Escape);
    }

    QTimer m_timer;
    bool m_acting = false;
    QPointer<QWidget> m_handledPopup;
    HideWatch m_hideWatch{[this](QObject *popup) {
        if (m_handledPopup == popup)
            m_handledPopup = nullptr;
    }};
    QPointer<QWidget> m_handledModal;
    QList<QPair<QPointer<QWidget>, int>> m_answeredCounts;
    int m_sameModalTicks = 0;
    QStringList m_path;
    std::function<void(QMenu *)> m_seen;
    bool m_popupExpected = false;
    bool m_popupDone = true;
};

class ProgramWalkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_program = new Program;
        auto &defaults = QVUserDefaults::standardUserDefaults();
        // Developer mode: the guess and debug panes and the developer's menu items are walked too.
        defaults.setBool(true, QStringLiteral("Debug"));
        // The update check asks a server of this machine that does not answer, never the outside one.
        defaults.setObjectForKey(QStringLiteral("http://127.0.0.1:9/feed.xml"), QStringLiteral("UpdateFeedURL"));
        ASSERT_TRUE(s_program->start(walkLibraryPath()));
        ASSERT_TRUE(s_program->import(documents(), 4));
        ASSERT_TRUE(Program::waitForWindow());
    }
    static void TearDownTestSuite()
    {
        delete s_program;
        s_program = nullptr;
    }

    // A text PDF in euros and one in dollars, a scan, a mail with its invoice in the body.
    static QStringList documents()
    {
        QDir().mkpath(homePath(QStringLiteral("tmp/walk")));
        const QString euros = homePath(QStringLiteral("tmp/walk/Invoice EUR.pdf"));
        importtest::writeTextPDF(euros, importtest::invoiceLines());
        const QString dollars = homePath(QStringLiteral("tmp/walk/Invoice USD.pdf"));
        importtest::writeTextPDF(dollars, {QStringLiteral("Invoice 2024-5"), QStringLiteral("Date: 03/14/2024"),
                                           QStringLiteral("Subtotal 80.00 USD"), QStringLiteral("Total 80.00 USD")});
        const QString scan = homePath(QStringLiteral("tmp/walk/Scan.pdf"));
        importtest::writeScannedPDF(
            scan, {QStringLiteral("RECHNUNG"), QStringLiteral("Datum 05.02.2024"), QStringLiteral("Summe 42,00 EUR")});
        const QString mail = homePath(QStringLiteral("tmp/walk/Receipt.eml"));
        importtest::writeBytes(mail, "From: Shop <shop@example.com>\r\n"
                                     "To: me@example.com\r\n"
                                     "Subject: Your receipt\r\n"
                                     "Date: Mon, 15 Jan 2024 09:05:00 +0100\r\n"
                                     "Message-Id: <walk-1@example.com>\r\n"
                                     "MIME-Version: 1.0\r\n"
                                     "Content-Type: text/html; charset=utf-8\r\n"
                                     "\r\n"
                                     "<html><body><h1>Receipt 77</h1><p>Date: 15.01.2024</p>"
                                     "<p>Total 23,80 EUR incl. 19% VAT 3,80 EUR</p></body></html>\r\n");
        return {euros, dollars, scan, mail};
    }

    static inline Program *s_program = nullptr;
};

// The walk itself: the hands, what it walked, and the ways to the things it walks.
class Walker {
public:
    Walker()
    {
        m_hands.fileFor = [this](QFileDialog *dialog) { return pathFor(dialog); };
    }

    QStringList walked;
    QStringList skipped;

    static QMainWindow *window() { return Program::window(); }
    static QVMainViewController *mainView()
    {
        QVOrdaloWindowController *controller = Program::windowController();
        return controller ? controller->mainViewController() : nullptr;
    }
    // The document list in the centre (list or table mode).
    static QTableView *table()
    {
        QVMainViewController *main = mainView();
        auto *list =
            main ? qobject_cast<QVDocumentListViewController *>(main->treeController()->destinationViewController())
                 : nullptr;
        return list ? list->tableView() : nullptr;
    }

    // Until the program is quiet: no dialog or menu open, the window's lanes idle, the list read.
    void settle()
    {
        testsupport::waitUntil(
            [] {
                if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
                    return false;
                QVMainViewController *main = mainView();
                return !main || main->lanesIdle();
            },
            120000);
        QTest::qWait(20);
    }

    // The library the walk runs on is open and its window on screen (a command may have opened another).
    void backToTheLibrary()
    {
        if (Program::libraryPath() != walkLibraryPath()) {
            QVLibraryController::sharedController()->openDocument(QUrl::fromLocalFile(walkLibraryPath()), true, {});
        }
        ASSERT_TRUE(Program::waitForWindow());
        closeOtherWindows();
    }

    // Windows a command opened beside the library window (settings, console, scanner): closed as the user closes
    // them.
    void closeOtherWindows()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top == window() || !top->isVisible() || top->isModal() || top->windowType() == Qt::Popup ||
                top->windowType() == Qt::ToolTip || top->windowType() == Qt::Desktop)
                continue;
            walked.append(QStringLiteral("    closed the window %1").arg(describe(top)));
            top->close();
        }
        settle();
    }

    // The selection: none, the first row, or the first three rows (a click, then a click with Shift).
    void select(int count)
    {
        showAll();
        QTableView *list = table();
        if (!list)
            return;
        // The list read; empty it may be, under a filter.
        testsupport::waitUntil([list] {
            auto *model = qobject_cast<DocumentListModel *>(list->model());
            return !model || !model->isQuerying();
        });
        if (count == 0) {
            // A click below the last row empties the selection.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, list->viewport()->height() - 5));
        } else {
            clickRow(list, 0, {});
            // Then Shift+Down to the last one.
            for (int row = 1; row < std::min(count, int(list->model()->rowCount())); ++row)
                QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
        }
        settle();
        // The selection the state walks is made, and one document shows in the inspector (several show their
        // dashboard), or the walk would walk less than it says.
        const int rows = int(list->model()->rowCount());
        const int wanted = std::min(count, rows);
        ASSERT_TRUE(testsupport::waitUntil([list, wanted] {
            return list->selectionModel()->selectedRows().size() == wanted &&
                   (wanted != 1 || !shownInWindow<QWidget>([](QWidget *widget) {
                                        return widget->inherits("QVViewControllersListedView");
                                    }).isEmpty());
        })) << "selected "
            << list->selectionModel()->selectedRows().size() << " of " << wanted << " rows " << rows << " visible "
            << list->isVisible() << " modal " << (QApplication::activeModalWidget() ? 1 : 0);
    }
    // The sidebar's "All" selected with a click, unless it is.
    void showAll()
    {
        QVMainViewController *main = mainView();
        if (!main)
            return;
        QVTreeController *tree = main->treeController();
        if (tree->selectedNode() && tree->selectedNode()->uid() == QLatin1String("all"))
            return;
        const QModelIndex index = tree->itemForUID(QStringLiteral("all"));
        if (!index.isValid())
            return;
        QTreeView *outline = main->treeView();
        outline->scrollTo(index);
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(index).center());
        settle();
    }
    static void clickRow(QTableView *list, int row, Qt::KeyboardModifiers modifiers)
    {
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        // In the middle of the row: in the table, the first column holds a switch of its own.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                          QPoint(list->viewport()->width() / 2, list->visualRect(index).center().y()));
    }

    // Runs the way to a command once with its dialogs cancelled, and when it brought any up, once more with them
    // accepted.
    void twice(const QString &what, const std::function<void()> &way)
    {
        for (const Hands::Answer answer : {Hands::Answer::Cancel, Hands::Answer::Accept}) {
            m_hands.answer = answer;
            m_hands.dialogs.clear();
            way();
            settle();
            const QStringList dialogs = m_hands.dialogs;
            walked.append(dialogs.isEmpty() ? QStringLiteral("  %1").arg(what)
                                            : QStringLiteral("  %1 (%2: %3)")
                                                  .arg(what,
                                                       answer == Hands::Answer::Cancel ? QStringLiteral("cancelled")
                                                                                       : QStringLiteral("accepted"),
                                                       dialogs.join(QStringLiteral(", "))));
            keepDocuments(what.endsWith(QLatin1String("> Undo")) || what.contains(QLatin1String("> Undo ")));
            backToTheLibrary();
            if (dialogs.isEmpty())
                return;
        }
    }

    // The menus of the menu bar, item by item, opened with the mouse.
    void walkMenuBar(const QString &state)
    {
        QMainWindow *shown = window();
        ASSERT_TRUE(shown);
        QStringList menus;
        for (QAction *title : shown->menuBar()->actions())
            if (title->menu() && title->isVisible())
                menus.append(title->menu()->objectName());
        for (const QString &menuName : menus) {
            // The items as they show with the selection and the list's focus of this state.
            select(m_selection);
            for (const QStringList &path : itemsOfMenuBarMenu(menuName)) {
                select(m_selection);
                twice(QStringLiteral("%1: menu %2 > %3").arg(state, menuName, titleOf(path)),
                      [&] { chooseInMenuBar(menuName, path); });
            }
        }
    }

    // The enabled items of the menu as it shows now (opened and closed with the mouse and Escape), submenus'
    // items by their path; the items left out are noted once with their reason.
    QList<QStringList> itemsOfMenuBarMenu(const QString &menuName)
    {
        QList<QStringList> paths;
        QAction *title = menuBarItem(window(), menuName);
        if (!title)
            return paths;
        QMenuBar *bar = window()->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
        QMenu *menu = title->menu();
        testsupport::waitUntil([menu] { return menu->isVisible(); }, 60000);
        collect(menu, {}, paths);
        menu->hide();
        settle();
        return paths;
    }
    void collect(QMenu *menu, const QStringList &above, QList<QStringList> &paths)
    {
        // A submenu fills itself as it opens.
        emit menu->aboutToShow();
        for (QAction *item : menu->actions()) {
            if (item->isSeparator() || !item->isVisible())
                continue;
            const QStringList path = above + QStringList{keyOf(item)};
            m_titles.insert(
                path.join(QLatin1Char('>')),
                (above.isEmpty() ? QString() : m_titles.value(above.join(QLatin1Char('>'))) + QStringLiteral(" > ")) +
                    plainTitle(item));
            if (item->menu()) {
                collect(item->menu(), path, paths);
                continue;
            }
            if (!item->isEnabled())
                continue;
            if (const QString reason = reasonToSkip(item); !reason.isEmpty()) {
                const QString line = QStringLiteral("  %1: %2").arg(titleOf(path), reason);
                if (!skipped.contains(line))
                    skipped.append(line);
                continue;
            }
            paths.append(path);
        }
    }
    void chooseInMenuBar(const QString &menuName, QStringList path)
    {
        QMainWindow *shown = window();
        QAction *title = menuBarItem(shown, menuName);
        if (!title)
            return;
        QMenuBar *bar = shown->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
        QMenu *menu = title->menu();
        if (!testsupport::waitUntil([menu] { return menu->isVisible(); }, 60000))
            return;
        while (!path.isEmpty()) {
            QAction *found = itemWithKey(menu, path.takeFirst());
            if (!found || !found->isEnabled()) {
                menu->close();
                return;
            }
            menu->setActiveAction(found);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(found).center());
            if (!found->menu())
                return;
            menu = found->menu();
            if (!testsupport::waitUntil([menu] { return menu->isVisible(); }, 60000))
                return;
        }
    }

    // After the step that opens a menu: a menu shows as the program takes the step in (a button's within the click,
    // a context menu with the event), or not at all (a node without one, a button that runs its command). One that
    // shows is waited for until the hands have acted on it, however long that takes on a busy machine.
    void menuHandled()
    {
        QCoreApplication::processEvents();
        if (m_hands.popupDone() || QApplication::activePopupWidget())
            testsupport::waitUntil([this] { return m_hands.popupDone() || !QApplication::activePopupWidget(); },
                                   120000);
    }

    // A popup menu opened by `open` (a right click, a button): each of its enabled items chosen in turn, each time
    // opened anew.
    // A button's menu that lists choices of one kind (currencies, periods, contacts) has its first `most` walked: the
    // others take the same way with another value.
    void walkPopup(const QString &what, const std::function<void()> &open, qsizetype most = -1)
    {
        QList<QStringList> paths;
        m_hands.expectPopup({}, [this, &paths](QMenu *menu) { collect(menu, {}, paths); });
        const int rows = listedRows();
        open();
        menuHandled();
        settle();
        m_hands.expectNothing();
        if (paths.isEmpty())
            return;
        if (most >= 0 && paths.size() > most) {
            skipped.append(QStringLiteral("  %1: %2 more choices of the same list").arg(what).arg(paths.size() - most));
            paths.resize(most);
        }
        const auto choose = [&](const QStringList &path) {
            m_hands.expectPopup(path);
            open();
            menuHandled();
            m_hands.expectNothing();
        };
        for (const QStringList &path : std::as_const(paths)) {
            select(m_selection);
            twice(QStringLiteral("%1 > %2").arg(what, titleOf(path)), [&] { choose(path); });
        }
        // A menu that narrows the list (a filter) is set back as the user sets it back: by its items in turn
        // until the list shows what it showed.
        for (const QStringList &path : std::as_const(paths)) {
            if (listedRows() == rows)
                break;
            choose(path);
            settle();
        }
        m_hands.expectNothing();
    }
    static int listedRows()
    {
        QTableView *list = table();
        return list ? list->model()->rowCount() : -1;
    }

    // A right click at the point of the widget, as the desktop delivers it: the press, then the context menu.
    static void rightClick(QWidget *widget, const QPoint &at)
    {
        QTest::mouseClick(widget, Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &event);
    }

    // Widgets are found again by a key: the names of their named ancestors in the window, their own name (else
    // their text or class), and their place among those with the same key.
    static QString widgetKey(const QWidget *widget)
    {
        QStringList names;
        for (const QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
            if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_")))
                names.prepend(up->objectName());
        names.append(widget->objectName().isEmpty() ? describe(widget) : widget->objectName());
        return names.join(QLatin1Char('/'));
    }
    template <class T> static QList<T *> shownInWindow(const std::function<bool(T *)> &wanted)
    {
        QList<T *> found;
        QMainWindow *shown = window();
        if (!shown)
            return found;
        for (T *widget : shown->findChildren<T *>())
            if (widget->window() == shown && widget->isVisible() && widget->isEnabled() &&
                !shown->menuBar()->isAncestorOf(widget) && wanted(widget))
                found.append(widget);
        return found;
    }
    // The keys of the widgets in the window, in order, each with its place among its namesakes.
    template <class T> static QList<QPair<QString, int>> keysOf(const QList<T *> &widgets)
    {
        QList<QPair<QString, int>> keys;
        QHash<QString, int> seen;
        for (T *widget : widgets) {
            const QString key = widgetKey(widget);
            keys.append({key, seen[key]++});
        }
        return keys;
    }
    template <class T> static T *find(const QPair<QString, int> &key, const std::function<bool(T *)> &wanted)
    {
        int place = 0;
        for (T *widget : shownInWindow<T>(wanted))
            if (widgetKey(widget) == key.first && place++ == key.second)
                return widget;
        return nullptr;
    }
    // Scrolled into view where it sits in a scroll area, as a user scrolls to it.
    static void reveal(QWidget *widget)
    {
        for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                scroll->ensureWidgetVisible(widget);
                break;
            }
    }

    // Every button of the window outside the menu bar, as the state shows them: a button that opens a menu has its
    // items walked, one that brings up a dialog runs twice.
    void walkButtons(const QString &state)
    {
        select(m_selection);
        const auto isButton = [](QAbstractButton *) { return true; };
        const QList<QPair<QString, int>> keys = keysOf(shownInWindow<QAbstractButton>(isButton));
        for (const auto &key : keys) {
            const QString name = QStringLiteral("%1: button %2").arg(state, key.first);
            if (const QString reason = buttonReasonToSkip(key.first); !reason.isEmpty()) {
                const QString line = QStringLiteral("  button %1: %2").arg(key.first, reason);
                if (!skipped.contains(line))
                    skipped.append(line);
                continue;
            }
            select(m_selection);
            // A first press shows whether the button opens a menu.
            QList<QStringList> paths;
            m_hands.expectPopup({}, [this, &paths](QMenu *menu) { collect(menu, {}, paths); });
            bool pressed = false;
            twice(name, [&] {
                QAbstractButton *button = find<QAbstractButton>(key, isButton);
                if (!button)
                    return;
                reveal(button);
                click(button);
                pressed = true;
            });
            m_hands.expectPopup({});
            m_hands.expectNothing();
            if (!pressed || paths.isEmpty())
                continue;
            walkPopup(
                name,
                [key, isButton] {
                    if (QAbstractButton *button = find<QAbstractButton>(key, isButton)) {
                        reveal(button);
                        click(button);
                    }
                },
                10);
        }
    }

    // Every field of the window that takes text (the search field, the inspector's fields): an edit ended with
    // Tab, and one ended with a click on the list.
    void walkFields(const QString &state)
    {
        select(m_selection);
        const auto isField = [](QWidget *widget) { return takesText(widget); };
        const QList<QPair<QString, int>> keys = keysOf(shownInWindow<QWidget>(isField));
        for (const auto &key : keys) {
            select(m_selection);
            QWidget *original = find<QWidget>(key, isField);
            auto *originalEdit = qobject_cast<QLineEdit *>(original);
            // What a field outside the inspector held (the search): given back after the walk, as the user gives it.
            const bool giveBack = originalEdit && !inInspector(originalEdit);
            const QString before = originalEdit ? originalEdit->text() : QString();
            for (const bool withTab : {true, false}) {
                select(m_selection);
                QWidget *field = find<QWidget>(key, isField);
                if (!field)
                    continue;
                twice(
                    QStringLiteral("%1: field %2, then %3")
                        .arg(state, key.first, withTab ? QStringLiteral("Tab") : QStringLiteral("a click on the list")),
                    [&] {
                        QWidget *edited = find<QWidget>(key, isField);
                        if (!edited)
                            return;
                        reveal(edited);
                        click(edited);
                        QWidget *typing = QApplication::focusWidget() ? QApplication::focusWidget() : edited;
                        QTest::keyClick(typing, Qt::Key_A, Qt::ControlModifier);
                        QTest::keyClicks(typing, valueFor(edited));
                        if (QWidget *completions = QApplication::activePopupWidget())
                            QTest::keyClick(completions, Qt::Key_Escape);
                        if (withTab) {
                            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : typing,
                                            Qt::Key_Tab);
                        } else if (QTableView *list = table(); list && list->model()->rowCount() > 0) {
                            clickRow(list, 0, {});
                        }
                    });
            }
            if (!giveBack)
                continue;
            if (auto *edit = qobject_cast<QLineEdit *>(find<QWidget>(key, isField))) {
                click(edit);
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(edit, Qt::Key_Backspace);
                QTest::keyClicks(edit, before);
                QTest::keyClick(edit, Qt::Key_Tab);
                // The list follows the search a moment later.
                testsupport::waitUntil([edit, before] { return edit->text() == before; });
                QTest::qWait(500);
                settle();
                walked.append(QStringLiteral("    given its text back"));
            }
        }
    }
    static bool inInspector(const QWidget *widget)
    {
        for (const QWidget *up = widget; up; up = up->parentWidget())
            if (up->inherits("QVViewControllersListedView"))
                return true;
        return false;
    }
    static bool takesText(QWidget *widget)
    {
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            return !edit->isReadOnly() && !qobject_cast<QComboBox *>(edit->parentWidget()) &&
                   !qobject_cast<QAbstractSpinBox *>(edit->parentWidget());
        if (auto *box = qobject_cast<QComboBox *>(widget))
            return box->isEditable();
        if (auto *text = qobject_cast<QPlainTextEdit *>(widget))
            return !text->isReadOnly();
        if (auto *text = qobject_cast<QTextEdit *>(widget))
            return !text->isReadOnly();
        return qobject_cast<QAbstractSpinBox *>(widget) != nullptr;
    }
    // A value of the field's own kind: its bound value moved on (a date 40 days back, an amount plus 1.25),
    // written as the field writes it; other fields a text.
    QString valueFor(QWidget *field)
    {
        ++m_edits;
        if (const QVBinding *binding = QVBinding::bindingOf(field)) {
            const QVariant value = binding->modelValue();
            QVariant moved;
            if (value.metaType() == QMetaType::fromType<QDateTime>())
                moved = value.toDateTime().addDays(-40 - m_edits);
            else if (value.metaType() == QMetaType::fromType<QVDecimal>())
                moved = QVariant::fromValue(value.value<QVDecimal>() + QVDecimal::fromString(QStringLiteral("1.25")));
            if (moved.isValid()) {
                const QString text = qv::toString(binding->displayValue(moved));
                if (!text.isEmpty())
                    return text;
            }
        }
        if (qobject_cast<QAbstractSpinBox *>(field))
            return QString::number(m_edits % 10);
        return QStringLiteral("Walked %1").arg(m_edits);
    }

    // The context menus: of the list's first row, of every node of the sidebar, of the PDF's page.
    void walkListContextMenu(const QString &state)
    {
        select(m_selection);
        walkPopup(QStringLiteral("%1: context menu of the list's first row").arg(state), [] {
            if (QTableView *list = table(); list && list->model()->rowCount() > 0) {
                const QModelIndex index = list->model()->index(0, 0);
                list->scrollTo(index);
                rightClick(list->viewport(), list->visualRect(index).center());
            }
        });
    }
    void walkSidebarContextMenus()
    {
        QVMainViewController *main = mainView();
        if (!main)
            return;
        // Every node shown now, found again by its identifier; of the contacts, categories and tags, whose menus
        // are alike, the first of each group.
        QStringList uids;
        QSet<QModelIndex> groupsWalked;
        QTreeView *outline = main->treeView();
        for (QModelIndex index = outline->model()->index(0, 0); index.isValid(); index = outline->indexBelow(index)) {
            const auto node = main->treeController()->model()->nodeForIndex(index);
            if (!node)
                continue;
            const bool ofAGroup = index.parent().isValid() && !node->uid().contains(QLatin1Char('/'));
            if (ofAGroup && groupsWalked.contains(index.parent()))
                continue;
            if (ofAGroup)
                groupsWalked.insert(index.parent());
            uids.append(node->uid());
        }
        for (const QString &uid : std::as_const(uids)) {
            walkPopup(QStringLiteral("context menu of the sidebar's %1").arg(uid), [uid] {
                QVMainViewController *shown = mainView();
                if (!shown)
                    return;
                const QModelIndex index = shown->treeController()->itemForUID(uid);
                if (!index.isValid())
                    return;
                QTreeView *tree = shown->treeView();
                tree->scrollTo(index);
                rightClick(tree->viewport(), tree->visualRect(index).center());
            });
        }
    }
    void walkPdfContextMenu(const QString &state)
    {
        select(m_selection);
        walkPopup(QStringLiteral("%1: context menu of the PDF").arg(state), [] {
            QMainWindow *shown = window();
            if (!shown)
                return;
            for (QWidget *widget : shown->findChildren<QWidget *>())
                if (widget->inherits("QVPDFView") && widget->isVisible()) {
                    auto *scroll = qobject_cast<QAbstractScrollArea *>(widget);
                    QWidget *target = scroll ? scroll->viewport() : widget;
                    rightClick(target, target->rect().center());
                    return;
                }
        });
    }

    QString titleOf(const QStringList &path) const
    {
        return m_titles.value(path.join(QLatin1Char('>')), path.join(QStringLiteral(" > ")));
    }

    int m_selection = 0;
    Hands m_hands;
    QHash<QString, QString> m_titles;

private:
    // Where an accepted file dialog leads: the walk's own library to open, a fresh library or file to make, a
    // document to import, a folder of the walk's own.
    QString pathFor(QFileDialog *dialog)
    {
        const QDir scratch(homePath(QStringLiteral("tmp/walk-out")));
        scratch.mkpath(QStringLiteral("."));
        ++m_files;
        if (!dialog || dialog->acceptMode() == QFileDialog::AcceptSave)
            return scratch.filePath(QStringLiteral("Walked %1").arg(m_files));
        if (dialog->fileMode() == QFileDialog::Directory) {
            // Opening a library: the walk's own; any other folder: one of the walk's.
            if (dialog->nameFilters().join(QString()).contains(QLatin1String("ordalo")))
                return walkLibraryPath();
            const QString folder = scratch.filePath(QStringLiteral("Folder %1").arg(m_files));
            QDir().mkpath(folder);
            return folder;
        }
        return homePath(QStringLiteral("tmp/walk/Invoice EUR.pdf"));
    }

    // A command that took documents away is taken back, so that the walk goes on with them: Undo Import by Redo,
    // a move to the Trash or a cut by Undo.
    void keepDocuments(bool wasUndo)
    {
        QVOrdaloLibrary *library = Program::library();
        if (!library || Program::libraryPath() != walkLibraryPath())
            return;
        const auto kept = [library] {
            return qv::count(*library->moc(), DocumentEntity::entityName(),
                             QVPredicate::parse(QStringLiteral("archived == nil OR archived == false")));
        };
        const qint64 before = kept();
        if (m_documents > 0 && before < m_documents) {
            const QString item = wasUndo ? QStringLiteral("redo") : QStringLiteral("undo");
            chooseInMenuBar(QStringLiteral("Edit"), {item});
            settle();
            walked.append(QStringLiteral("    taken back with Edit > %1")
                              .arg(wasUndo ? QStringLiteral("Redo") : QStringLiteral("Undo")));
        }
        m_documents = std::max(m_documents, kept());
    }

    // Buttons left out: they hand over to other programs.
    static QString buttonReasonToSkip(const QString &key)
    {
        if (key.endsWith(QLatin1String("shareButton")))
            return QStringLiteral("its menu hands documents to other programs");
        if (key.endsWith(QLatin1String("QVInfoBank/button")) || key.endsWith(QLatin1String("taxButton")))
            return QStringLiteral("hands over to a banking or tax program");
        if (key.endsWith(QLatin1String("helpButton")))
            return QStringLiteral("opens the web browser");
        return {};
    }

    int m_files = 0;
    int m_edits = 0;
    qint64 m_documents = 0;
};

TEST_F(ProgramWalkTest, EveryMenuButtonAndFieldWithNoneOneAndSeveralDocumentsSelected)
{
    QElapsedTimer clock;
    clock.start();
    Walker walk;
    struct State {
        const char *name;
        int selected;
    };
    // WALK_ONLY (menus, buttons, fields, context, a comma between them) walks a part, when one fault is looked into.
    const QString only = qEnvironmentVariable("WALK_ONLY");
    const auto walks = [&only](const char *part) { return only.isEmpty() || only.contains(QLatin1String(part)); };
    for (const State &state : {State{"none", 0}, State{"one", 1}, State{"several", 3}}) {
        walk.m_selection = state.selected;
        walk.backToTheLibrary();
        const QString name = QString::fromLatin1(state.name);
        walk.walked.append(QStringLiteral("%1 selected (%2 documents listed):").arg(name).arg(Walker::listedRows()));
        if (walks("menus"))
            walk.walkMenuBar(name);
        if (walks("buttons"))
            walk.walkButtons(name);
        if (walks("fields"))
            walk.walkFields(name);
        if (walks("context")) {
            walk.walkListContextMenu(name);
            if (state.selected == 1)
                walk.walkPdfContextMenu(name);
        }
    }
    walk.m_selection = 0;
    if (walks("context")) {
        walk.walked.append(QStringLiteral("the sidebar:"));
        walk.walkSidebarContextMenus();
    }
    std::printf("Walked in %lld s:\n%s\nLeft out:\n%s\n", clock.elapsed() / 1000,
                qPrintable(walk.walked.join(QLatin1Char('\n'))), qPrintable(walk.skipped.join(QLatin1Char('\n'))));
    std::fflush(stdout);
    EXPECT_TRUE(Program::window() && Program::window()->isVisible());

    // The walk reached what it is there for: a walk that silently walks less (a pane it no longer finds, a state
    // it could not make) fails here instead of passing.
    if (!only.isEmpty())
        return;
    const QString all = walk.walked.join(QLatin1Char('\n'));
    for (const char *expected :
         {"none: menu File > New Library… (accepted", "one: menu File > Open Library… (accepted",
          "several: menu Edit > Select All", "one: button", "QVInfoGuess/reanalyzeButton", "QVInfoDebug/rescanButton",
          "QVInfoDebug/forceOCRButton", "QVInfoDate/dateTextField, then Tab",
          "QVInfoSender/comboBox, then a click on the list", "QVInfoPayment/textField, then Tab",
          "one: context menu of the PDF", "several: context menu of the list's first row",
          "context menu of the sidebar's journal/trash"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << "not walked: " << expected;
}

} // namespace
