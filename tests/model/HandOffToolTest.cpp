// The hand-off commands of the developer tool on a real package: a uid given twice counts its document once in the
// VAT return (it was counted twice), a tax that is not a number is named (it was left out without a word), a
// document without an income or expense mark is an expense (it was left out), and the return is not saved over a
// special file (`vat --out /dev/full` replaced the device and reported success; a FIFO stands for it here) nor
// through a link. The sepa command cleans a purpose as the program does and refuses where the program asks the user.

#include "tests/support/LibraryTestSupport.h"
#include "tests/support/TestSupport.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectKit.h"
#include "model/QVOrdaloSettings.h"
#include "model/SenderEntity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class HandOffToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int status = -1;
        tool({QStringLiteral("export-fixture"), package(), QStringLiteral("--count"), QStringLiteral("4")}, &status);
        ASSERT_EQ(status, 0);
    }
    QByteArray tool(const QStringList &arguments, int *status)
    {
        return testsupport::runCommand(qEnvironmentVariable("ORDALO_TOOL"), arguments, status);
    }
    QString package() const { return m_dir.filePath(QStringLiteral("H.ordalo")); }
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // The uid of the fixture's document from that sender.
    QString uidFrom(const QString &sender)
    {
        int status = -1;
        const QByteArray out = tool(
            {QStringLiteral("docobject"), QStringLiteral("write"), QStringLiteral("--library"), package()}, &status);
        for (const QJsonValue &object : QJsonDocument::fromJson(out).array())
            if (object[QStringLiteral("provider")][QStringLiteral("title")].toString() == sender)
                return object[QStringLiteral("id")].toString();
        return {};
    }
    QJsonObject vat(const QString &uids, const QString &out, int *status)
    {
        return QJsonDocument::fromJson(tool({QStringLiteral("vat"), QStringLiteral("--library"), package(),
                                             QStringLiteral("--uids"), uids, QStringLiteral("--out"), out},
                                            status))
            .object();
    }

    QTemporaryDir m_dir;
};

TEST_F(HandOffToolTest, AUidGivenTwiceCountsItsDocumentOnce)
{
    // The fixture's income: 595.00 with 95.00 of tax at 19 %, a base of 500.
    const QString income = uidFrom(QStringLiteral("Client AG"));
    ASSERT_FALSE(income.isEmpty());
    int status = -1;
    const QJsonObject once = vat(income, path("once.steuerimport"), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(once[QStringLiteral("figures")][QStringLiteral("81")].toString(), QStringLiteral("500"));
    const QJsonObject twice = vat(income + QLatin1Char(',') + income, path("twice.steuerimport"), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(twice[QStringLiteral("figures")], once[QStringLiteral("figures")]);
}

// A store holding "inf" as an expense's tax and "NaN" as an income's tax line's amount or rate (a damaged or hostile
// library): the entities answer no value, and the return left the documents out without naming them.
TEST_F(HandOffToolTest, ATaxThatIsNotANumberIsNamed)
{
    const QString expense = uidFrom(QStringLiteral("ACME GmbH"));
    const QString income = uidFrom(QStringLiteral("Client AG"));
    ASSERT_FALSE(expense.isEmpty() || income.isEmpty());
    const QString store = package() + QStringLiteral("/Database.sqlite");
    int status = -1;
    testsupport::runCommand(QStringLiteral("sqlite3"),
                            {store, QStringLiteral("UPDATE DocumentEntity SET tax = 'inf' WHERE uid = '%1'; "
                                                   "UPDATE TaxValueEntity SET amount = 'NaN' WHERE document = "
                                                   "(SELECT Z_PK FROM DocumentEntity WHERE uid = '%2');")
                                        .arg(expense, income)},
                            &status);
    ASSERT_EQ(status, 0);
    const QJsonObject summary = vat(expense + QLatin1Char(',') + income, path("nan.steuerimport"), &status);
    ASSERT_EQ(status, 0);
    QStringList named;
    for (const QJsonValue &name : summary[QStringLiteral("invalidTax")].toArray())
        named.append(name.toString());
    ASSERT_EQ(named.size(), 2) << qPrintable(named.join(u'|'));
    EXPECT_TRUE(named[0].startsWith(QStringLiteral("ACME GmbH")));
    EXPECT_TRUE(named[1].startsWith(QStringLiteral("Client AG")));
    EXPECT_EQ(summary[QStringLiteral("figures")][QStringLiteral("66")].toString(), QStringLiteral("0,00"));
    EXPECT_TRUE(summary[QStringLiteral("figures")][QStringLiteral("81")].isUndefined());

    // A tax line whose rate is no number may be at 19 % or at 7 %: named too (it was skipped as of another rate).
    testsupport::runCommand(QStringLiteral("sqlite3"),
                            {store, QStringLiteral("UPDATE TaxValueEntity SET amount = '95', percent = 'NaN' WHERE "
                                                   "document = (SELECT Z_PK FROM DocumentEntity WHERE uid = '%1');")
                                        .arg(income)},
                            &status);
    ASSERT_EQ(status, 0);
    const QJsonObject rate = vat(income, path("rate.steuerimport"), &status);
    ASSERT_EQ(status, 0);
    const QJsonArray rateNamed = rate[QStringLiteral("invalidTax")].toArray();
    ASSERT_EQ(rateNamed.size(), 1);
    EXPECT_TRUE(rateNamed[0].toString().startsWith(QStringLiteral("Client AG")));
}

// An imported document has no income or expense mark: the return counted it for neither, and its input tax was 0,00
// without a word.
TEST_F(HandOffToolTest, AnUnmarkedDocumentIsAnExpenseAndTheReturnSaysSo)
{
    const QString expense = uidFrom(QStringLiteral("ACME GmbH")); // 119.00 with 19.00 of tax
    ASSERT_FALSE(expense.isEmpty());
    int status = -1;
    testsupport::runCommand(QStringLiteral("sqlite3"),
                            {package() + QStringLiteral("/Database.sqlite"),
                             QStringLiteral("UPDATE DocumentEntity SET credit = NULL WHERE uid = '%1'").arg(expense)},
                            &status);
    ASSERT_EQ(status, 0);
    const QJsonObject summary = vat(expense, path("unmarked.steuerimport"), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(summary[QStringLiteral("figures")][QStringLiteral("66")].toString(), QStringLiteral("19,00"));
    EXPECT_EQ(summary[QStringLiteral("unmarkedAsExpenses")].toInt(), 1);
    EXPECT_TRUE(summary[QStringLiteral("warningText")].toString().contains(
        QStringLiteral("1 document without an income or expense mark was counted as an expense.")));
}

TEST_F(HandOffToolTest, AReturnIsNotSavedOverASpecialFileNorThroughALink)
{
    const QString income = uidFrom(QStringLiteral("Client AG"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    QFile kept(path("kept"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly) && kept.write("kept") == 4);
    kept.close();
    ASSERT_TRUE(QFile::link(path("kept"), path("link")));
    for (const char *name : {"fifo", "link"}) {
        SCOPED_TRACE(name);
        int status = -1;
        const QJsonObject summary = vat(income, path(name), &status);
        EXPECT_EQ(status, 1) << "a failure, not a success";
        EXPECT_TRUE(summary.isEmpty());
        EXPECT_FALSE(QFileInfo(path(name)).isFile() && !QFileInfo(path(name)).isSymLink()) << "left as it was";
    }
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
}

class SepaToolTest : public librarytest::LibraryTest {
protected:
    QByteArray sepa(const QString &uid, const QStringList &more, int *status, QString *written)
    {
        const QString out = m_dir.filePath(QStringLiteral("transfer.xml"));
        QFile::remove(out);
        QProcess tool;
        tool.start(qEnvironmentVariable("ORDALO_TOOL"),
                   QStringList{QStringLiteral("sepa"), QStringLiteral("--library"), packagePath(),
                               QStringLiteral("--uid"), uid, QStringLiteral("--out"), out} +
                       more);
        tool.waitForFinished(120000);
        *status = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
        const QByteArray said = tool.readAllStandardError();
        QFile file(out);
        *written = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        return said;
    }
};

TEST_F(SepaToolTest, CleansThePurposeAsTheProgramAndRefusesWhereItAsks)
{
    QVOrdaloLibrary *library = open(create());
    ASSERT_TRUE(library);
    library->settings()->setObjectForKey(QStringLiteral("Jane Doe"), QStringLiteral("SepaDebitorName"));
    library->settings()->setObjectForKey(QStringLiteral("GB82WEST12345698765432"), QStringLiteral("SepaDebitorIBAN"));
    const auto expense = [library](const char *contact) {
        auto *document = qv::makeWithMOC<DocumentEntity>(*library->moc());
        document->setCredit(false);
        document->setGross(QVDecimal::fromString(u"84.20"));
        document->setIban(QStringLiteral("DE89370400440532013000"));
        if (contact) {
            auto *sender = qv::makeWithMOC<SenderEntity>(*library->moc());
            sender->setTitle(QString::fromLatin1(contact));
            document->setSender(sender);
        }
        return document->uid();
    };
    const QString named = expense("Stadtwerke");
    const QString unnamed = expense(nullptr);
    ASSERT_TRUE(library->moc()->save());
    QVLibraryController::sharedController()->closeAllDocuments();

    const struct {
        const char *name;
        QString uid;
        QStringList arguments;
        int status;
        const char *expected; // in the file, or in what the tool says
    } cases[] = {
        // The program blanks what banks do not take before the file's own cleaning, which spelled Cyrillic out.
        {"a purpose cleaned as the program cleans it",
         named,
         {QStringLiteral("--reason"), QStringLiteral("Счёт 42 § Abschlag")},
         0,
         "<Ustrd>42 Abschlag</Ustrd>"},
        {"nothing gives a purpose", named, {}, 2, "--reason"},
        {"a purpose of nothing banks take", named, {QStringLiteral("--reason"), QStringLiteral("§§")}, 2, "--reason"},
        {"no contact", unnamed, {QStringLiteral("--reason"), QStringLiteral("RE 1")}, 2, "--payee"},
        {"no contact, the payee given",
         unnamed,
         {QStringLiteral("--payee"), QStringLiteral("Stadtwerke Nord"), QStringLiteral("--reason"),
          QStringLiteral("RE 1")},
         0,
         "<Nm>Stadtwerke Nord</Nm>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        QString written;
        const QByteArray said = sepa(c.uid, c.arguments, &status, &written);
        EXPECT_EQ(status, c.status) << said.constData();
        if (c.status == 0) {
            EXPECT_TRUE(written.contains(QString::fromUtf8(c.expected))) << written.toStdString();
            EXPECT_FALSE(written.contains(QStringLiteral("<Nm>NOTPROVIDED</Nm>")) ||
                         written.contains(QStringLiteral("<Ustrd>NOTPROVIDED</Ustrd>")));
        } else {
            EXPECT_TRUE(said.contains(c.expected)) << said.constData();
            EXPECT_TRUE(written.isEmpty()) << "no file";
        }
    }
}

} // namespace
