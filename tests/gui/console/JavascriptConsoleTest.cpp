// The console window: opened by the first message while "Debug" is on, reused for the next, and a typed line run
// in the context the output came from.
#include "gui/console/QVJavascriptLogger.h"
#include "gui/console/QVJavascriptWindowController.h"

#include "scripting/QVJavascript.h"

#include "platform/defaults/QVUserDefaults.h"

#include "tests/support/TestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void setDebug(bool on)
{
    QVUserDefaults::standardUserDefaults().setBool(on, QStringLiteral("Debug"));
}

TEST(JavascriptConsoleTest, DebugOffOnlyLogs)
{
    setDebug(false);
    QVJavascript js;
    js.setDelegate(&QVJavascriptLogger::sharedLogger());
    js.eval(QStringLiteral("console.info('unseen')"));
    QCoreApplication::processEvents();
    EXPECT_EQ(QVJavascriptLogger::sharedLogger().loggerWindowController(), nullptr);
}

TEST(JavascriptConsoleTest, MessagesShowInOneWindowAndLinesRunInTheirContext)
{
    setDebug(true);
    QVJavascript js;
    js.setDelegate(&QVJavascriptLogger::sharedLogger());
    js.eval(QStringLiteral("var base = 40; console.info('first')"));
    ASSERT_TRUE(testsupport::waitUntil([] { return QVJavascriptLogger::sharedLogger().loggerWindowController(); }));
    QVJavascriptWindowController *controller = QVJavascriptLogger::sharedLogger().loggerWindowController();
    EXPECT_TRUE(controller->window()->isVisible());
    js.eval(QStringLiteral("console.warn('second')"));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return controller->output()->toPlainText().contains(QStringLiteral("second")); }));
    EXPECT_EQ(controller->output()->toPlainText(), QStringLiteral("first\n\nsecond"));
    EXPECT_EQ(controller->context(), &js);

    controller->input()->setText(QStringLiteral("base + 2"));
    QTest::mouseClick(controller->window()->findChild<QPushButton *>(QStringLiteral("runButton")), Qt::LeftButton);
    EXPECT_EQ(controller->output()->toPlainText(), QStringLiteral("first\n\nsecond\n\n> base + 2\n42"));
    EXPECT_EQ(controller->input()->text(), QStringLiteral("base + 2"));

    controller->input()->setText(QStringLiteral("throw new Error('no')"));
    QTest::keyClick(controller->input(), Qt::Key_Return);
    EXPECT_TRUE(
        controller->output()->toPlainText().endsWith(QStringLiteral("> throw new Error('no')\nError: no (line 1)")))
        << controller->output()->toPlainText().toStdString();
    setDebug(false);
}

} // namespace
