/*
 * Tests that QVLibrarySettings lays a property-list file over the defaults given at construction,
 * keeps changes in memory until synchronize, flush or destruction writes them, and reports real
 * changes through valueAboutToChange and valueChanged. Bound-control writes go to the file at
 * once, values no property list can hold are refused, and failed writes stay pending and are tried
 * again. Concurrent writers must not lose keys, and the written file must read back in Python's
 * plistlib. Every test installs an error-only log sink in SetUp and removes it in TearDown, so
 * each test counts just the failures it causes itself.
 */
#include "model/QVLibrarySettings.h"

#include "platform/plist/QVPropertyList.h"

#include "kit/Log.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Collects Error-level log messages for tests that expect exactly one logged failure; SetUp clears
// it so each test starts with an empty count.
QStringList s_errors;

// A plain function is enough as the sink because it reaches the file-level list directly; Info and
// other levels are dropped so only failures are counted.
void captureErrors(qv::log::Level level, const char *, const QString &message)
{
    if (level == qv::log::Level::Error)
        s_errors.append(message);
}

class LibrarySettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Each test gets its own Settings.plist inside a fresh temporary folder, so whether the
        // file exists says whether anything was written.
        m_path = m_dir.filePath(QStringLiteral("Settings.plist"));
        s_errors.clear();
        qv::log::setSink(captureErrors);
    }
    void TearDown() override { qv::log::setSink(nullptr); }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(LibrarySettingsTest, FileValuesOverrideDefaults)
{
    // The file says isConsolidated is true and the default says false, so reading true proves the
    // file wins; ExportSign exists only among the defaults and must still come through.
    ASSERT_TRUE(QVPropertyList::writeFile(m_path, QVariantMap{{QStringLiteral("isConsolidated"), true}},
                                          QVPropertyList::Format::Xml));
    QVLibrarySettings settings(m_path,
                               {{QStringLiteral("isConsolidated"), false}, {QStringLiteral("ExportSign"), true}});
    EXPECT_TRUE(settings.objectForKey(QStringLiteral("isConsolidated")).toBool());
    EXPECT_TRUE(settings.objectForKey(QStringLiteral("ExportSign")).toBool());
    // Loading the file and merging in the defaults must not count as a change; otherwise a
    // settings object that was only opened would write the file again.
    EXPECT_FALSE(settings.isDirty());
    EXPECT_FALSE(settings.objectForKey(QStringLiteral("missing")).isValid());
}

TEST_F(LibrarySettingsTest, DamagedFileGivesDefaults)
{
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The XML stops in the middle of a key, so parsing fails and data() must hold exactly the
    // defaults, with nothing left over from the broken file.
    file.write("<plist><dict><key>broken");
    file.close();
    QVLibrarySettings settings(m_path, {{QStringLiteral("LibraryVersion"), 2}});
    EXPECT_EQ(settings.data(), (QVariantMap{{QStringLiteral("LibraryVersion"), 2}}));
}

TEST_F(LibrarySettingsTest, EqualValueChangesNothing)
{
    // The default is stored as qint64(7) while the setter is given a plain int 7; these must
    // compare equal so no change is recorded.
    QVLibrarySettings settings(m_path, {{QStringLiteral("referenceCounter"), qint64(7)}});
    QSignalSpy changed(&settings, &QVLibrarySettings::valueChanged);
    settings.setObjectForKey(7, QStringLiteral("referenceCounter"));
    EXPECT_FALSE(settings.isDirty());
    EXPECT_EQ(changed.count(), 0);
    // With nothing pending, synchronize succeeds without creating the file, which is why the file
    // is still missing afterwards.
    EXPECT_TRUE(settings.synchronize());
    EXPECT_FALSE(QFile::exists(m_path));

    QSignalSpy aboutToChange(&settings, &QVLibrarySettings::valueAboutToChange);
    // Changing 7 to 8 is a real change: one valueAboutToChange, one valueChanged carrying the key
    // name as its first argument, and the object becomes dirty.
    settings.setObjectForKey(8, QStringLiteral("referenceCounter"));
    EXPECT_EQ(aboutToChange.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toString(), QStringLiteral("referenceCounter"));
    EXPECT_TRUE(settings.isDirty());
}

TEST_F(LibrarySettingsTest, NilRemovesTheKeyFromTheFile)
{
    {
        QVLibrarySettings settings(m_path);
        settings.setObjectForKey(QStringLiteral("Jane"), QStringLiteral("SepaDebitorName"));
        settings.setObjectForKey(true, QStringLiteral("ShowArchived"));
        ASSERT_TRUE(settings.synchronize());
        // Both an invalid QVariant and a QVariant holding nullptr count as removal; the two keys
        // were written by the earlier synchronize, so only removing them from the file empties it.
        settings.setObjectForKey(QVariant(), QStringLiteral("SepaDebitorName"));
        settings.setObjectForKey(QVariant::fromValue(nullptr), QStringLiteral("ShowArchived"));
    } // released: pending changes are written
    EXPECT_EQ(QVPropertyList::readFile(m_path).toMap(), QVariantMap());
}

TEST_F(LibrarySettingsTest, BoundControlsWriteAtOnce)
{
    QVLibrarySettings settings(m_path);
    // setValueForUndefinedKey writes at once instead of waiting for synchronize, so the object
    // stays clean while the file already holds the value.
    settings.setValueForUndefinedKey(QStringLiteral("DE89370400440532013000"), QStringLiteral("SepaDebitorIBAN"));
    EXPECT_FALSE(settings.isDirty());
    EXPECT_EQ(QVPropertyList::readFile(m_path).toMap().value(QStringLiteral("SepaDebitorIBAN")).toString(),
              QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(settings.valueForUndefinedKey(QStringLiteral("SepaDebitorIBAN")).toString(),
              QStringLiteral("DE89370400440532013000"));
}

TEST_F(LibrarySettingsTest, ValueNoFileCanHoldIsRefused)
{
    QVLibrarySettings settings(m_path);
    // The list holds a QObject pointer, which a property list cannot store; the whole value is
    // refused, the key stays unset, nothing becomes dirty and exactly one error naming the key is
    // logged.
    settings.setObjectForKey(QVariantList{1, QVariant::fromValue(static_cast<QObject *>(&settings))},
                             QStringLiteral("ExportColumns"));
    EXPECT_FALSE(settings.objectForKey(QStringLiteral("ExportColumns")).isValid());
    EXPECT_FALSE(settings.isDirty());
    ASSERT_EQ(s_errors.size(), 1);
    EXPECT_TRUE(s_errors.first().contains(QStringLiteral("ExportColumns")));
}

// A write that fails keeps the change, says so in the log and is made again at the next synchronize: a lost
// reference counter would give two invoices the same reference.
TEST_F(LibrarySettingsTest, FailedWriteStaysDirtyAndIsRetried)
{
    const QString blocked = m_dir.filePath(QStringLiteral("Library.ordalo"));
    QFile blocker(blocked);
    // Because a plain file sits where the folder should be, Settings.plist beneath it cannot be
    // created and the write fails.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the package folder should be
    blocker.close();
    const QString path = blocked + QStringLiteral("/Settings.plist");

    QVLibrarySettings settings(path);
    settings.setObjectForKey(42, QStringLiteral("referenceCounter"));
    EXPECT_FALSE(settings.synchronize());
    EXPECT_TRUE(settings.isDirty());
    ASSERT_EQ(s_errors.size(), 1);
    // The logged error must contain the full settings path so the failing location can be found.
    EXPECT_TRUE(s_errors.first().contains(path));

    ASSERT_TRUE(QFile::remove(blocked));
    // With a real folder in place, the same object writes its pending value on the next
    // synchronize without being set again.
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_TRUE(settings.synchronize());
    EXPECT_FALSE(settings.isDirty());
    EXPECT_EQ(QVPropertyList::readFile(path).toMap().value(QStringLiteral("referenceCounter")).toLongLong(), 42);
}

TEST_F(LibrarySettingsTest, WritersOnSeveralThreadsLoseNothing)
{
    QVLibrarySettings settings(m_path);
    QList<QThread *> threads;
    // Four threads each write 50 keys named key-t-i, so 4 × 50 = 200 distinct keys are expected in
    // the file. Every tenth write (i = 0, 10, 20, 30, 40) synchronizes and every step reads
    // key-0-0, so writes, reads and file writes overlap.
    for (int t = 0; t < 4; ++t) {
        threads.append(QThread::create([&settings, t] {
            for (int i = 0; i < 50; ++i) {
                settings.setObjectForKey(i, QStringLiteral("key-%1-%2").arg(t).arg(i));
                if (i % 10 == 0)
                    settings.synchronize();
                settings.objectForKey(QStringLiteral("key-0-0"));
            }
        }));
        threads.last()->start();
    }
    // Each thread is waited on before it is deleted; deleting a running QThread is not allowed.
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    // A final synchronize writes whatever the threads left pending, so the count of 200 checks the
    // data in memory and not the timing of the threads.
    ASSERT_TRUE(settings.synchronize());
    EXPECT_EQ(QVPropertyList::readFile(m_path).toMap().size(), 200);
}

// The file is a plain XML property list: another program reads the same values back.
TEST_F(LibrarySettingsTest, FileReadsBackWithPythonPlistlib)
{
    const QDateTime date = QDateTime::fromString(QStringLiteral("2024-05-20T10:11:12Z"), Qt::ISODate);
    {
        QVLibrarySettings settings(m_path);
        settings.setObjectForKey(QStringLiteral("CHF"), QStringLiteral("QVDefaultCurrency"));
        settings.setObjectForKey(true, QStringLiteral("isConsolidated"));
        settings.setObjectForKey(false, QStringLiteral("CreateSamples"));
        settings.setObjectForKey(2, QStringLiteral("LibraryVersion"));
        settings.setObjectForKey(-5, QStringLiteral("negative"));
        settings.setObjectForKey(3, QStringLiteral("JournalViewPerYear"));
        settings.setObjectForKey(date, QStringLiteral("recentImportDate"));
        settings.setObjectForKey(QByteArray("\x00\x01\xff", 3), QStringLiteral("exportPattern"));
        settings.setObjectForKey(QVariantList{QStringLiteral("19"), 7}, QStringLiteral("QVPrefRatesVAT"));
        settings.setObjectForKey(QStringLiteral("Zürich – Straße"), QStringLiteral("ReportTitle"));
        settings.setObjectForKey(QVariantList{QVariantMap{{QStringLiteral("identifier"), QStringLiteral("gross")},
                                                          {QStringLiteral("width"), 80}}},
                                 QStringLiteral("ExportColumns"));
        // flush must succeed while the object is still alive, so the file is complete before
        // Python reads it.
        ASSERT_TRUE(settings.flush());
    }
    // JSON cannot tell bytes, dates or booleans from other values, so the script wraps them in
    // tagged objects. Booleans are wrapped so that true and false are not read back as 1 and 0,
    // and the integer checks stay apart from the boolean ones.
    const QString script =
        QStringLiteral("import base64, datetime, json, plistlib, sys\n"
                       "with open(sys.argv[1], 'rb') as f:\n"
                       "    data = plistlib.load(f)\n"
                       "def plain(v):\n"
                       "    if isinstance(v, bytes): return {'bytes': base64.b64encode(v).decode()}\n"
                       "    if isinstance(v, datetime.datetime): return {'date': v.strftime('%Y-%m-%dT%H:%M:%SZ')}\n"
                       "    if isinstance(v, bool): return {'bool': v}\n"
                       "    if isinstance(v, list): return [plain(x) for x in v]\n"
                       "    if isinstance(v, dict): return {k: plain(x) for k, x in v.items()}\n"
                       "    return v\n"
                       "print(json.dumps(plain(data)))\n");
    int exitCode = -1;
    const QByteArray output =
        testsupport::runCommand(QStringLiteral("python3"), {QStringLiteral("-c"), script, m_path}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    const QVariantMap read = QJsonDocument::fromJson(output).toVariant().toMap();
    EXPECT_EQ(read.value(QStringLiteral("QVDefaultCurrency")).toString(), QStringLiteral("CHF"));
    EXPECT_EQ(read.value(QStringLiteral("isConsolidated")).toMap().value(QStringLiteral("bool")), QVariant(true));
    EXPECT_EQ(read.value(QStringLiteral("CreateSamples")).toMap().value(QStringLiteral("bool")), QVariant(false));
    EXPECT_EQ(read.value(QStringLiteral("LibraryVersion")).toLongLong(), 2);
    EXPECT_EQ(read.value(QStringLiteral("negative")).toLongLong(), -5);
    EXPECT_EQ(read.value(QStringLiteral("JournalViewPerYear")).toLongLong(), 3);
    EXPECT_EQ(read.value(QStringLiteral("recentImportDate")).toMap().value(QStringLiteral("date")).toString(),
              QStringLiteral("2024-05-20T10:11:12Z"));
    // The three bytes, including a zero byte and a 0xFF byte, come back as four base64 characters,
    // which shows that binary data is written as a data element.
    EXPECT_EQ(read.value(QStringLiteral("exportPattern")).toMap().value(QStringLiteral("bytes")).toString(),
              QStringLiteral("AAH/"));
    // The mixed list keeps both its types: the string "19" stays a string and 7 stays an integer.
    EXPECT_EQ(read.value(QStringLiteral("QVPrefRatesVAT")).toList(), (QVariantList{QStringLiteral("19"), 7}));
    EXPECT_EQ(read.value(QStringLiteral("ReportTitle")).toString(), QStringLiteral("Zürich – Straße"));
    const QVariantMap column = read.value(QStringLiteral("ExportColumns")).toList().value(0).toMap();
    EXPECT_EQ(column.value(QStringLiteral("identifier")).toString(), QStringLiteral("gross"));
    EXPECT_EQ(column.value(QStringLiteral("width")).toLongLong(), 80);
    // Exactly 11 keys were set above, so anything extra written to the file would change this
    // count.
    EXPECT_EQ(read.size(), 11);
}

} // namespace
