// The pasteboard's tool commands end to end: a copy dumped one file per format and pasted into another library
// (and into its own, where it adds nothing), an import list of invoice records, and pasted bank transactions.
#include "tests/support/ImportTestSupport.h"

#include "platform/plist/QVPropertyList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class PasteboardTool : public importtest::ImportTest {
protected:
    // The libraries are made by the tool.
    void SetUp() override { QDir().mkpath(itemsPath()); }

    QList<QJsonObject> run(const QStringList &arguments, int expectedStatus = 0)
    {
        int status = -1;
        const QByteArray output = testsupport::runCommand(qEnvironmentVariable("ORDALO_TOOL"), arguments, &status);
        EXPECT_EQ(status, expectedStatus) << arguments.join(QLatin1Char(' ')).toStdString();
        QList<QJsonObject> parsed;
        for (const QByteArray &line : output.split('\n'))
            if (line.startsWith('{'))
                parsed.append(QJsonDocument::fromJson(line).object());
        return parsed;
    }
};

TEST_F(PasteboardTool, ACopyDumpPastesIntoAnotherLibraryAndNotBackIntoItsOwn)
{
    importtest::writeTextPDF(item(QStringLiteral("a.pdf")), importtest::invoiceLines());
    const auto imported =
        run({QStringLiteral("import"), packagePath(QStringLiteral("A.ordalo")), item(QStringLiteral("a.pdf"))});
    ASSERT_FALSE(imported.isEmpty());
    const QString uid = imported.constFirst().value(QStringLiteral("uid")).toString();
    ASSERT_FALSE(uid.isEmpty());

    const QString dump = m_dir.filePath(QStringLiteral("dump"));
    const auto files =
        run({QStringLiteral("copy"), packagePath(QStringLiteral("A.ordalo")), uid, QStringLiteral("--dump"), dump});
    ASSERT_EQ(files.size(), 5);
    for (const QJsonObject &file : files) {
        if (file.value(QStringLiteral("format")).toString().startsWith(QStringLiteral("text/")))
            continue;
        QVError error;
        EXPECT_TRUE(
            QVPropertyList::parse(importtest::readAll(file.value(QStringLiteral("file")).toString()), &error).isValid())
            << file.value(QStringLiteral("file")).toString().toStdString();
    }

    const auto other =
        run({QStringLiteral("paste"), packagePath(QStringLiteral("B.ordalo")), QStringLiteral("--from-dump"), dump});
    ASSERT_EQ(other.size(), 2);
    EXPECT_TRUE(other[0].value(QStringLiteral("handled")).toBool());
    EXPECT_EQ(other[1].value(QStringLiteral("uid")).toString(), uid);
    const auto own =
        run({QStringLiteral("paste"), packagePath(QStringLiteral("A.ordalo")), QStringLiteral("--from-dump"), dump});
    ASSERT_EQ(own.size(), 1);
    EXPECT_TRUE(own[0].value(QStringLiteral("handled")).toBool());
}

TEST_F(PasteboardTool, InvoiceRecordsAndBankTransactionsBecomeDocuments)
{
    importtest::writeTextPDF(item(QStringLiteral("gt.pdf")), importtest::invoiceLines());
    const QString list = item(QStringLiteral("gt.plist"));
    ASSERT_TRUE(QVPropertyList::writeFile(
        list,
        QVariantList{
            QVariantMap{{QStringLiteral("uid"), QStringLiteral("GT-1")},
                        {QStringLiteral("url"), QUrl::fromLocalFile(item(QStringLiteral("gt.pdf"))).toString()},
                        {QStringLiteral("name"), QStringLiteral("Invoice 1")},
                        {QStringLiteral("grossAsString"), QStringLiteral("238.00")},
                        {QStringLiteral("currency"), QStringLiteral("EUR")},
                        {QStringLiteral("dateSent"), QDateTime(QDate(2024, 5, 2), QTime(12, 0))}}},
        QVPropertyList::Format::Xml));
    const auto invoices = run({QStringLiteral("import-list"), packagePath(), list});
    ASSERT_EQ(invoices.size(), 2);
    EXPECT_EQ(invoices[1].value(QStringLiteral("gross")).toString(), QStringLiteral("238"));
    EXPECT_EQ(invoices[1].value(QStringLiteral("tags")).toArray(), QJsonArray{QStringLiteral("GrandTotal")});
    EXPECT_TRUE(invoices[1].value(QStringLiteral("credit")).toBool());
    EXPECT_TRUE(invoices[1].value(QStringLiteral("confirmed")).toBool());

    const QString transactions = item(QStringLiteral("mm.plist"));
    const QDateTime day(QDate(2024, 7, 1), QTime(0, 0), Qt::UTC);
    QVariantList entries;
    for (const auto &[id, amount] : {std::pair{1, -12.3}, std::pair{2, 131072.01}})
        entries.append(QVariantMap{{QStringLiteral("id"), id},
                                   {QStringLiteral("amount"), amount},
                                   {QStringLiteral("bookingDate"), day},
                                   {QStringLiteral("valueDate"), day},
                                   {QStringLiteral("currency"), QStringLiteral("EUR")}});
    ASSERT_TRUE(QVPropertyList::writeFile(transactions, QVariantMap{{QStringLiteral("transactions"), entries}},
                                          QVPropertyList::Format::Xml));
    const auto pasted = run({QStringLiteral("paste"), packagePath(), QStringLiteral("--type"),
                             QStringLiteral("com.moneymoney-app.pasteboard"), transactions});
    ASSERT_EQ(pasted.size(), 3);
    QStringList amounts;
    for (const QJsonObject &line : pasted.mid(1))
        amounts << line.value(QStringLiteral("gross")).toString() +
                       (line.value(QStringLiteral("credit")).toBool() ? QStringLiteral(" in") : QStringLiteral(" out"));
    amounts.sort();
    EXPECT_EQ(amounts, (QStringList{QStringLiteral("12.3 out"), QStringLiteral("131072.01 in")}));
}

} // namespace
