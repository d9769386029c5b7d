// The developer JavaScript context: results, exceptions with their line, the console's levels and its delegate.
#include "scripting/QVJavascript.h"

#include "kit/Log.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList s_consoleLines;

class Delegate : public QVJavascriptProtocol {
public:
    void log(const QString &message, QVJavascript *context) override
    {
        messages.append(message);
        contexts.append(context);
    }
    QStringList messages;
    QList<QVJavascript *> contexts;
};

class JavascriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_consoleLines.clear();
        qv::log::setSink([](qv::log::Level, const char *, const QString &message) { s_consoleLines.append(message); });
        m_js.setDelegate(&m_delegate);
    }
    void TearDown() override { qv::log::setSink(nullptr); }

    QVJavascript m_js;
    Delegate m_delegate;
};

TEST_F(JavascriptTest, EvaluatesWithBrowserGlobals)
{
    EXPECT_EQ(m_js.eval(QStringLiteral("1+2"))->toString(), QStringLiteral("3"));
    EXPECT_EQ(m_js.eval(QStringLiteral("global === this && window === this"))->toBool(), true);
    EXPECT_FALSE(m_js.eval(QString()));
    EXPECT_FALSE(m_js.hasException());
}

TEST_F(JavascriptTest, ExceptionsAreCapturedWithTheirLine)
{
    struct Case {
        const char *name;
        QString script;
        QString description;
    };
    const QList<Case> cases = {
        {"Error on line 2", QStringLiteral("var a = 1;\nthrow new Error('boom');"),
         QStringLiteral("Error: boom (line 2)")},
        {"thrown number", QStringLiteral("throw 42"), QStringLiteral("42 (line 1)")},
        {"reference error", QStringLiteral("nope + 1"), QStringLiteral("ReferenceError: nope is not defined (line 1)")},
    };
    for (const Case &c : cases) {
        s_consoleLines.clear();
        m_delegate.messages.clear();
        EXPECT_FALSE(m_js.eval(c.script)) << c.name;
        EXPECT_TRUE(m_js.hasException()) << c.name;
        EXPECT_EQ(m_js.lastExceptionDescription(), c.description) << c.name;
        EXPECT_EQ(s_consoleLines, QStringList{QStringLiteral("JS Exception: ") + c.description}) << c.name;
        EXPECT_EQ(m_delegate.messages, QStringList{c.description}) << c.name;
    }
    // The next evaluation starts without one.
    EXPECT_TRUE(m_js.eval(QStringLiteral("1")));
    EXPECT_FALSE(m_js.hasException());

    // A called function that throws a plain value is caught too.
    m_js.eval(QStringLiteral("function fails(x) { throw 'bad ' + x; } function twice(x) { return 2 * x; }"));
    EXPECT_EQ(m_js.call(QStringLiteral("twice"), {QJSValue(21)}).toInt(), 42);
    EXPECT_TRUE(m_js.call(QStringLiteral("fails"), {QJSValue(1)}).isUndefined());
    EXPECT_EQ(m_js.lastException().toString(), QStringLiteral("bad 1"));
    m_js.call(QStringLiteral("missing"));
    EXPECT_TRUE(m_js.hasException());
}

TEST_F(JavascriptTest, ConsoleWritesAdmittedLevelsAndTellsTheDelegate)
{
    m_js.eval(QStringLiteral("console.log('quiet'); console.info('hello'); console.warn('careful'); "
                             "console.error('broken')"));
    EXPECT_EQ(s_consoleLines, (QStringList{QStringLiteral("JS.info:  hello"), QStringLiteral("JS.warn:  careful"),
                                           QStringLiteral("JS.error: broken")}));
    EXPECT_EQ(m_delegate.messages,
              (QStringList{QStringLiteral("hello"), QStringLiteral("careful"), QStringLiteral("broken")}));
    EXPECT_EQ(m_delegate.contexts.value(0), &m_js);
}

TEST_F(JavascriptTest, EvaluatesFilesButNotEmptyOrMissingOnes)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("s.js")), empty = dir.filePath(QStringLiteral("e.js"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("var answer = 6 * 7; answer");
    file.close();
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_EQ(m_js.evalFromURL(QUrl::fromLocalFile(script))->toInt(), 42);
    EXPECT_FALSE(m_js.evalFromURL(QUrl::fromLocalFile(empty)));
    EXPECT_FALSE(m_js.evalFromURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.js")))));
    EXPECT_FALSE(m_js.hasException());
}

} // namespace

// `while (true)` in the console never ended, and a loop that fills an array grew without bound: both are stopped,
// reported as the script's exception, and the context stays usable.
TEST_F(JavascriptTest, RunawayScriptsAreStoppedAndTheContextStaysUsable)
{
    const struct {
        const char *name;
        const char *script;
        int milliseconds;
        qint64 growth;
        const char *reason;
    } cases[] = {
        {"endless loop", "while (true) {}", 300, 1024ll << 20, "ran longer than"},
        {"growing array", "var a = []; while (true) a.push('x'.repeat(1000) + a.length);", 60000, 64ll << 20,
         "used more than"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_js.setLimits(c.milliseconds, c.growth);
        EXPECT_FALSE(m_js.eval(QString::fromLatin1(c.script)).has_value());
        EXPECT_TRUE(m_js.lastExceptionDescription().startsWith(QStringLiteral("The script was stopped")))
            << m_js.lastExceptionDescription().toStdString();
        EXPECT_TRUE(m_js.lastExceptionDescription().contains(QString::fromLatin1(c.reason)))
            << m_js.lastExceptionDescription().toStdString();
        m_js.eval(QStringLiteral("a = null;"));
        m_js.context().collectGarbage();
        const auto after = m_js.eval(QStringLiteral("1 + 2"));
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->toInt(), 3);
    }
    // A called function is watched the same way.
    m_js.setLimits(300, 1024ll << 20);
    m_js.eval(QStringLiteral("function spin() { for (;;) {} }"));
    ASSERT_FALSE(m_js.hasException());
    EXPECT_TRUE(m_js.call(QStringLiteral("spin")).isUndefined());
    EXPECT_TRUE(m_js.lastExceptionDescription().startsWith(QStringLiteral("The script was stopped")));
}
