// The developer tool's dashboard commands on a library made through the model: the object for some uids and for
// the whole list, an unknown uid refused, and the PDF whose text holds the totals and a contact's title as text.
#include "tests/support/LibraryTestSupport.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectKit.h"
#include "model/SenderEntity.h"

#include "platform/defaults/QVUserDefaults.h"

#include "values/QVDecimalTransformer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

struct ToolRun {
    int status = -1;
    QString out, err;
};

ToolRun tool(const QStringList &args)
{
    QProcess process;
    process.start(qEnvironmentVariable("ORDALO_TOOL"), args);
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

class DashboardToolTest : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        QVOrdaloLibrary *library = open(create());
        ASSERT_TRUE(library);
        const QString currency = library->settingForKey(u"QVDefaultCurrency"_s).toString();
        auto *sender = qv::makeWithMOC<SenderEntity>(*library->moc());
        sender->setTitle(u"<b>Bold</b> Supplies"_s);
        const struct {
            const char *uid, *gross;
            bool credit;
        } docs[] = {{"a", "1234.50", false}, {"b", "100", true}, {"c", "7", false}};
        for (const auto &doc : docs) {
            auto *document = qv::makeWithMOC<DocumentEntity>(*library->moc());
            document->setUid(QString::fromLatin1(doc.uid));
            document->setCurrencyCode(currency);
            document->setGross(QVDecimal::fromString(QString::fromLatin1(doc.gross)));
            document->setCredit(doc.credit);
            document->setDate(QDateTime(QDate(2025, 3, 1), QTime(0, 0)));
            if (!doc.credit)
                document->setSender(sender);
        }
        ASSERT_TRUE(library->moc()->save());
        closeAll();
    }
};

TEST_F(DashboardToolTest, JsonForUidsAndForTheList)
{
    // The sums as numbers, whatever the locale the tool runs in (a German one wrote "-1.141,50").
    struct Case {
        const char *name;
        QStringList uids;
        int count;
        double gross;
    };
    for (const Case &c : {Case{"every listed document", {}, 3, -1141.50},
                          Case{"two uids as words", {u"--uids"_s, u"a"_s, u"b"_s}, 2, -1134.50},
                          Case{"two uids joined", {u"--uids"_s, u"a,c"_s}, 2, -1241.50}}) {
        SCOPED_TRACE(c.name);
        const ToolRun run = tool(QStringList{u"dashboard-json"_s, u"--library"_s, packagePath()} + c.uids);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
        EXPECT_EQ(object.value(u"count"_s).toInt(), c.count);
        EXPECT_EQ(object.value(u"grossValue"_s), QJsonValue(c.gross));
    }
    const ToolRun unknown = tool({u"dashboard-json"_s, u"--library"_s, packagePath(), u"--uids"_s, u"a"_s, u"zz"_s});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.err.contains(u"zz"_s)) << unknown.err.toStdString();
    EXPECT_EQ(tool({u"dashboard-json"_s, u"--uids"_s}).status, 2);
}

TEST_F(DashboardToolTest, PdfHoldsTheTotalsAndTitlesAsText)
{
    const QString pdf = m_dir.filePath(u"d.pdf"_s);
    const ToolRun run =
        tool({u"dashboard-pdf"_s, u"--library"_s, packagePath(), u"--out"_s, pdf, u"--title"_s, u"Q1 <i>2025</i>"_s});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QProcess text;
    text.start(pdftotext, {pdf, u"-"_s});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    // The page is read by people: its sums are the object's texts, written as the locale the tool runs in writes
    // them.
    const ToolRun json = tool({u"dashboard-json"_s, u"--library"_s, packagePath()});
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    const QString total = object.value(u"gross"_s).toString();
    const QString debit = object.value(u"debit"_s).toObject().value(u"gross"_s).toString();
    ASSERT_EQ(QVDecimalTransformer::decimalFromText(total), QVDecimal::fromString(u"-1141.50"_s));
    ASSERT_EQ(QVDecimalTransformer::decimalFromText(debit), QVDecimal::fromString(u"1241.50"_s));
    for (const QString &expected : {total, debit, u"<b>Bold</b> Supplies"_s, u"Q1 <i>2025</i>"_s})
        EXPECT_TRUE(content.contains(expected)) << expected.toStdString() << " not in\n" << content.toStdString();
}

// A developer command run on a library (a copy, say) leaves the user's settings as they were: the library the
// program's next start opens stayed the copy the tool had opened. The defaults command alone writes them.
TEST_F(DashboardToolTest, ACommandOnALibraryLeavesTheUsersSettingsAsTheyWere)
{
    const QString main = u"file:///home/user/Documents/Ordalo.ordalo"_s;
    ASSERT_EQ(tool({u"defaults"_s, u"QVPrefLastOpenDocument"_s, main}).status, 0);
    QFile settings(QVUserDefaults::standardPath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray before = settings.readAll();
    settings.close();
    for (const QStringList &command : {QStringList{u"dashboard-json"_s, u"--library"_s, packagePath()},
                                       QStringList{u"list"_s, packagePath(), u"--count"_s}}) {
        SCOPED_TRACE(command.first().toStdString());
        EXPECT_EQ(tool(command).status, 0);
        ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
        EXPECT_EQ(settings.readAll(), before) << "the settings file as it was";
        settings.close();
    }
    const ToolRun last = tool({u"defaults"_s, u"QVPrefLastOpenDocument"_s});
    EXPECT_EQ(last.out.trimmed(), main);
    // And reads them as the program does, with its registered values (its settings window showed every Fields
    // switch off that the program shows on).
    EXPECT_EQ(tool({u"defaults"_s, u"showTax"_s}).out.trimmed(), u"true"_s);
}

} // namespace
