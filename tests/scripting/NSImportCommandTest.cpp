// The scripting import: which road each type takes, what it refuses, and a log line that never holds the value.
#include "scripting/NSImportCommand.h"

#include "platform/types/QVTypeIdentifier.h"

#include "kit/QVLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class Recorder : public NSImportCommand::Target {
public:
    void importItems(const QVariantList &items) override { calls.append(QStringLiteral("items")), values = items; }
    void importJSON(const QVariant &json) override { calls.append(QStringLiteral("json")), values = {json}; }
    void importData(const QByteArray &data, const QString &uti) override
    {
        calls.append(QStringLiteral("data ") + uti);
        values = {data};
    }
    QStringList calls;
    QVariantList values;
};

QStringList s_lines;

TEST(NSImportCommandTest, EachTypeTakesItsRoad)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.pdf"));
    QFile(file).open(QIODevice::WriteOnly);
    struct Case {
        const char *name;
        QVariantMap arguments;
        QString call; // empty: nothing imported
        QVariant value;
    };
    const QString url = QStringLiteral("https://example.com/bill.pdf");
    const QList<Case> cases = {
        {"missing type is a web address", {{QString(), url}}, QStringLiteral("items"), QUrl(url)},
        {"url",
         {{QString(), url}, {QStringLiteral("type"), QStringLiteral("url")}},
         QStringLiteral("items"),
         QUrl(url)},
        {"text without scheme", {{QString(), QStringLiteral("just words")}}, {}, {}},
        {"path of a file",
         {{QString(), file}, {QStringLiteral("type"), QStringLiteral("path")}},
         QStringLiteral("items"),
         file},
        {"file URL as path",
         {{QString(), QUrl::fromLocalFile(file).toString()}, {QStringLiteral("type"), QStringLiteral("path")}},
         QStringLiteral("items"),
         file},
        {"path of a folder", {{QString(), dir.path()}, {QStringLiteral("type"), QStringLiteral("path")}}, {}, {}},
        {"relative path",
         {{QString(), QStringLiteral("a.pdf")}, {QStringLiteral("type"), QStringLiteral("path")}},
         {},
         {}},
        {"json object",
         {{QString(), QStringLiteral("{\"title\":\"x\"}")}, {QStringLiteral("type"), QStringLiteral("json")}},
         QStringLiteral("json"),
         QVariantMap{{QStringLiteral("title"), QStringLiteral("x")}}},
        {"json that is not",
         {{QString(), QStringLiteral("{oops")}, {QStringLiteral("type"), QStringLiteral("json")}},
         {},
         {}},
        {"mail text",
         {{QString(), QStringLiteral("Subject: x\n\nbody")}, {QStringLiteral("type"), QStringLiteral("mail")}},
         QStringLiteral("data ") + QVTypeIdentifier::MailEmail,
         QByteArray("Subject: x\n\nbody")},
        {"html bytes",
         {{QString(), QByteArray("<p>x</p>")}, {QStringLiteral("type"), QStringLiteral("html")}},
         QStringLiteral("data ") + QVTypeIdentifier::HTML,
         QByteArray("<p>x</p>")},
        {"unknown type", {{QString(), url}, {QStringLiteral("type"), QStringLiteral("fax")}}, {}, {}},
        {"no value", {{QStringLiteral("type"), QStringLiteral("url")}}, {}, {}},
    };
    for (const Case &c : cases) {
        Recorder recorder;
        const QString answer = NSImportCommand(c.arguments).performWithTarget(&recorder);
        EXPECT_FALSE(answer.isEmpty()) << c.name;
        if (c.call.isEmpty()) {
            EXPECT_TRUE(recorder.calls.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(recorder.calls, QStringList{c.call}) << c.name;
        EXPECT_EQ(recorder.values.value(0), c.value) << c.name;
    }
    // Without a library the command still answers.
    EXPECT_FALSE(NSImportCommand({{QString(), url}}).performDefaultImplementation().isEmpty());
}

TEST(NSImportCommandTest, LogAndAnswerNameTypeAndSizeOnly)
{
    qv::log::setSink([](qv::log::Level, const char *, const QString &message) { s_lines.append(message); });
    const QString mail = QStringLiteral("From: anna@example.com\n\nIBAN DE89370400440532013000");
    Recorder recorder;
    const QString answer = NSImportCommand({{QString(), mail}, {QStringLiteral("type"), QStringLiteral("mail")}})
                               .performWithTarget(&recorder);
    qv::log::setSink(nullptr);
    const QString expected = QStringLiteral("{type = mail; size = %1 bytes}").arg(mail.toUtf8().size());
    EXPECT_EQ(answer, expected);
    ASSERT_EQ(s_lines.size(), 1);
    EXPECT_EQ(s_lines.constFirst(), QStringLiteral("Import Script: ") + expected);
    for (const QString &line : std::as_const(s_lines)) {
        EXPECT_FALSE(line.contains(QStringLiteral("anna@"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("DE89"))) << line.toStdString();
    }
}

} // namespace
