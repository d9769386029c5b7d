/*
 * Tests a settings store that keeps registered defaults in memory and persistent values in a
 * property-list file at a given path. Reads take the stored value first and fall back to the
 * registered one, and the typed getters coerce whatever they find. Observers hear a change only
 * when the effective value moves. synchronize writes pending keys while merging in what another
 * instance wrote to the same file. A damaged file is set aside under a damaged- suffix, values the
 * file cannot hold are refused when set, and the shared instance lives under XDG_CONFIG_HOME.
 */
#include "platform/defaults/QVUserDefaults.h"

#include "platform/plist/QVPropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// Returns the raw bytes, or an empty array when the file cannot be opened.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(QVUserDefaults, StoredValueWinsAndRegisteredValuesStayInMemory)
{
    QTemporaryDir dir;
    // The prefs folder does not exist yet; the passing synchronize shows that saving creates it.
    const QString path = dir.filePath(QStringLiteral("prefs/defaults.plist"));
    {
        QVUserDefaults defaults(path);
        // Registered values are never written: the file later holds only showTax, and
        // ReminderPeriod is read from memory.
        defaults.registerDefaults({{QStringLiteral("showTax"), true}, {QStringLiteral("ReminderPeriod"), 1}});
        EXPECT_TRUE(defaults.boolForKey(QStringLiteral("showTax")));
        defaults.setBool(false, QStringLiteral("showTax"));
        EXPECT_FALSE(defaults.boolForKey(QStringLiteral("showTax")));
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("ReminderPeriod")), 1);
        ASSERT_TRUE(defaults.synchronize());
    }
    // The file is written as XML.
    EXPECT_TRUE(fileBytes(path).startsWith("<?xml"));
    const QVariantMap file = QVPropertyList::readFile(path).toMap();
    EXPECT_EQ(file, (QVariantMap{{QStringLiteral("showTax"), false}}));

    // A fresh instance reads the stored false, which wins over the registered true; removing it
    // falls back to true, which shows in the full dictionary but not in the persistent part.
    QVUserDefaults reopened(path);
    reopened.registerDefaults({{QStringLiteral("showTax"), true}});
    EXPECT_FALSE(reopened.boolForKey(QStringLiteral("showTax")));
    reopened.removeObjectForKey(QStringLiteral("showTax"));
    EXPECT_TRUE(reopened.boolForKey(QStringLiteral("showTax")));
    EXPECT_EQ(reopened.dictionaryRepresentation().value(QStringLiteral("showTax")), true);
    EXPECT_TRUE(reopened.persistentDomain().isEmpty());
}

TEST(QVUserDefaults, TypedReadsCoerceLikeTheKit)
{
    QTemporaryDir dir;
    QVUserDefaults defaults(dir.filePath(QStringLiteral("d.plist")));
    // Coercions traced: "yes" reads as true, " 42 apples" as 42 despite the leading space and
    // trailing words, and the integer 7 as the string "7"; a missing key gives a null string and
    // false, and a string asked for as an array gives an empty list.
    defaults.setObjectForKey(QStringLiteral("yes"), QStringLiteral("word"));
    defaults.setObjectForKey(QStringLiteral(" 42 apples"), QStringLiteral("count"));
    defaults.setObjectForKey(qlonglong(7), QStringLiteral("number"));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("word")));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("count")), 42);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("number")), QStringLiteral("7"));
    EXPECT_TRUE(defaults.stringForKey(QStringLiteral("missing")).isNull());
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("missing")));
    EXPECT_TRUE(defaults.arrayForKey(QStringLiteral("word")).isEmpty());
}

TEST(QVUserDefaults, ObserversHearEffectiveChangesOnly)
{
    QTemporaryDir dir;
    QVUserDefaults defaults(dir.filePath(QStringLiteral("d.plist")));
    QVariantList seen;
    // The observer records each value it is told and ignores the key argument.
    const quint64 token = defaults.addObserver(QStringLiteral("ViewMode"),
                                               [&](const QString &, const QVariant &value) { seen.append(value); });
    // Trace: registering 1 is heard; setting 1 again is not; 2 is heard once, as a qlonglong; the
    // second 2 and the other key are not heard; removal is heard as the fallback to 1; after
    // removeObserver, 5 is not heard.
    defaults.registerDefaults({{QStringLiteral("ViewMode"), 1}});
    defaults.setInteger(1, QStringLiteral("ViewMode")); // same effective value
    defaults.setInteger(2, QStringLiteral("ViewMode"));
    defaults.setInteger(2, QStringLiteral("ViewMode"));
    defaults.setInteger(3, QStringLiteral("Other"));
    defaults.removeObjectForKey(QStringLiteral("ViewMode"));
    defaults.removeObserver(token);
    defaults.setInteger(5, QStringLiteral("ViewMode"));
    EXPECT_EQ(seen, (QVariantList{1, qlonglong(2), 1}));
}

TEST(QVUserDefaults, TwoWritersMergeTheirKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.plist"));
    // Two instances on one file stand for two programs sharing their settings.
    QVUserDefaults app(path);
    QVUserDefaults extension(path);
    app.setObjectForKey(QStringLiteral("a"), QStringLiteral("fromApp"));
    ASSERT_TRUE(app.synchronize());
    QVariantList seen;
    extension.addObserver(QStringLiteral("fromApp"),
                          [&](const QString &, const QVariant &value) { seen.append(value); });
    extension.setObjectForKey(QStringLiteral("b"), QStringLiteral("fromExtension"));
    // Saving the extension's key first brings in the app's key from the file, which the
    // extension's observer hears as "a"; the file then holds both keys.
    ASSERT_TRUE(extension.synchronize());
    EXPECT_EQ(seen, QVariantList{QStringLiteral("a")});
    EXPECT_EQ(QVPropertyList::readFile(path).toMap(),
              (QVariantMap{{QStringLiteral("fromApp"), QStringLiteral("a")},
                           {QStringLiteral("fromExtension"), QStringLiteral("b")}}));
    ASSERT_TRUE(app.synchronize()); // nothing pending: reloads the other writer's key
    EXPECT_EQ(app.stringForKey(QStringLiteral("fromExtension")), QStringLiteral("b"));
}

TEST(QVUserDefaults, BadFileAndBadValuesLoseNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.plist"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?><plist><dict><key>x</key>");
    }
    QVUserDefaults defaults(path);
    EXPECT_TRUE(defaults.persistentDomain().isEmpty());
    // The damaged file is kept aside, not overwritten by the next save.
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("d.plist.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(fileBytes(dir.filePath(aside.first())).endsWith("<key>x</key>"));
    // A URL is refused and not stored, while a null QVariant is accepted.
    EXPECT_FALSE(defaults.setObjectForKey(QUrl(QStringLiteral("https://example.org")), QStringLiteral("url")));
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("url")).isValid());
    EXPECT_TRUE(defaults.setObjectForKey(QVariant::fromValue(nullptr), QStringLiteral("url")));

    {
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The parent of this path is a regular file, so the save cannot create the folder: synchronize
    // fails with an error, and the value stays readable in memory.
    QVUserDefaults unwritable(dir.filePath(QStringLiteral("blocker/inside.plist")));
    unwritable.setBool(true, QStringLiteral("k"));
    QVError error;
    EXPECT_FALSE(unwritable.synchronize(&error));
    EXPECT_TRUE(error.isValid());
    EXPECT_TRUE(unwritable.boolForKey(QStringLiteral("k")));
}

TEST(QVUserDefaults, AFileDamagedAfterLoadLosesNoSetting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.plist"));
    QVUserDefaults defaults(path);
    defaults.setInteger(1, QStringLiteral("a"));
    defaults.setInteger(2, QStringLiteral("b"));
    ASSERT_TRUE(defaults.synchronize());
    {
        // Another program leaves the file damaged; before, the next save wrote only "c" and said yes.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<?xml version=\"1.0\"?><plist><dict><key>a</key><integer>1");
    }
    // The save finds the file damaged, sets one copy aside and writes every key this instance
    // holds: a, b and c.
    defaults.setInteger(3, QStringLiteral("c"));
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(QVPropertyList::readFile(path).toMap(),
              (QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 3}}));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("d.plist.damaged-*")}).size(), 1);
}

TEST(QVUserDefaults, AValueTheFileCannotHoldIsRefusedWhenSetNotAtEverySave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.plist"));
    QVUserDefaults defaults(path);
    // Three values the file cannot hold, two dates and a string with a NUL character;
    // setObjectForKey refuses each one itself, so none is left to fail a later save.
    const QVariant refused[] = {
        QDateTime(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc()),
        QVariantList{QDateTime(QDate(1900, 1, 1), QTime(0, 0), QTimeZone::utc())},
        QStringLiteral("nul") + QChar(0),
    };
    for (const QVariant &value : refused)
        EXPECT_FALSE(defaults.setObjectForKey(value, QStringLiteral("bad")));
    defaults.setInteger(7, QStringLiteral("unrelated"));
    // The save succeeds, and the file holds only the unrelated key.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(QVPropertyList::readFile(path).toMap(), (QVariantMap{{QStringLiteral("unrelated"), 7}}));
}

TEST(QVUserDefaults, StandardPathFollowsTheConfigFolder)
{
    QTemporaryDir dir;
    // The variable is set before the standard path is first asked for in this test, so the path
    // lands in the temporary folder.
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(QVUserDefaults::standardPath(), dir.filePath(QStringLiteral("Ordalo/com.morvask.ordalo.plist")));
    QVUserDefaults &standard = QVUserDefaults::standardUserDefaults();
    // Both calls return the same instance.
    EXPECT_EQ(&standard, &QVUserDefaults::standardUserDefaults());
    standard.setInteger(1, QStringLiteral("AppStartCounter"));
    ASSERT_TRUE(standard.synchronize());
    EXPECT_TRUE(QFile::exists(QVUserDefaults::standardPath()));
    // The key is removed and saved again, so the shared instance leaves no value behind for later
    // tests.
    standard.removeObjectForKey(QStringLiteral("AppStartCounter"));
    standard.synchronize();
}
