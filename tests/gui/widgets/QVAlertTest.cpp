// Alerts: buttons and return codes through a scripted presenter, and the dialog the program shows.

#include "tests/support/LibraryTestSupport.h"

#include "gui/widgets/DialogPresenter.h"
#include "gui/widgets/QVAlert.h"
#include "gui/widgets/QVViewController.h"
#include "gui/widgets/QVWindow.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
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

} // namespace
