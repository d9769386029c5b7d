/*
 * Checks that QVPropertyList turns QVariant trees into XML and binary property lists and back. It
 * also checks that values the formats cannot hold, and malformed or hostile input, produce a
 * QVError rather than changed data, a hang or a crash. Most tests call serialize, parse, readFile
 * and writeFile directly. Helpers build a sample map and hand-made binary lists (deep chains,
 * shared references, shared texts) whose shapes push the reader's limits. When python3 is on the
 * path, two tests run plistlib scripts to check files in both directions, and file tests work
 * inside a QTemporaryDir.
 */
#include "platform/plist/QVPropertyList.h"

#include "kit/QVDecimal.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
using Format = QVPropertyList::Format;

// Builds one map that holds every kind the writer accepts. It includes a non-BMP character and an
// integer above 2^53 (9007199254740993, which a double would round). It also has a date before
// 2001, bytes with a NUL and 0xff, and empty nested containers. With wholeSeconds false, the date
// carries 250 ms, which only the binary form is expected to keep.
QVariantMap sample(bool wholeSeconds)
{
    QDateTime date = QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7, wholeSeconds ? 0 : 250), QTimeZone::utc());
    return {
        {QStringLiteral("text"), QStringLiteral("Grüße € 𝄞")},
        {QStringLiteral("empty text"), QString()},
        {QStringLiteral("negative"), qlonglong(-42)},
        {QStringLiteral("big"), qlonglong(9007199254740993LL)},
        {QStringLiteral("real"), 19.5},
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("date"), date},
        {QStringLiteral("before 2001"), QDateTime(QDate(1990, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {QStringLiteral("bytes"), QByteArray("\x00\x01\xff pdf", 8)},
        {QStringLiteral("list"), QVariantList{qlonglong(1), QStringLiteral("two"), QVariantList{}, QVariantMap{}}},
        {QStringLiteral("nested"), QVariantMap{{QStringLiteral("urls"), QVariantList{QStringLiteral("a")}}}},
    };
}

// Returns an empty string when python3 is not on the path, and the Python tests skip on that.
QString python()
{
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// plistlib's reading of a file, as JSON with bytes in base64 and dates in ISO form.
const char *const kPythonDump = R"(
import base64, datetime, json, plistlib, sys
def norm(v):
    if isinstance(v, dict): return {k: norm(x) for k, x in v.items()}
    if isinstance(v, list): return [norm(x) for x in v]
    if isinstance(v, bytes): return {'bytes': base64.b64encode(v).decode()}
    if isinstance(v, datetime.datetime): return {'date': v.strftime('%Y-%m-%dT%H:%M:%S.%f')}
    if isinstance(v, bool): return {'bool': v}
    return v
with open(sys.argv[1], 'rb') as f:
    print(json.dumps(norm(plistlib.load(f)), sort_keys=True))
)";

// Script that writes a fixed value with plistlib to argv[1], in binary form when argv[2] is
// "binary" and as XML otherwise. WeReadWhatPythonWrites checks the fields of that value.
const char *const kPythonWrite = R"(
import datetime, plistlib, sys
value = {
    'name': 'Rechnung Nr. 7 – März',
    'count': -3,
    'huge': 2**62,
    'rate': 7.25,
    'flag': True,
    'when': datetime.datetime(2023, 12, 31, 23, 59, 58),
    'blob': b'\x89PNG',
    'urls': ['file:///tmp/a.pdf', 'https://example.org/x'],
    'note': {'empty': {}, 'list': []},
}
fmt = plistlib.FMT_BINARY if sys.argv[2] == 'binary' else plistlib.FMT_XML
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(value, f, fmt=fmt)
)";
} // namespace

TEST(QVPropertyList, RoundTripsEveryKindInBothForms)
{
    for (const Format format : {Format::Xml, Format::Binary}) {
        SCOPED_TRACE(format == Format::Xml ? "xml" : "binary");
        // XML keeps whole seconds only.
        const QVariantMap value = sample(format == Format::Xml);
        QVError error;
        const QByteArray data = QVPropertyList::serialize(value, format, &error);
        ASSERT_FALSE(data.isEmpty()) << error.toString().toStdString();
        // Starts as the other format, so the check below passes only if parse really reports the
        // form it detected.
        Format detected = format == Format::Xml ? Format::Binary : Format::Xml;
        const QVariant back = QVPropertyList::parse(data, &error, &detected);
        EXPECT_EQ(detected, format);
        // Comparing the whole map checks every key at once, including the nested list, the empty
        // containers and the bytes.
        EXPECT_EQ(back.toMap(), value);
    }
}

// A real is a file's number, not the user's: written and read with a point under a German locale too, whose C library
// writes 19.5 as "19,5" and reads "-42.5" as -42.
TEST(QVPropertyList, RealsAreTheSameUnderEveryLocale)
{
    // Without the C library's German locale the decimal comma would never come into play, so the
    // assertion fails instead of letting the test pass without proving anything.
    const testsupport::LocaleScope german("de_DE");
    ASSERT_TRUE(german.hasCLibraryLocale()) << "the German locale is missing: scripts/install-deps.sh makes it";
    const QByteArray xml = QVPropertyList::serialize(QVariantList{19.5}, Format::Xml);
    // Only the prefix is checked, so any trailing digits the writer adds still pass.
    EXPECT_TRUE(xml.contains("<real>19.5")) << xml.constData();
    EXPECT_EQ(QVPropertyList::parse(QByteArrayLiteral(
                  R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><real>-42.5</real></plist>)")),
              QVariant(-42.5));
}

TEST(QVPropertyList, RefusesWhatAPropertyListCannotHold)
{
    struct Case {
        const char *name;
        QVariant value;
    };
    // None of these has a property-list form: nil, null and a URL at top level or nested, a date
    // past the upper bound, and an invalid date. For each one, serialize must return empty bytes
    // and set the error.
    const Case cases[] = {
        {"nil", QVariant()},
        {"null object", QVariant::fromValue(nullptr)},
        {"url", QUrl(QStringLiteral("https://example.org"))},
        {"nil inside a list", QVariantList{1, QVariant()}},
        {"null inside a map", QVariantMap{{QStringLiteral("k"), QVariant::fromValue(nullptr)}}},
        {"date after 2069", QDateTime(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {"invalid date", QDateTime()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVError error;
        EXPECT_TRUE(QVPropertyList::serialize(c.value, Format::Binary, &error).isEmpty());
        EXPECT_TRUE(error.isValid());
    }
}

TEST(QVPropertyList, DecimalIsStoredAsItsText)
{
    // As a real it came back as 12345678901234567000.
    const QVariant value = QVariant::fromValue(QVDecimal::fromString(u"12345678901234567890.12"));
    for (const Format format : {Format::Xml, Format::Binary}) {
        const QVariant back = QVPropertyList::parse(QVPropertyList::serialize(value, format));
        // Written in either form, the decimal comes back as a plain string with all 22 digits, not
        // as a QVDecimal.
        EXPECT_EQ(back, QVariant(QStringLiteral("12345678901234567890.12")));
    }
}

TEST(QVPropertyList, BrokenInputGivesAnErrorNotACrash)
{
    // A valid binary list that gets cut in half, so the truncated case starts with a real header
    // and real object data.
    const QByteArray good = QVPropertyList::serialize(sample(true), Format::Binary);
    struct Case {
        const char *name;
        QByteArray data;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArrayLiteral("hello, not a plist")},
        {"truncated binary", good.left(good.size() / 2)},
        {"binary header only", QByteArrayLiteral("bplist00")},
        {"unclosed xml", QByteArrayLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVError error;
        EXPECT_FALSE(QVPropertyList::parse(c.data, &error).isValid());
        EXPECT_TRUE(error.isValid());
    }
}

TEST(QVPropertyList, ValuesItCannotKeepAreRefusedNotChanged)
{
    // A string with an embedded NUL. Binary form refuses it, and as an XML key it would be
    // confused with "ab" if the text ended at the NUL.
    const QString nul = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    struct WriteCase {
        const char *name;
        QVariant value;
        Format format;
    };
    // 2^64-1 and 2^63 lie above qint64 and are refused rather than wrapped. A lone surrogate has
    // no UTF-8 form, and XML cannot carry C0 controls in text or keys.
    const WriteCase writes[] = {
        {"text with NUL", nul, Format::Binary},
        {"keys that differ after a NUL", QVariantMap{{nul, 1}, {QStringLiteral("ab"), 2}}, Format::Xml},
        {"2^64-1", QVariant(quint64(UINT64_MAX)), Format::Binary},
        {"2^63", QVariant(quint64(1) << 63), Format::Xml},
        {"C0 control in XML", QStringLiteral("bell\a"), Format::Xml},
        {"C0 control in an XML key", QVariantMap{{QStringLiteral("k\x01"), 1}}, Format::Xml},
        {"lone surrogate", QString(QChar(0xd800)), Format::Binary},
        {"date before 1933", QDateTime(QDate(1901, 1, 1), QTime(0, 0), QTimeZone::utc()), Format::Binary},
    };
    for (const WriteCase &c : writes) {
        SCOPED_TRACE(c.name);
        QVError error;
        EXPECT_TRUE(QVPropertyList::serialize(c.value, c.format, &error).isEmpty());
        EXPECT_TRUE(error.isValid());
    }
    // A control character is fine in binary form, and 2^63-1 fits.
    EXPECT_EQ(QVPropertyList::parse(QVPropertyList::serialize(QStringLiteral("bell\a"), Format::Binary)),
              QVariant(QStringLiteral("bell\a")));
    // A quint64 equal to INT64_MAX is accepted, so the refusals above depend on the value and not
    // on the unsigned type.
    EXPECT_EQ(QVPropertyList::parse(QVPropertyList::serialize(quint64(INT64_MAX), Format::Xml)).toLongLong(),
              INT64_MAX);

    // Wraps one element in an XML header and a plist root for the read cases below.
    auto xml = [](const char *value) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">") + value +
               QByteArray("</plist>");
    };
    struct ReadCase {
        const char *name;
        QByteArray data;
    };
    // Each input is malformed or out of range: integers that are too large, text where a number or
    // date belongs, dates outside the accepted span, non-base64 data, an internal DTD entity, and
    // three hand-made binary lists. parse must give an invalid QVariant and an error rather than a
    // changed value.
    const ReadCase reads[] = {
        {"integer overflow", xml("<integer>99999999999999999999</integer>")},
        {"2^64-1 as XML", xml("<integer>18446744073709551615</integer>")},
        {"integer text", xml("<integer>12abc</integer>")},
        {"real text", xml("<real>abc</real>")},
        {"date text", xml("<date>garbage</date>")},
        {"date after 2069", xml("<date>2100-01-01T00:00:00Z</date>")},
        {"date before 1933", xml("<date>1901-01-01T00:00:00Z</date>")},
        {"data not base64", xml("<data>!!!!</data>")},
        {"entity declared", QByteArray("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"x\">]>"
                                       "<plist><string>&a;</string></plist>")},
        // "ab\0cd" in a binary list: libplist kept "ab".
        {"binary text with NUL",
         QByteArray::fromHex(
             "62706c697374303055616200636408000000000000010100000000000000010000000000000000000000000000000e")},
        // The integer 2^64-1 in sixteen bytes, as other writers store it; libplist read -1.
        {"binary 2^64-1",
         QByteArray::fromHex("62706c6973743030140000000000000000ffffffffffffffff0800000000000001010000000000000001"
                             "00000000000000000000000000000019")},
        // The date 2100-01-01 (3155760000 s from 2001); libplist read 1932-12-13.
        {"binary date after 2069",
         QByteArray::fromHex(
             "62706c69737430303341e7832270000000080000000000000101000000000000000100000000000000000000000000000011")},
    };
    for (const ReadCase &c : reads) {
        SCOPED_TRACE(c.name);
        QVError error;
        EXPECT_FALSE(QVPropertyList::parse(c.data, &error).isValid());
        EXPECT_TRUE(error.isValid());
    }
    // The forms it does read stay readable.
    EXPECT_EQ(QVPropertyList::parse(xml("<integer>-9223372036854775808</integer>")).toLongLong(), INT64_MIN);
    // Base64 spread over lines with indentation still decodes: AAEC and /w== join to the bytes 00
    // 01 02 ff.
    EXPECT_EQ(QVPropertyList::parse(xml("<data>\n  AAEC\n  /w==\n</data>")).toByteArray(),
              QByteArray("\x00\x01\x02\xff", 4));
    // 2069-01-19T03:14:07Z is accepted, while 2100-01-01 in the cases above is refused.
    EXPECT_EQ(QVPropertyList::parse(xml("<date>2069-01-19T03:14:07Z</date>")).toDateTime(),
              QDateTime(QDate(2069, 1, 19), QTime(3, 14, 7), QTimeZone::utc()));
    // Sixteen bytes holding a value that fits are read as it.
    EXPECT_EQ(
        QVPropertyList::parse(QByteArray::fromHex("62706c69737430301400000000000000000000000000000007080000000000000101"
                                                  "000000000000000100000000000000000000000000000019"))
            .toLongLong(),
        7);
}

namespace {

// A binary list of `count` arrays; array i holds `width` references to array i + 1, the last is empty.
// Width 1 nests `count` deep; width 2 doubles the expanded size with each array.
QByteArray chainOfArrays(quint32 count, int width)
{
    QByteArray data("bplist00");
    QList<quint32> offsets;
    // Appends the low 32 bits of value big-endian; every offset and reference in this list uses
    // four bytes.
    auto be32 = [](QByteArray &out, quint64 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((value >> shift) & 0xff));
    };
    // For chainOfArrays(3, 1), object 0 sits at 8 as 0xa1 plus reference 1 (5 bytes), object 1 at
    // 13 with reference 2, and object 2 at 18 as a lone 0xa0. The offset table therefore starts at
    // 19.
    for (quint32 i = 0; i < count; ++i) {
        offsets.append(quint32(data.size()));
        if (i + 1 == count) {
            data.append(char(0xa0));
            continue;
        }
        // The low nibble holds the member count, so width must stay below 15. Each member is a
        // 4-byte reference to the next object index.
        data.append(char(0xa0 | width));
        for (int k = 0; k < width; ++k)
            be32(data, i + 1);
    }
    const quint64 table = quint64(data.size());
    for (const quint32 offset : std::as_const(offsets))
        be32(data, offset);
    // Trailer: six unused bytes, then offset size and reference size (both 4), then the object
    // count, top object 0 and the offset table position as 64-bit big-endian values.
    data.append(QByteArray(6, '\0'));
    data.append(char(4)).append(char(4));
    auto be64 = [&](quint64 value) {
        be32(data, value >> 32);
        be32(data, value & 0xffffffff);
    };
    be64(count);
    be64(0);
    be64(table);
    return data;
}

} // namespace

TEST(QVPropertyList, HostileShapesAreRefusedBeforeLibplistSeesThem)
{
    // 200,000 unclosed <array> tags, which must be refused by their depth alone.
    QByteArray deepXml;
    for (int i = 0; i < 200000; ++i)
        deepXml.append("<array>");
    struct Case {
        const char *name;
        QByteArray data;
    };
    // chainOfArrays(40, 2) is a few hundred bytes, yet copying each reference would give 2^39
    // copies of the last array.
    const Case cases[] = {
        {"binary nested 100,000 deep (crashed)", chainOfArrays(100000, 1)},
        {"XML nested 200,000 deep (crashed)", QByteArray("<?xml version=\"1.0\"?><plist>") + deepXml},
        {"binary nested one past the limit", chainOfArrays(514, 1)},
        {"shared references doubling 40 times (hung)", chainOfArrays(40, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVError error;
        EXPECT_FALSE(QVPropertyList::parse(c.data, &error).isValid());
        EXPECT_TRUE(error.isValid());
    }
    // At the limit, and with shared references that stay small, the list reads.
    EXPECT_TRUE(QVPropertyList::parse(chainOfArrays(513, 1)).isValid());
    // 513 nested arrays read while 514 fail, so the depth limit lies between them. Width 2 over 16
    // arrays gives only 2^15 copies of the last array, which stays within the bound.
    EXPECT_TRUE(QVPropertyList::parse(chainOfArrays(16, 2)).isValid());
}

namespace {
// One text of `textBytes` ASCII bytes referred to `references` times by the top array: small on disk, large once
// libplist copies each reference.
QByteArray sharedText(quint32 references, quint32 textBytes)
{
    QByteArray data("bplist00");
    // Appends value big-endian in size bytes.
    auto be = [&](quint64 value, int size) {
        for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
            data.append(char((value >> shift) & 0xff));
    };
    const quint32 arrayAt = quint32(data.size());
    // 0xaf starts an array whose count follows as an integer object. 0x12 makes that integer 4
    // bytes wide, so counts above 14 fit.
    data.append(char(0xaf)).append(char(0x12));
    be(references, 4);
    // Every reference is the 2-byte index 1, which is the single text.
    for (quint32 i = 0; i < references; ++i)
        be(1, 2);
    const quint32 textAt = quint32(data.size());
    // 0x5f likewise starts an ASCII string whose length follows as a 4-byte integer.
    data.append(char(0x5f)).append(char(0x12));
    be(textBytes, 4);
    data.append(QByteArray(qsizetype(textBytes), 'a'));
    // For sharedText(3, 1024), the array takes 12 bytes at 8 and the text takes 1030 bytes at 20,
    // so the offset table starts at 1050.
    const quint64 table = quint64(data.size());
    be(arrayAt, 4);
    be(textAt, 4);
    data.append(QByteArray(6, '\0'));
    // Offset size 4 and reference size 2, then two objects, top object 0 and the table position.
    data.append(char(4)).append(char(2));
    be(2, 8);
    be(0, 8);
    be(table, 8);
    return data;
}
} // namespace

// A 1 MB text referred to 10,000 times took 73 s and 7.7 GB to read: the bytes it expands to are bounded too.
TEST(QVPropertyList, SharedTextsAreBoundedByTheBytesTheyExpandTo)
{
    QVError error;
    // 10,000 references to 1 MiB would expand to about 10 GB, so parse must fail with a message
    // that gives the size in MB.
    EXPECT_FALSE(QVPropertyList::parse(sharedText(10000, 1024 * 1024), &error).isValid());
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("MB"))) << error.toString().toStdString();
    // Three references to 1 KiB read as three full copies of the text.
    const QVariant few = QVPropertyList::parse(sharedText(3, 1024));
    ASSERT_EQ(few.toList().size(), 3);
    EXPECT_EQ(few.toList().at(2).toString(), QString(1024, QLatin1Char('a')));
}

// A FIFO in place of a property list blocked the reading thread for ever; a link to /dev/zero read without end.
TEST(QVPropertyList, ReadingAFileThatIsNoRegularFileFailsAtOnce)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("Info.plist"));
    // Opening a FIFO for reading waits until a writer appears, so readFile must refuse it by its
    // file type before it reads anything.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("Settings.plist"));
    // A symlink to /dev/zero never reaches end of file, and it must also be refused as not a
    // regular file.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString &path : {fifo, zero}) {
        QVError error;
        EXPECT_FALSE(QVPropertyList::readFile(path, &error).isValid());
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("not a regular file")))
            << error.toString().toStdString();
    }
}

TEST(QVPropertyList, BinaryListReferringToItselfIsRefused)
{
    // One array whose only member is itself.
    const QByteArray data =
        QByteArray::fromHex("62706c6973743030a10008000000000000010100000000000000010000000000000000000000000000000a");
    QVError error;
    EXPECT_FALSE(QVPropertyList::parse(data, &error).isValid());
    EXPECT_TRUE(error.isValid());
}

TEST(QVPropertyList, FailedWriteLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Settings.plist"));
    // Writes a valid file first, so there is old content to compare against.
    ASSERT_TRUE(QVPropertyList::writeFile(path, QVariantMap{{QStringLiteral("a"), 1}}, Format::Xml));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QVError error;
    // The nil value makes serialization fail. The file must still hold the earlier bytes, so a
    // failed write may not truncate it.
    EXPECT_FALSE(QVPropertyList::writeFile(path, QVariantMap{{QStringLiteral("a"), QVariant()}}, Format::Xml, &error));
    EXPECT_TRUE(error.isValid());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // Writing into a missing directory and reading a missing file both report failure.
    EXPECT_FALSE(
        QVPropertyList::writeFile(dir.filePath(QStringLiteral("missing/x.plist")), QVariantMap{}, Format::Xml, &error));
    EXPECT_FALSE(QVPropertyList::readFile(dir.filePath(QStringLiteral("none.plist")), &error).isValid());
}

TEST(QVPropertyList, PythonReadsWhatWeWrite)
{
    if (python().isEmpty())
        GTEST_SKIP() << "python3 missing";
    QTemporaryDir dir;
    for (const Format format : {Format::Xml, Format::Binary}) {
        SCOPED_TRACE(format == Format::Xml ? "xml" : "binary");
        const QString path = dir.filePath(QStringLiteral("out.plist"));
        ASSERT_TRUE(QVPropertyList::writeFile(path, sample(true), format));
        int exitCode = -1;
        // Runs kPythonDump on the file just written. Bytes, dates and booleans come back wrapped
        // in objects, so their kinds survive the JSON step.
        const QByteArray json =
            testsupport::runCommand(python(), {QStringLiteral("-c"), QString::fromUtf8(kPythonDump), path}, &exitCode);
        ASSERT_EQ(exitCode, 0);
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        EXPECT_EQ(object.value(QStringLiteral("text")).toString(), QStringLiteral("Grüße € 𝄞"));
        EXPECT_EQ(object.value(QStringLiteral("negative")).toInteger(), -42);
        // 9007199254740993 needs more than a double's 53 bits, so this checks that the exact
        // digits survived the file.
        EXPECT_EQ(object.value(QStringLiteral("big")).toInteger(), 9007199254740993LL);
        EXPECT_EQ(object.value(QStringLiteral("real")).toDouble(), 19.5);
        EXPECT_TRUE(object.value(QStringLiteral("yes")).toObject().value(QStringLiteral("bool")).toBool());
        // The date from sample(true) has no milliseconds, so all six fraction digits are zero in
        // both forms.
        EXPECT_EQ(object.value(QStringLiteral("date")).toObject().value(QStringLiteral("date")).toString(),
                  QStringLiteral("2024-02-29T13:45:07.000000"));
        EXPECT_EQ(object.value(QStringLiteral("before 2001")).toObject().value(QStringLiteral("date")).toString(),
                  QStringLiteral("1990-01-01T00:00:00.000000"));
        EXPECT_EQ(object.value(QStringLiteral("bytes")).toObject().value(QStringLiteral("bytes")).toString(),
                  QString::fromLatin1(QByteArray("\x00\x01\xff pdf", 8).toBase64()));
        EXPECT_EQ(object.value(QStringLiteral("list")).toArray().size(), 4);
        EXPECT_EQ(object.value(QStringLiteral("nested"))
                      .toObject()
                      .value(QStringLiteral("urls"))
                      .toArray()
                      .first()
                      .toString(),
                  QStringLiteral("a"));
    }
}

TEST(QVPropertyList, WeReadWhatPythonWrites)
{
    if (python().isEmpty())
        GTEST_SKIP() << "python3 missing";
    QTemporaryDir dir;
    for (const QString &form : {QStringLiteral("xml"), QStringLiteral("binary")}) {
        SCOPED_TRACE(form.toStdString());
        const QString path = dir.filePath(form + QStringLiteral(".plist"));
        int exitCode = -1;
        // The script takes the output path as argv[1] and the form name as argv[2].
        testsupport::runCommand(python(), {QStringLiteral("-c"), QString::fromUtf8(kPythonWrite), path, form},
                                &exitCode);
        ASSERT_EQ(exitCode, 0);
        QVError error;
        const QVariantMap value = QVPropertyList::readFile(path, &error).toMap();
        ASSERT_FALSE(value.isEmpty()) << error.toString().toStdString();
        EXPECT_EQ(value.value(QStringLiteral("name")).toString(), QStringLiteral("Rechnung Nr. 7 – März"));
        EXPECT_EQ(value.value(QStringLiteral("count")).toLongLong(), -3);
        // 2^62 needs a full 64-bit integer in both forms.
        EXPECT_EQ(value.value(QStringLiteral("huge")).toLongLong(), 1LL << 62);
        EXPECT_EQ(value.value(QStringLiteral("rate")).toDouble(), 7.25);
        // plistlib's True must come back typed as Bool, not as the integer 1.
        EXPECT_EQ(value.value(QStringLiteral("flag")).metaType().id(), QMetaType::Bool);
        EXPECT_TRUE(value.value(QStringLiteral("flag")).toBool());
        EXPECT_EQ(value.value(QStringLiteral("when")).toDateTime(),
                  QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58), QTimeZone::utc()));
        EXPECT_EQ(value.value(QStringLiteral("blob")).toByteArray(), QByteArray("\x89PNG"));
        EXPECT_EQ(value.value(QStringLiteral("urls")).toList().size(), 2);
        // An empty dict must stay a map rather than turning into an empty list or nil.
        EXPECT_EQ(value.value(QStringLiteral("note")).toMap().value(QStringLiteral("empty")).metaType().id(),
                  QMetaType::QVariantMap);
    }
}
