// Alerts: buttons and return codes through a scripted presenter, and the dialog the program shows.

#include "tests/support/LibraryTestSupport.h"
#include "tests/support/TestSupport.h"

#include "gui/widgets/DialogPresenter.h"
#include "gui/widgets/QVAlert.h"
#include "gui/widgets/QVViewController.h"
#include "gui/widgets/QVWindow.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using librarytest::ScriptedPresenter;

TEST(QVAlert, ReturnCodesCountTheButtonsFrom1000)
{
    ScriptedPresenter presenter;
    const auto alert = QVAlert::alertWithTitle(QStringLiteral("Delete?"), QStringLiteral("Gone for good."), true);
    EXPECT_EQ(alert->buttonTitles(), (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
    presenter.answers = {QStringLiteral("OK"), QStringLiteral("Cancel"), QString()};
    QVWindow window;
    EXPECT_EQ(alert->runModalSheetForWindow(&window), QVAlert::FirstButtonReturn);
    EXPECT_EQ(alert->runModalSheetForWindow(&window), QVAlert::SecondButtonReturn);
    EXPECT_EQ(alert->runModalSheetForWindow(&window), QVAlert::AbortReturn) << "dismissed";
    EXPECT_EQ(presenter.alerts.first().window, &window);
    EXPECT_EQ(presenter.alerts.first().message, QStringLiteral("Delete?"));
    EXPECT_EQ(presenter.alerts.first().informativeText, QStringLiteral("Gone for good."));

    const auto single = QVAlert::alertWithTitle(QStringLiteral("Done"), QString(), false);
    EXPECT_EQ(single->buttonTitles(), QStringList{QStringLiteral("OK")}) << "exactly one button without cancel";
}

TEST(QVAlert, RunModalAlertWithoutAnyWindowIsApplicationModal)
{
    ScriptedPresenter presenter;
    ASSERT_EQ(QVAlert::mainWindow(), nullptr);
    presenter.answers = {QStringLiteral("OK"), QStringLiteral("Cancel"), QString()};
    EXPECT_TRUE(QVAlert::runModalAlertWithTitle(QStringLiteral("t"), QStringLiteral("i"), true));
    EXPECT_FALSE(QVAlert::runModalAlertWithTitle(QStringLiteral("t"), QStringLiteral("i"), true));
    EXPECT_FALSE(QVAlert::runModalAlertWithTitle(QStringLiteral("t"), QStringLiteral("i"), false));
    ASSERT_EQ(presenter.alerts.size(), 3);
    EXPECT_EQ(presenter.alerts.at(0).window, nullptr);
}

// Clicks a button of the dialog that the presenter opens next, once it is shown.
void answerNextDialog(const std::function<void(QDialog *)> &answer)
{
    QTimer::singleShot(0, [answer] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible()) {
                answer(dialog);
                return;
            }
        }
    });
}

TEST(DialogPresenter, TheDialogAnswersItsButtonsAndEscapeCancels)
{
    DialogPresenter presenter;
    LibraryPresenter::setCurrent(&presenter);
    auto alert = QVAlert::alertWithTitle(QStringLiteral("Replace?"), QStringLiteral("A file is there."), true);
    auto accessory = std::make_unique<QVViewController>();
    new QLabel(QStringLiteral("accessory"), accessory->view());
    alert->setViewController(std::move(accessory));

    QVWindow window;
    window.show();
    answerNextDialog([](QDialog *dialog) {
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_NE(dialog->findChild<QLabel *>(QStringLiteral("informativeText")), nullptr);
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("messageText"))->text(), QStringLiteral("Replace?"));
        EXPECT_EQ(dialog->windowTitle(), QGuiApplication::applicationDisplayName())
            << "the message is not repeated in the title, where the frame cuts it";
        bool accessoryShown = false;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            accessoryShown |= label->text() == QLatin1String("accessory") && label->isVisible();
        EXPECT_TRUE(accessoryShown);
        dialog->findChild<QPushButton *>(QStringLiteral("button1"))->click();
    });
    EXPECT_EQ(alert->runModalSheetForWindow(&window), QVAlert::FirstButtonReturn);
    EXPECT_EQ(alert->accessoryView()->parentWidget(), nullptr) << "the accessory goes back to its controller";

    answerNextDialog([](QDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(alert->runModalSheetForWindow(&window), QVAlert::SecondButtonReturn);

    answerNextDialog([](QDialog *dialog) {
        EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    const auto single = QVAlert::alertWithTitle(QStringLiteral("Note"), QString(), false);
    EXPECT_EQ(single->runModal(), QVAlert::AbortReturn) << "Escape without a Cancel button chooses nothing";
    LibraryPresenter::setCurrent(nullptr);
}

// A question whose other answer cannot be undone puts Cancel first: Return then cancels as Escape does, and the
// other button still answers to a click.
TEST(DialogPresenter, CancelFirstIsTheDefaultForReturnAndEscape)
{
    DialogPresenter presenter;
    LibraryPresenter::setCurrent(&presenter);
    QVWindow window;
    window.show();
    const LibraryPresenter::Alert alert{LibraryPresenter::Style::Warning,
                                        QStringLiteral("Delete?"),
                                        QStringLiteral("Gone for good."),
                                        {QStringLiteral("Cancel"), QStringLiteral("Delete")},
                                        nullptr,
                                        &window};
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        answerNextDialog([key](QDialog *dialog) {
            auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("button1"));
            ASSERT_TRUE(cancel);
            EXPECT_TRUE(cancel->isDefault());
            QTest::keyClick(dialog, key);
        });
        EXPECT_EQ(LibraryPresenter::ask(alert), QStringLiteral("Cancel")) << key;
    }
    answerNextDialog([](QDialog *dialog) { dialog->findChild<QPushButton *>(QStringLiteral("button2"))->click(); });
    EXPECT_EQ(LibraryPresenter::ask(alert), QStringLiteral("Delete"));
    LibraryPresenter::setCurrent(nullptr);
}

// The alert's dialog once it is shown, else null.
QDialog *shownAlert()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget);
            dialog && dialog->isVisible() && dialog->objectName() == QLatin1String("QVAlertDialog"))
            return dialog;
    return nullptr;
}

QStringList names(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list.append(QStringLiteral("unsupported-file-number-%1.xyz").arg(i));
    return list;
}

// An alert naming 300 files grew to 2,534 px on a 900 px screen, its OK button below the screen's edge. However long
// its texts, the dialog stays within the screen and its first button takes a click of the mouse.
TEST(DialogPresenter, ALongAlertStaysOnTheScreenWithItsButtonsInReach)
{
    struct Case {
        const char *name;
        QString informative;
        QString details;
    };
    const QStringList many = names(300);
    LibraryPresenter::Alert listed;
    LibraryPresenter::setEntries(listed, many);
    const Case cases[] = {
        {"the first few named, every one in the details", listed.informativeText, listed.details},
        {"a list as the text alone", many.join(QLatin1Char('\n')), {}},
        {"one long paragraph", many.join(QLatin1Char(' ')), {}},
    };
    DialogPresenter presenter;
    LibraryPresenter::setCurrent(&presenter);
    QVWindow window;
    window.show();
    const QRect screen = window.screen()->availableGeometry();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LibraryPresenter::Alert alert;
        alert.message = QStringLiteral("300 entries failed to import.");
        alert.informativeText = c.informative;
        alert.details = c.details;
        alert.buttons = {QStringLiteral("OK")};
        alert.window = &window;
        QRect frame;
        QRect button;
        answerNextDialog([&](QDialog *dialog) {
            frame = dialog->frameGeometry();
            auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("button1"));
            button = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
            QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
        });
        EXPECT_EQ(LibraryPresenter::ask(alert), QStringLiteral("OK"));
        EXPECT_TRUE(screen.contains(frame)) << frame.height() << " px high on a screen of " << screen.height();
        EXPECT_TRUE(screen.contains(button));
    }

    // The details hold every name, to scroll through and copy; the text names five and how many more.
    answerNextDialog([](QDialog *dialog) {
        const auto *details = dialog->findChild<QPlainTextEdit *>(QStringLiteral("detailsText"));
        ASSERT_NE(details, nullptr);
        EXPECT_TRUE(details->isVisible());
        EXPECT_TRUE(details->isReadOnly());
        EXPECT_EQ(details->toPlainText().split(QLatin1Char('\n')).size(), 300);
        EXPECT_GT(details->verticalScrollBar()->maximum(), 0) << "the list scrolls";
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    LibraryPresenter::Alert alert = listed;
    alert.message = QStringLiteral("Skipped");
    alert.window = &window;
    LibraryPresenter::ask(alert);
    EXPECT_EQ(listed.informativeText.split(QLatin1Char('\n')),
              (QStringList{many.mid(0, 5) << QStringLiteral("and 295 more")}));
    EXPECT_EQ(LibraryPresenter::firstOf(names(6), QStringLiteral(", ")), names(6).join(QStringLiteral(", ")))
        << "a sixth name takes no more room than \"and 1 more\"";
    EXPECT_EQ(LibraryPresenter::firstOf(names(7), QStringLiteral(", ")),
              names(5).join(QStringLiteral(", ")) + QStringLiteral(" and 2 more"));
    LibraryPresenter::setCurrent(nullptr);
}

// An alert asked for while another is shown (an import's result under the question whether to watch its folder)
// waits until the first is answered: never two at once, each answered in turn, sheets as well as modal ones.
TEST(DialogPresenter, AlertsComeOneAfterTheOther)
{
    DialogPresenter presenter;
    LibraryPresenter::setCurrent(&presenter);
    QVWindow window;
    window.show();
    const auto alertOf = [&window](const QString &message) {
        LibraryPresenter::Alert alert;
        alert.message = message;
        alert.buttons = {QStringLiteral("OK")};
        alert.window = &window;
        return alert;
    };
    int mostShown = 0;
    QStringList shown;
    QStringList answered;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        int visible = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            visible += widget->objectName() == QLatin1String("QVAlertDialog") && widget->isVisible();
        mostShown = std::max(mostShown, visible);
        QDialog *dialog = shownAlert();
        if (!dialog || dialog->property("seen").toBool())
            return;
        dialog->setProperty("seen", true);
        const QString message = dialog->findChild<QLabel *>(QStringLiteral("messageText"))->text();
        shown.append(message);
        // The first stays up a while, so that the others are asked for meanwhile.
        QTimer::singleShot(message == QLatin1String("first") ? 200 : 0, dialog,
                           [dialog] { QTest::keyClick(dialog, Qt::Key_Return); });
    });
    watch.start();
    QTimer::singleShot(50, [&] {
        LibraryPresenter::askAsSheet(alertOf(QStringLiteral("sheet")),
                                     [&](const QString &) { answered.append(QStringLiteral("sheet")); });
        answered.append(QStringLiteral("second ") + LibraryPresenter::ask(alertOf(QStringLiteral("second"))));
    });
    answered.append(QStringLiteral("first ") + LibraryPresenter::ask(alertOf(QStringLiteral("first"))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered.size() == 3; }));
    EXPECT_EQ(mostShown, 1);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("sheet")}));
    EXPECT_EQ(answered.count(QStringLiteral("second OK")), 1);
    EXPECT_EQ(answered.count(QStringLiteral("first OK")), 1);
    LibraryPresenter::setCurrent(nullptr);
}

// The program quits while an alert is shown and a second one waits for its turn (two imports' results at the first
// launch): the waiting one is dismissed unshown and the first returns, so the quit goes on. The wait started loop
// after loop at full speed for ever, as a loop started after a quit ends at once and the first could not close.
TEST(DialogPresenter, AnAlertWaitingForItsTurnWhenTheProgramQuitsIsDismissedUnshown)
{
    DialogPresenter presenter;
    LibraryPresenter::setCurrent(&presenter);
    const auto alertOf = [](const QString &message) {
        LibraryPresenter::Alert alert;
        alert.message = message;
        alert.buttons = {QStringLiteral("OK")};
        return alert;
    };
    QStringList shown;
    QString second = QStringLiteral("not asked");
    QTimer::singleShot(0, [&] {
        if (QDialog *dialog = shownAlert())
            shown.append(dialog->findChild<QLabel *>(QStringLiteral("messageText"))->text());
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        second = LibraryPresenter::ask(alertOf(QStringLiteral("second")));
    });
    const QString first = LibraryPresenter::ask(alertOf(QStringLiteral("first")));
    EXPECT_EQ(shown, QStringList{QStringLiteral("first")});
    EXPECT_EQ(second, QString()) << "dismissed";
    EXPECT_EQ(first, QString()) << "its loop ended with the quit";
    EXPECT_EQ(shownAlert(), nullptr);
    // The program's loop ends with the quit; an alert asked for after it is shown and answered again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    QTimer::singleShot(0, [] {
        if (QDialog *dialog = shownAlert())
            QTest::keyClick(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(LibraryPresenter::ask(alertOf(QStringLiteral("third"))), QStringLiteral("OK"));
    LibraryPresenter::setCurrent(nullptr);
}

} // namespace
