/*
 * Checks the keyed archiver and unarchiver in both directions: archivedData turns a QVariant into
 * a binary property list laid out as a keyed archive, and unarchivedObject turns such bytes back
 * into a QVariant. The layout has $archiver, $version, $top.root as UID 1, and a flat $objects
 * list that begins with "$null". Helpers build archives by hand through QVPropertyList, so the
 * reader can be given object graphs the writer never makes. Custom classes are added through
 * static ArchiveClassRegistry calls inside the tests that use them. When python3 is on the path,
 * its plistlib checks the layout in both directions.
 */
#include "platform/plist/QVKeyedArchiver.h"
#include "platform/plist/ArchiveClassRegistry.h"
#include "platform/plist/QVKeyedUnarchiver.h"
#include "platform/plist/QVPlistUID.h"
#include "platform/plist/QVPropertyList.h"

#include "kit/QVDecimal.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A stand-in for the program's archived classes: a placeholder with three texts and a box.
struct TestToken {
    // Compared through the defaulted operator==, so a round trip must restore all four members.
    QString title;
    QString key;
    QString option;
    QRectF box;
    bool operator==(const TestToken &) const = default;
};

} // namespace
// Lets TestToken live in a QVariant and gives it the QMetaType the encoder below is registered
// under.
Q_DECLARE_METATYPE(TestToken)

namespace {

// Registers both directions for TestToken. The decoder is found by the class name "QVTestToken"
// with NSObject as its superclass. The encoder is found by the metatype, writes the same four
// keys, and returns the name stored as $classname. The key names on both sides must agree for the
// round trip to restore each field.
void registerTestToken()
{
    ArchiveClassRegistry::registerClass(QStringLiteral("QVTestToken"), {QStringLiteral("NSObject")},
                                        [](QVKeyedUnarchiver &coder) {
                                            TestToken token;
                                            token.title = coder.decodeObject(QStringLiteral("title")).toString();
                                            token.key = coder.decodeObject(QStringLiteral("key")).toString();
                                            token.option = coder.decodeObject(QStringLiteral("option")).toString();
                                            token.box = coder.decodeRect(QStringLiteral("bbox"));
                                            return QVariant::fromValue(token);
                                        });
    ArchiveClassRegistry::registerEncoder(QMetaType::fromType<TestToken>(),
                                          [](const QVariant &value, QVKeyedArchiver &coder) {
                                              const TestToken token = value.value<TestToken>();
                                              coder.encodeObject(token.title, QStringLiteral("title"));
                                              coder.encodeObject(token.key, QStringLiteral("key"));
                                              coder.encodeObject(token.option, QStringLiteral("option"));
                                              coder.encodeRect(token.box, QStringLiteral("bbox"));
                                              return QStringLiteral("QVTestToken");
                                          });
}

// Parses an archive as a plain property list, without unarchiving, so a test can look at the raw
// layout.
QVariantMap archiveAsPlist(const QByteArray &archive)
{
    return QVPropertyList::parse(archive).toMap();
}

QByteArray plistBinary(const QVariant &value)
{
    return QVPropertyList::serialize(value, QVPropertyList::Format::Binary);
}

QVariant uid(quint64 value)
{
    // Wraps an index into $objects as a plist UID, the type references use, distinct from a plain
    // integer.
    return QVariant::fromValue(QVPlistUID{value});
}

// A hand-made archive whose root is object 1 of `objects`.
QByteArray handMade(const QVariantList &objects)
{
    // "$null" is put in front, so the caller's first object sits at index 1, the root. In the
    // tests below, uid(2) names the caller's second object, usually the class entry.
    return plistBinary(QVariantMap{{QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
                                   {QStringLiteral("$version"), 100000},
                                   {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), uid(1)}}},
                                   {QStringLiteral("$objects"), QVariantList{QStringLiteral("$null")} + objects}});
}

QVariantMap classEntry(const QString &name)
{
    // $classes lists the class and then its superclasses, here only NSObject.
    return {{QStringLiteral("$classname"), name},
            {QStringLiteral("$classes"), QStringList{name, QStringLiteral("NSObject")}}};
}

} // namespace

TEST(QVKeyedArchiver, DocumentInfoRoundTrips)
{
    // Mixes the value kinds the archiver must carry: a bool, decimals with exact digits including
    // -0.000001, a UTC time with 125 ms, nested maps and lists, a URL, a null pointer, an int, a
    // double, non-ASCII text and bytes holding a zero.
    const QVariantMap info{
        {QStringLiteral("info"),
         QVariantMap{
             {QStringLiteral("ocr"), true},
             {QStringLiteral("gross"), QVariant::fromValue(QVDecimal::fromString(u"119.99"))},
             {QStringLiteral("tax"), QVariant::fromValue(QVDecimal::fromString(u"-0.000001"))},
             {QStringLiteral("date"), QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0, 125), QTimeZone::utc())},
             {QStringLiteral("banks"), QVariantList{QVariantMap{{QStringLiteral("iban"), QStringLiteral("DE02")}}}},
             {QStringLiteral("links"), QVariantList{QUrl(QStringLiteral("https://example.org/a?b=c"))}},
             {QStringLiteral("currency"), QVariant::fromValue(nullptr)},
             {QStringLiteral("page"), 3},
             {QStringLiteral("share"), 0.25},
             {QStringLiteral("text"), QStringLiteral("Gesamt 119,99 €")},
             {QStringLiteral("raw"), QByteArray("\x00\x01", 2)}}},
        {QStringLiteral("duplicate"), QStringLiteral("/tmp/x.pdf")},
    };
    QVError error;
    const QByteArray archive = QVKeyedArchiver::archivedData(info, &error);
    ASSERT_FALSE(archive.isEmpty()) << error.toString().toStdString();
    // bplist00 is the binary property list header, so the default output is binary.
    EXPECT_TRUE(archive.startsWith("bplist00"));
    const QVariant back = QVKeyedUnarchiver::unarchivedObject(archive, &error);
    ASSERT_TRUE(back.isValid()) << error.toString().toStdString();
    const QVariantMap inner = back.toMap().value(QStringLiteral("info")).toMap();
    EXPECT_EQ(inner.value(QStringLiteral("gross")).value<QVDecimal>().toString(), QStringLiteral("119.99"));
    EXPECT_EQ(inner.value(QStringLiteral("tax")).value<QVDecimal>().toString(), QStringLiteral("-0.000001"));
    // Equality includes the milliseconds, so fractions of a second must survive.
    EXPECT_EQ(inner.value(QStringLiteral("date")),
              info.value(QStringLiteral("info")).toMap().value(QStringLiteral("date")));
    // A null must come back as a nullptr_t value, not as an invalid QVariant.
    EXPECT_EQ(inner.value(QStringLiteral("currency")).metaType(), QMetaType::fromType<std::nullptr_t>());
    EXPECT_EQ(inner.value(QStringLiteral("links")).toList().first().toUrl(),
              QUrl(QStringLiteral("https://example.org/a?b=c")));
    EXPECT_EQ(inner.value(QStringLiteral("banks")),
              info.value(QStringLiteral("info")).toMap().value(QStringLiteral("banks")));
    EXPECT_EQ(inner.value(QStringLiteral("page")).toInt(), 3);
    EXPECT_EQ(inner.value(QStringLiteral("raw")).toByteArray(), QByteArray("\x00\x01", 2));
    EXPECT_EQ(back.toMap().value(QStringLiteral("duplicate")).toString(), QStringLiteral("/tmp/x.pdf"));
}

TEST(QVKeyedArchiver, WritesThePlatformLayout)
{
    const QVariantMap archive = archiveAsPlist(QVKeyedArchiver::archivedData(
        QVariantMap{{QStringLiteral("a"), QStringLiteral("x")}, {QStringLiteral("b"), QStringLiteral("x")}}));
    EXPECT_EQ(archive.value(QStringLiteral("$archiver")).toString(), QStringLiteral("NSKeyedArchiver"));
    EXPECT_EQ(archive.value(QStringLiteral("$version")).toInt(), 100000);
    EXPECT_EQ(archive.value(QStringLiteral("$top")).toMap().value(QStringLiteral("root")), uid(1));
    const QVariantList objects = archive.value(QStringLiteral("$objects")).toList();
    EXPECT_EQ(objects.value(0).toString(), QStringLiteral("$null"));
    const QVariantMap root = objects.value(1).toMap();
    EXPECT_EQ(root.value(QStringLiteral("NS.keys")).toList().size(), 2);
    const QVariantList values = root.value(QStringLiteral("NS.objects")).toList();
    EXPECT_EQ(values.value(0), values.value(1)); // equal texts are stored once
    // $class is a UID whose value indexes $objects to reach the class entry, which for a map names
    // NSDictionary.
    const QVariantMap cls = objects.value(int(root.value(QStringLiteral("$class")).value<QVPlistUID>().value)).toMap();
    EXPECT_EQ(cls.value(QStringLiteral("$classname")).toString(), QStringLiteral("NSDictionary"));
    EXPECT_EQ(cls.value(QStringLiteral("$classes")).toStringList(),
              (QStringList{QStringLiteral("NSDictionary"), QStringLiteral("NSObject")}));
}

TEST(QVKeyedArchiver, RegisteredClassKeepsItsNameAndKeys)
{
    registerTestToken();
    const TestToken token{QStringLiteral("Date"), QStringLiteral("date"), QStringLiteral("iso"),
                          QRectF(1.5, 2, 30, 12.25)};
    // A list mixing a plain text with a registered class, so the token is stored as its own object
    // reached by UID.
    const QVariantList pattern{QStringLiteral("Invoice "), QVariant::fromValue(token)};
    const QByteArray archive = QVKeyedArchiver::archivedData(pattern);
    ASSERT_FALSE(archive.isEmpty());

    bool found = false;
    // Scans every stored object: the class entry must carry the token's name and chain, and
    // whichever object holds bbox stores the rect as text in the form {{x, y}, {w, h}}.
    for (const QVariant &object : archiveAsPlist(archive).value(QStringLiteral("$objects")).toList()) {
        const QVariantMap map = object.toMap();
        if (map.value(QStringLiteral("$classname")) == QStringLiteral("QVTestToken")) {
            found = true;
            EXPECT_EQ(map.value(QStringLiteral("$classes")).toStringList(),
                      (QStringList{QStringLiteral("QVTestToken"), QStringLiteral("NSObject")}));
        }
        if (map.contains(QStringLiteral("bbox"))) {
            EXPECT_EQ(map.value(QStringLiteral("bbox")).toString(), QStringLiteral("{{1.5, 2}, {30, 12.25}}"));
        }
    }
    EXPECT_TRUE(found);
    const QVariantList back = QVKeyedUnarchiver::unarchivedObject(archive).toList();
    ASSERT_EQ(back.size(), 2);
    // Reading back uses the decoder registered above and must give a token equal in all four
    // fields.
    EXPECT_EQ(back.at(1).value<TestToken>(), token);
}

TEST(QVKeyedUnarchiver, RefusesUnknownClassesAndBrokenArchives)
{
    struct Case {
        const char *name;
        QByteArray data;
    };
    const QVariantMap evil{{QStringLiteral("$class"), uid(2)}, {QStringLiteral("cmd"), QStringLiteral("rm -rf")}};
    const QVariantMap selfList{{QStringLiteral("NS.objects"), QVariantList{uid(1)}},
                               {QStringLiteral("$class"), uid(2)}};
    const QVariantMap badRef{{QStringLiteral("NS.objects"), QVariantList{uid(99)}}, {QStringLiteral("$class"), uid(2)}};
    const QVariantMap nilMember{{QStringLiteral("NS.objects"), QVariantList{uid(0)}},
                                {QStringLiteral("$class"), uid(2)}};
    // Each case must both return an invalid QVariant and set the error. The cases are: a class
    // with no registered decoder, an array whose only member is itself (UID 1), and a reference to
    // index 99 past the end. Then come a member pointing at $null at index 0, an object with no
    // $class, a property list lacking the archive keys, bytes that are no property list, and no
    // bytes.
    const Case cases[] = {
        {"unknown class", handMade({evil, classEntry(QStringLiteral("NSEvilClass"))})},
        {"list containing itself", handMade({selfList, classEntry(QStringLiteral("NSArray"))})},
        {"reference out of range", handMade({badRef, classEntry(QStringLiteral("NSArray"))})},
        {"nil member", handMade({nilMember, classEntry(QStringLiteral("NSArray"))})},
        {"object without class", handMade({QVariantMap{{QStringLiteral("x"), 1}}})},
        {"plain property list", plistBinary(QVariantMap{{QStringLiteral("a"), 1}})},
        {"no property list", QByteArrayLiteral("not an archive")},
        {"empty", QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVError error;
        EXPECT_FALSE(QVKeyedUnarchiver::unarchivedObject(c.data, &error).isValid());
        EXPECT_TRUE(error.isValid());
    }
}

TEST(QVKeyedUnarchiver, SharedObjectsThatDoubleWithEachLevelAreRefused)
{
    // Forty arrays, each holding the next one twice: about 1.2 KB that expands to 2^40 values (it hung).
    const int levels = 40;
    // Array i sits at index i and refers to index i + 1 twice, so array 40 refers to the leaf at
    // 41 and the class entry lands at 42. Following every reference anew would build one leaf per
    // path, doubling with each level.
    const quint64 classIndex = quint64(levels) + 2;
    QVariantList objects;
    for (int i = 1; i <= levels; ++i)
        objects.append(
            QVariantMap{{QStringLiteral("NS.objects"), QVariantList{uid(quint64(i) + 1), uid(quint64(i) + 1)}},
                        {QStringLiteral("$class"), uid(classIndex)}});
    objects.append(QStringLiteral("leaf"));
    objects.append(classEntry(QStringLiteral("NSArray")));
    QVError error;
    // The reader has to stop with an error instead of expanding the whole tree.
    EXPECT_FALSE(QVKeyedUnarchiver::unarchivedObject(handMade(objects), &error).isValid());
    EXPECT_TRUE(error.isValid());

    // Ten levels (1,024 leaves) stay within the bound and read.
    QVariantList small = objects.mid(levels - 10);
    // mid(30) keeps the last ten arrays, the leaf and the class entry, which become indexes 1 to
    // 10, 11 and 12 behind "$null". This loop points array i + 1 at index i + 2 twice and at class
    // 12, so the tenth array reaches the leaf at 11.
    for (int i = 0; i < 10; ++i)
        small[i] = QVariantMap{{QStringLiteral("NS.objects"), QVariantList{uid(quint64(i) + 2), uid(quint64(i) + 2)}},
                               {QStringLiteral("$class"), uid(12)}};
    EXPECT_TRUE(QVKeyedUnarchiver::unarchivedObject(handMade(small), &error).isValid())
        << error.toString().toStdString();
}

TEST(QVKeyedUnarchiver, IntegerFromARealOutOfRangeFailsTheArchive)
{
    ArchiveClassRegistry::registerClass(
        QStringLiteral("QVTestCounter"), {QStringLiteral("NSObject")},
        [](QVKeyedUnarchiver &coder) { return QVariant(qlonglong(coder.decodeInteger(QStringLiteral("n")))); });
    struct Case {
        const char *name;
        double value;
        bool readable;
    };
    // decodeInteger takes a real only when it is whole and fits qint64, so 42.0 reads as 42. NaN,
    // infinity, 2^63 (one past the largest qint64) and -1e300 make the whole unarchive fail, not
    // just the field.
    const Case cases[] = {
        {"whole real", 42.0, true},    {"NaN", std::nan(""), false},
        {"infinity", HUGE_VAL, false}, {"2^63", 9223372036854775808.0, false},
        {"-1e300", -1e300, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is object 1 with n stored as a real; uid(2) names its class entry.
        const QVariantMap counter{{QStringLiteral("n"), c.value}, {QStringLiteral("$class"), uid(2)}};
        QVError error;
        const QVariant value = QVKeyedUnarchiver::unarchivedObject(
            handMade({counter, classEntry(QStringLiteral("QVTestCounter"))}), &error);
        EXPECT_EQ(value.isValid(), c.readable) << error.toString().toStdString();
        if (c.readable) {
            EXPECT_EQ(value.toLongLong(), 42);
        }
    }
}

TEST(QVKeyedUnarchiver, ReadsThePlatformsDecimalPlaceholder)
{
    // 1024 as the platform writes it: one little-endian 16-bit word in a 16-byte mantissa.
    QByteArray mantissa(16, '\0');
    // Mantissa bytes 00 04 read little-endian give 1024; exponent -2 scales it to 10.24, and
    // negative makes -10.24. Length 1 says only the first 16-bit word counts.
    mantissa[1] = '\x04';
    const QVariantMap number{{QStringLiteral("NS.exponent"), -2},   {QStringLiteral("NS.length"), 1},
                             {QStringLiteral("NS.negative"), true}, {QStringLiteral("NS.compact"), true},
                             {QStringLiteral("NS.mantissa.bo"), 1}, {QStringLiteral("NS.mantissa"), mantissa},
                             {QStringLiteral("$class"), uid(2)}};
    QVError error;
    const QVariant value = QVKeyedUnarchiver::unarchivedObject(
        handMade({number, classEntry(QStringLiteral("NSDecimalNumberPlaceholder"))}), &error);
    ASSERT_TRUE(value.isValid()) << error.toString().toStdString();
    EXPECT_EQ(value.value<QVDecimal>().toString(), QStringLiteral("-10.24"));
}

TEST(QVKeyedArchiver, RefusesValuesItCannotWrite)
{
    QVError error;
    // A list holding an invalid QVariant, and a QSizeF, must both give empty bytes and set the
    // error. The error is cleared between the calls, so the second call must set it again.
    EXPECT_TRUE(QVKeyedArchiver::archivedData(QVariantList{QVariant()}, &error).isEmpty());
    EXPECT_TRUE(error.isValid());
    error = {};
    EXPECT_TRUE(QVKeyedArchiver::archivedData(QVariant::fromValue(QSizeF(1, 2)), &error).isEmpty());
    EXPECT_TRUE(error.isValid());
}

TEST(QVKeyedArchiver, PythonSeesTheArchiveStructureAndWeReadPythonsArchive)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 missing";
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.plist"));
    // The archive is parsed and written again as a binary file so plistlib can load it.
    ASSERT_TRUE(QVPropertyList::writeFile(
        ours,
        QVPropertyList::parse(QVKeyedArchiver::archivedData(QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}})),
        QVPropertyList::Format::Binary));
    // In the script, a UID's .data is its index: it follows root and $class, then prints the
    // archiver, version, object 0, class name and the first key and value. It then writes an
    // NSMutableArray archive with members at 2 and 3 and its class at 4.
    const QString script = QStringLiteral(R"(
import plistlib, sys
a = plistlib.load(open(sys.argv[1], 'rb'))
objs = a['$objects']
root = objs[a['$top']['root'].data]
cls = objs[root['$class'].data]
print(a['$archiver'], a['$version'], objs[0], cls['$classname'], objs[root['NS.keys'][0].data], objs[root['NS.objects'][0].data])
made = {'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': plistlib.UID(1)},
        '$objects': ['$null', {'NS.objects': [plistlib.UID(2), plistlib.UID(3)], '$class': plistlib.UID(4)}, 'eins', 42,
                     {'$classname': 'NSMutableArray', '$classes': ['NSMutableArray', 'NSArray', 'NSObject']}]}
plistlib.dump(made, open(sys.argv[2], 'wb'), fmt=plistlib.FMT_BINARY)
)");
    const QString theirs = dir.filePath(QStringLiteral("theirs.plist"));
    int exitCode = -1;
    // The script runs with -c; argv[1] is our file and argv[2] the one it writes.
    const QByteArray out = testsupport::runCommand(python, {QStringLiteral("-c"), script, ours, theirs}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(out.trimmed(), QByteArray("NSKeyedArchiver 100000 $null NSDictionary k v"));
    QFile file(theirs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Python's integer 42 must come back as qlonglong, and the mutable array class must read as a
    // plain list.
    EXPECT_EQ(QVKeyedUnarchiver::unarchivedObject(file.readAll()),
              (QVariantList{QStringLiteral("eins"), qlonglong(42)}));
}
