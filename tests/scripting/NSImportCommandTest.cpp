// The scripting import: which road each type takes, what it refuses, and a log line that never holds the value.
#include "scripting/NSImportCommand.h"
#include "scripting/ScriptingCommandLine.h"

#include "platform/types/QVTypeIdentifier.h"

#include "kit/Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

// Records which road the command took, items, json or data with its type identifier, and the value
// handed over; each case gets a fresh recorder.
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

// The log sink lambda captures nothing, so its lines are kept in this file-level list.
QStringList s_lines;

TEST(NSImportCommandTest, EachTypeTakesItsRoad)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.pdf"));
    // Creates an empty a.pdf so the path and file URL cases name an existing file; the temporary
    // directory removes it at the end of the test.
    QFile(file).open(QIODevice::WriteOnly);
    struct Case {
        const char *name;
        QVariantMap arguments;
        QString call; // empty: nothing imported
        QVariant value;
    };
    const QString url = QStringLiteral("https://example.com/bill.pdf");
    // Without a type the value is taken as a web address and handed on as a QUrl. A file URL given
    // as path arrives as the local path, and mail text as bytes with the mail type identifier.
    // Text without a scheme, a folder, a relative path, JSON that doesn't parse, an unknown type
    // and a missing value import nothing.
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
        // Every case answers with some text, refused ones too.
        EXPECT_FALSE(answer.isEmpty()) << c.name;
        if (c.call.isEmpty()) {
            EXPECT_TRUE(recorder.calls.isEmpty()) << c.name;
            continue;
        }
        // An accepted case takes exactly one road.
        ASSERT_EQ(recorder.calls, QStringList{c.call}) << c.name;
        EXPECT_EQ(recorder.values.value(0), c.value) << c.name;
    }
    // Without a library the command still answers.
    EXPECT_FALSE(NSImportCommand({{QString(), url}}).performDefaultImplementation().isEmpty());
}

TEST(NSImportCommandTest, LogAndAnswerNameTypeAndSizeOnly)
{
    // Every log message is collected while the command runs.
    qv::log::setSink([](qv::log::Level, const char *, const QString &message) { s_lines.append(message); });
    const QString mail = QStringLiteral("From: anna@example.com\n\nIBAN DE89370400440532013000");
    Recorder recorder;
    const QString answer = NSImportCommand({{QString(), mail}, {QStringLiteral("type"), QStringLiteral("mail")}})
                               .performWithTarget(&recorder);
    // The sink is removed before any assertion so later logging doesn't reach s_lines.
    qv::log::setSink(nullptr);
    // The size counts the UTF-8 bytes of the value; the mail address and IBAN in it must reach
    // neither the answer nor the single log line.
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

// `--import -` read standard input without a bound: what is read stops at the cap with an error.
TEST(NSImportCommandTest, StandardInputIsReadUpToItsCap)
{
    // With SIGPIPE ignored, writing to a pipe whose read end is closed fails with an error that
    // ends the writer's loop instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN); // the writer sees the reader give up
    // Sizes cover an empty input, exactly the cap, one byte over it and far over it.
    for (const qint64 size : {qint64(0), qint64(300000), qint64(300001), qint64(5000000)}) {
        SCOPED_TRACE(size);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // The writer runs on its own thread because a pipe buffers only so much: written from this
        // thread, the larger inputs would block before readAtMost began reading.
        std::thread writer([&] {
            const QByteArray bytes(qsizetype(size), 'm');
            qsizetype done = 0;
            while (done < bytes.size()) {
                // write may take only part of the bytes, so the loop goes on with the rest.
                const ssize_t n = ::write(ends[1], bytes.constData() + done, size_t(bytes.size() - done));
                if (n <= 0)
                    break; // the reader stopped and closed its end
                done += n;
            }
            ::close(ends[1]);
        });
        QString error;
        // readAtMost gives the bytes when they stay within 300000 and no value with an error text
        // when there are more, so 300000 passes and 300001 fails.
        const auto read = ScriptingCommandLine::readAtMost(ends[0], 300000, &error);
        ::close(ends[0]);
        // The read end was closed before the join, so a writer still blocked on a full pipe gets
        // an error and returns instead of hanging the join.
        writer.join();
        if (size <= 300000) {
            ASSERT_TRUE(read.has_value()) << error.toStdString();
            EXPECT_EQ(read->size(), size);
        } else {
            EXPECT_FALSE(read.has_value());
            EXPECT_TRUE(error.startsWith(QStringLiteral("Standard input holds more than"))) << error.toStdString();
        }
    }
}
