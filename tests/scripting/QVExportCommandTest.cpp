// The scripting export on a real library: the argument table as fetch predicates, names checked against the
// model, the formats read back, and a failed file write answered and logged as an error.
#include "scripting/QVExportCommand.h"
#include "scripting/ScriptingCommandLine.h"

#include "tests/support/LibraryTestSupport.h"

#include "model/DocumentEntity.h"
#include "model/TagEntity.h"

#include "platform/plist/QVPropertyList.h"
#include "platform/store/QVFetchRequest.h"

#include "kit/Log.h"
#include "kit/QVEJSON.h"
#include "kit/QVJSON.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTimeZone>

namespace {

QStringList s_errors;

class ExportCommandTest : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        m_library = open(create());
        ASSERT_TRUE(m_library);
        QVManagedObjectContext &moc = *m_library->moc();
        auto add = [&](const QString &title, const QDateTime &paid, bool confirmed, bool archived) {
            auto *document = static_cast<DocumentEntity *>(moc.insertObject(DocumentEntity::entityName()));
            document->setTitle(title);
            document->setDate(QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
            document->setPaymentDate(paid);
            document->setValue(QStringLiteral("confirmed"), confirmed);
            document->setArchived(archived);
        };
        add(QStringLiteral("paid on the day"), m_day, true, false);
        add(QStringLiteral("paid the next day"), m_day.addDays(1), false, false);
        add(QStringLiteral("unpaid"), QDateTime(), false, false);
        add(QStringLiteral("in the trash"), m_day, true, true);
        static_cast<TagEntity *>(moc.insertObject(TagEntity::entityName()))->setTitle(QStringLiteral("work"));
        ASSERT_TRUE(moc.save());
        s_errors.clear();
        qv::log::setSink([](qv::log::Level level, const char *, const QString &message) {
            if (level == qv::log::Level::Error)
                s_errors.append(message);
        });
    }
    void TearDown() override
    {
        qv::log::setSink(nullptr);
        librarytest::LibraryTest::TearDown();
    }

    QVExportCommand::Result run(const QVariantMap &arguments)
    {
        return QVExportCommand(arguments).performDefaultImplementation();
    }
    QStringList titles(const QVariantMap &arguments)
    {
        const QVExportCommand::Result result = run(arguments);
        EXPECT_TRUE(result.ok) << result.text.toStdString();
        QStringList list;
        for (const QVariant &item : qv::fromJSON(result.text).toMap().value(QStringLiteral("items")).toList())
            list.append(item.toMap().value(QStringLiteral("title")).toString());
        list.sort();
        return list;
    }

    QVOrdaloLibrary *m_library = nullptr;
    const QDateTime m_day = QDate(2024, 3, 5).startOfDay();
};

TEST(ExportCommandLine, HelpTextsKeepTheirNonAsciiCharacters)
{
    QCommandLineParser parser;
    ScriptingCommandLine::addOptions(parser);
    EXPECT_TRUE(parser.helpText().contains(QStringLiteral("TagEntity\u2026)"))) << qPrintable(parser.helpText());
}

TEST_F(ExportCommandTest, ArgumentTableSelectsDocuments)
{
    const QVariant day = QStringLiteral("2024-03-05");
    const QString json = QStringLiteral("json");
    struct Case {
        const char *name;
        QVariantMap arguments;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"no filter: everything but the trash",
         {{QStringLiteral("format"), json}},
         {QStringLiteral("paid on the day"), QStringLiteral("paid the next day"), QStringLiteral("unpaid")}},
        {"paid false is no filter",
         {{QStringLiteral("format"), json}, {QStringLiteral("paid"), false}},
         {QStringLiteral("paid on the day"), QStringLiteral("paid the next day"), QStringLiteral("unpaid")}},
        {"paid",
         {{QStringLiteral("format"), json}, {QStringLiteral("paid"), true}},
         {QStringLiteral("paid on the day"), QStringLiteral("paid the next day")}},
        {"confirmed",
         {{QStringLiteral("format"), json}, {QStringLiteral("confirmed"), true}},
         {QStringLiteral("paid on the day")}},
        {"paid on one day: from and to at its start",
         {{QStringLiteral("format"), json},
          {QStringLiteral("dateType"), QStringLiteral("paymentDate")},
          {QStringLiteral("from"), day},
          {QStringLiteral("to"), day}},
         {QStringLiteral("paid on the day")}},
        {"from alone",
         {{QStringLiteral("format"), json},
          {QStringLiteral("dateType"), QStringLiteral("paymentDate")},
          {QStringLiteral("from"), QStringLiteral("2024-03-06T00:00:00")}},
         {QStringLiteral("paid the next day")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(titles(c.arguments), c.expected) << c.name;
}

TEST_F(ExportCommandTest, NamesFromScriptsAreCheckedNeverSpliced)
{
    struct Case {
        const char *name;
        QVariantMap arguments;
        QString error;
    };
    const QList<Case> cases = {
        {"unknown entity", {{QString(), QStringLiteral("NoSuchEntity")}}, QStringLiteral("NoSuchEntity")},
        {"entity with SQL", {{QString(), QStringLiteral("DocumentEntity; DROP TABLE x")}}, QStringLiteral("DROP")},
        {"date attribute that is no date",
         {{QStringLiteral("dateType"), QStringLiteral("title")}},
         QStringLiteral("title")},
        {"date attribute with SQL",
         {{QStringLiteral("dateType"), QStringLiteral("date\" OR 1=1 --")},
          {QStringLiteral("to"), QStringLiteral("2024-01-01")}},
         QStringLiteral("OR 1=1")},
        {"bound that is no date",
         {{QStringLiteral("from"), QStringLiteral("yesterday-ish")}},
         QStringLiteral("yesterday-ish")},
        {"relative file", {{QStringLiteral("file"), QStringLiteral("out.json")}}, QStringLiteral("absolute")},
    };
    for (const Case &c : cases) {
        s_errors.clear();
        const QVExportCommand::Result result = run(c.arguments);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_TRUE(result.text.contains(c.error)) << c.name << ": " << result.text.toStdString();
        EXPECT_FALSE(s_errors.isEmpty()) << c.name;
    }
    // The bounds reach the store as values and the date attribute as a key path.
    QVError error;
    const auto options = QVExportCommand::readArguments({{QStringLiteral("dateType"), QStringLiteral("paymentDate")},
                                                         {QStringLiteral("to"), QStringLiteral("2024-03-05")}},
                                                        &error);
    ASSERT_TRUE(options);
    const auto request = QVExportCommand::fetchRequest(*options, *m_library->moc(), &error);
    ASSERT_TRUE(request && request->predicate);
    EXPECT_TRUE(request->predicate->toString().contains(QStringLiteral("paymentDate <= DATE(")))
        << request->predicate->toString().toStdString();
}

TEST_F(ExportCommandTest, FormatsReadBack)
{
    // No arguments: an XML property list of every document not in the trash.
    const QVExportCommand::Result plist = run({});
    ASSERT_TRUE(plist.ok) << plist.text.toStdString();
    EXPECT_TRUE(plist.text.startsWith(QStringLiteral("<?xml")));
    const QVariantMap parsed = QVPropertyList::parse(plist.text.toUtf8()).toMap();
    EXPECT_EQ(parsed.value(QStringLiteral("type")).toString(), QStringLiteral("ordalo"));
    EXPECT_EQ(parsed.value(QStringLiteral("apiVersion")).toString(), QStringLiteral("1.0"));
    EXPECT_EQ(parsed.value(QStringLiteral("items")).toList().size(), 3);

    // Extended JSON keeps dates as dates.
    const QVExportCommand::Result ejson = run({{QStringLiteral("format"), QStringLiteral("ejson")}});
    ASSERT_TRUE(ejson.ok);
    const QVariantList items = QVEJSON::fromJSONShared(ejson.text).toMap().value(QStringLiteral("items")).toList();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.constFirst().toMap().value(QStringLiteral("date")).typeId(), QMetaType::QDateTime);

    // Tags answer an envelope of the type "tags".
    const QVExportCommand::Result tags =
        run({{QString(), QStringLiteral("TagEntity")}, {QStringLiteral("format"), QStringLiteral("json")}});
    ASSERT_TRUE(tags.ok);
    const QVariantMap envelope = qv::fromJSON(tags.text).toMap();
    EXPECT_EQ(envelope.value(QStringLiteral("type")).toString(), QStringLiteral("tags"));
    ASSERT_EQ(envelope.value(QStringLiteral("items")).toList().size(), 1);
    EXPECT_EQ(envelope.value(QStringLiteral("items")).toList().constFirst().toMap().value(QStringLiteral("title")),
              QStringLiteral("work"));
}

TEST_F(ExportCommandTest, StreamedJsonIsWhatTheWholeDocumentWriterWrites)
{
    // Texts the writer must escape, a contact and a tag (nested objects), and a document without a date.
    QVManagedObjectContext &moc = *m_library->moc();
    const auto documents = qv::fetchAll(moc, DocumentEntity::entityName());
    ASSERT_TRUE(documents && documents->size() == 4);
    auto *tag = static_cast<TagEntity *>(moc.insertObject(TagEntity::entityName()));
    tag->setTitle(QStringLiteral("Caf\u00e9 \"quoted\""));
    for (QVManagedObject *object : *documents) {
        auto *document = static_cast<DocumentEntity *>(object);
        document->setDateCreated(QDateTime(QDate(2024, 3, 1), QTime(9, 30), QTimeZone::utc()));
        document->setValue(QStringLiteral("notes"), QStringLiteral("line\nbreak\t\u0001 \\ \U0001F600 \u2028"));
        document->addToMany(QStringLiteral("tags"), tag);
    }
    static_cast<DocumentEntity *>(documents->first())->setDate(QDateTime());
    ASSERT_TRUE(moc.save());

    const QVExportCommand::Result result = run({{QStringLiteral("format"), QStringLiteral("json")}});
    ASSERT_TRUE(result.ok) << result.text.toStdString();
    QVariantMap envelope = qv::fromJSON(result.text).toMap();
    QVariantList items;
    for (const QVariant &item : envelope.value(QStringLiteral("items")).toList()) {
        const QString id = item.toMap().value(QStringLiteral("id")).toString();
        const auto found =
            qv::fetch(moc, DocumentEntity::entityName(), QVPredicate::parse(QStringLiteral("uid == %@"), {id}));
        ASSERT_TRUE(found && found->size() == 1) << id.toStdString();
        items.append(static_cast<const DocumentEntity *>(found->first())->toJSONObject());
    }
    ASSERT_EQ(items.size(), 3);
    envelope.insert(QStringLiteral("items"), items);
    EXPECT_EQ(result.text, qv::toJSON(qv::jsonObject(envelope)));
}

TEST_F(ExportCommandTest, FileIsWrittenOrTheFailureIsTheAnswer)
{
    const QString path = m_dir.filePath(QStringLiteral("out.json"));
    const QVExportCommand::Result written = run({{QStringLiteral("format"), QStringLiteral("json")},
                                                 {QStringLiteral("file"), QUrl::fromLocalFile(path).toString()}});
    ASSERT_TRUE(written.ok);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), written.text);

    s_errors.clear();
    const QString missing = m_dir.filePath(QStringLiteral("no/such/folder/out.json"));
    const QVExportCommand::Result failed =
        run({{QStringLiteral("format"), QStringLiteral("json")}, {QStringLiteral("file"), missing}});
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.text.contains(missing)) << failed.text.toStdString();
    EXPECT_TRUE(
        std::any_of(s_errors.cbegin(), s_errors.cend(), [&](const QString &line) { return line.contains(missing); }));
}

TEST_F(ExportCommandTest, WithoutLibraryAnswersAnError)
{
    closeAll();
    const QVExportCommand::Result result = run({});
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.text.isEmpty());
}

} // namespace
