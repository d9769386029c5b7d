// The scripting interface on a session bus of its own, called by gdbus as another program would: refused while
// the user default is off, the export envelope once it is on, and errors of the command as bus errors.
#include "scripting/ScriptingService.h"

#include "tests/support/LibraryTestSupport.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/QVJSON.h"

#include "tests/support/TestSupport.h"

#include <QProcess>

namespace {

class ScriptingServiceTest : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(open(create()));
        ASSERT_TRUE(m_service.registerOn(QDBusConnection::sessionBus(), kService));
    }
    void TearDown() override
    {
        QDBusConnection::sessionBus().unregisterObject(ScriptingService::kObjectPath);
        setEnabled(false);
        librarytest::LibraryTest::TearDown();
    }
    static void setEnabled(bool on)
    {
        QVUserDefaults::standardUserDefaults().setBool(on, ScriptingService::kEnabledKey);
        QVUserDefaults::standardUserDefaults().synchronize();
    }
    // gdbus runs while this process's event loop answers it.
    struct Reply {
        int status = -1;
        QString out, err;
    };
    Reply gdbus(const QString &method, const QString &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("gdbus"),
                      {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), kService,
                       QStringLiteral("--object-path"), ScriptingService::kObjectPath, QStringLiteral("--method"),
                       ScriptingService::kInterface + QLatin1Char('.') + method, arguments});
        EXPECT_TRUE(testsupport::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    const QString kService = QStringLiteral("com.morvask.ordalo.test");
    ScriptingService m_service;
};

TEST_F(ScriptingServiceTest, OffUntilTheDefaultIsOn)
{
    setEnabled(false);
    const Reply refused = gdbus(QStringLiteral("Export"), QStringLiteral("{'format': <'json'>}"));
    EXPECT_NE(refused.status, 0);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("AccessDenied"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(ScriptingService::kEnabledKey)) << refused.err.toStdString();

    setEnabled(true);
    const Reply answered = gdbus(QStringLiteral("Export"), QStringLiteral("{'format': <'json'>}"));
    ASSERT_EQ(answered.status, 0) << answered.err.toStdString();
    // gdbus prints ('…',): the text is the JSON envelope.
    const QString text = answered.out.trimmed().mid(2).chopped(3).replace(QStringLiteral("\\\""), QStringLiteral("\""));
    const QVariantMap envelope = qv::fromJSON(text).toMap();
    EXPECT_EQ(envelope.value(QStringLiteral("type")).toString(), QStringLiteral("ordalo")) << text.toStdString();
    EXPECT_TRUE(envelope.contains(QStringLiteral("items")));
}

TEST_F(ScriptingServiceTest, CommandErrorsAreBusErrors)
{
    setEnabled(true);
    const Reply unknown = gdbus(QStringLiteral("Export"), QStringLiteral("{'': <'NoSuchEntity'>}"));
    EXPECT_NE(unknown.status, 0);
    EXPECT_TRUE(unknown.err.contains(ScriptingService::kErrorName)) << unknown.err.toStdString();
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("NoSuchEntity")));

    const Reply import = gdbus(QStringLiteral("Import"), QStringLiteral("{'': <'/nonexistent'>, 'type': <'path'>}"));
    EXPECT_EQ(import.status, 0) << import.err.toStdString();
    EXPECT_TRUE(import.out.contains(QStringLiteral("type = path"))) << import.out.toStdString();
}

} // namespace
