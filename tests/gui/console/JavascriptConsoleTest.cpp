// The console window: opened by the first message while "Debug" is on, reused for the next, and a typed line run
// in the context the output came from. The tool's js-console shows it as the program does.
#include "gui/console/QVJavascriptLogger.h"
#include "gui/console/QVJavascriptWindowController.h"

#include "scripting/QVJavascript.h"

#include "platform/defaults/QVUserDefaults.h"

#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Writes the shared "Debug" user default. Each test sets it before evaluating, and the test that
// turns it on turns it off again at its end so later tests start with Debug off.
void setDebug(bool on)
{
    QVUserDefaults::standardUserDefaults().setBool(on, QStringLiteral("Debug"));
}

// With Debug off a console message still reaches the shared logger but opens no window. The logger
// has no window controller after pending events are processed.
TEST(JavascriptConsoleTest, DebugOffOnlyLogs)
{
    setDebug(false);
    QVJavascript js;
    js.setDelegate(&QVJavascriptLogger::sharedLogger());
    js.eval(QStringLiteral("console.info('unseen')"));
    // Any window opening queued by the message gets its chance to run here, so the null check
    // below is not just early.
    QCoreApplication::processEvents();
    EXPECT_EQ(QVJavascriptLogger::sharedLogger().loggerWindowController(), nullptr);
}

TEST(JavascriptConsoleTest, MessagesShowInOneWindowAndLinesRunInTheirContext)
{
    setDebug(true);
    QVJavascript js;
    js.setDelegate(&QVJavascriptLogger::sharedLogger());
    // `base` is defined in this evaluation so that the typed line "base + 2" later gives 42 only
    // if it runs in this same context.
    js.eval(QStringLiteral("var base = 40; console.info('first')"));
    // The window comes up after the message is handled, not inside eval, so the test polls for the
    // controller instead of reading it at once.
    ASSERT_TRUE(testsupport::waitUntil([] { return QVJavascriptLogger::sharedLogger().loggerWindowController(); }));
    QVJavascriptWindowController *controller = QVJavascriptLogger::sharedLogger().loggerWindowController();
    EXPECT_TRUE(controller->window()->isVisible());
    js.eval(QStringLiteral("console.warn('second')"));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return controller->output()->toPlainText().contains(QStringLiteral("second")); }));
    // Each message is its own block separated by a blank line, giving "first\n\nsecond".
    EXPECT_EQ(controller->output()->toPlainText(), QStringLiteral("first\n\nsecond"));
    EXPECT_EQ(controller->context(), &js);

    controller->input()->setText(QStringLiteral("base + 2"));
    QTest::mouseClick(controller->window()->findChild<QPushButton *>(QStringLiteral("runButton")), Qt::LeftButton);
    // A run line is echoed with a "> " prefix and followed by its result. The input field keeps
    // the typed text afterwards.
    EXPECT_EQ(controller->output()->toPlainText(), QStringLiteral("first\n\nsecond\n\n> base + 2\n42"));
    EXPECT_EQ(controller->input()->text(), QStringLiteral("base + 2"));

    controller->input()->setText(QStringLiteral("throw new Error('no')"));
    QTest::keyClick(controller->input(), Qt::Key_Return);
    EXPECT_TRUE(
        controller->output()->toPlainText().endsWith(QStringLiteral("> throw new Error('no')\nError: no (line 1)")))
        << controller->output()->toPlainText().toStdString();
    setDebug(false);
}

// With Debug on the program's menu opens the console before anything is logged; the tool said Debug was off unless
// a message was given.
TEST(JavascriptConsoleTest, TheToolShowsTheConsoleWhenDebugIsOnAsTheProgramDoes)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        QStringList arguments;
        int status;
    } cases[] = {
        {"debug", {QStringLiteral("--debug")}, 0},
        {"debug with a message", {QStringLiteral("--debug"), QStringLiteral("--message"), QStringLiteral("hi")}, 0},
        {"debug off", {QStringLiteral("--message"), QStringLiteral("hi")}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString picture = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".png"));
        int status = -1;
        // ORDALO_TOOL names the tool to run. Its js-console mode writes a screenshot to the given
        // path when it succeeds.
        testsupport::runCommand(qEnvironmentVariable("ORDALO_TOOL"),
                                QStringList{QStringLiteral("js-console")} + c.arguments +
                                    QStringList{QStringLiteral("--screenshot"), picture},
                                &status);
        EXPECT_EQ(status, c.status);
        // The picture exists exactly when the exit status is 0. Turning debug off with a message
        // exits with 1 and writes no file.
        EXPECT_EQ(QFileInfo::exists(picture), c.status == 0);
    }
}

} // namespace
