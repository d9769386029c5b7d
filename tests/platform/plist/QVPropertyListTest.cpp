#include "platform/plist/QVPropertyList.h"

#include "TestSupport.h"
#include "kit/QVDecimal.h"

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

namespace {
using Format = QVPropertyList::Format;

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
        Format detected = format == Format::Xml ? Format::Binary : Format::Xml;
        const QVariant back = QVPropertyList::parse(data, &error, &detected);
        EXPECT_EQ(detected, format);
        EXPECT_EQ(back.toMap(), value);
    }
}

TEST(QVPropertyList, RefusesWhatAPropertyListCannotHold)
{
    struct Case {
        const char *name;
        QVariant value;
    };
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

TEST(QVPropertyList, DecimalIsStoredAsReal)
{
    const QVariant value = QVariant::fromValue(QVDecimal::fromString(u"19.25"));
    const QVariant back = QVPropertyList::parse(QVPropertyList::serialize(value, Format::Xml));
    EXPECT_EQ(back.toDouble(), 19.25);
}

TEST(QVPropertyList, BrokenInputGivesAnErrorNotACrash)
{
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

TEST(QVPropertyList, TextWithANulCharacterDoesNotAbort)
{
    // libplist's own string getter aborts the process on this binary list of the UTF-16 text "ä\0b";
    // its parser keeps the text up to the NUL.
    const QByteArray data = QByteArray::fromHex(
        "62706c69737430306300e40000006208000000000000010100000000000000010000000000000000000000000000000f");
    QVError error;
    const QVariant value = QVPropertyList::parse(data, &error);
    ASSERT_TRUE(value.isValid()) << error.toString().toStdString();
    EXPECT_TRUE(value.toString().startsWith(QChar(0xE4)));
}

TEST(QVPropertyList, FailedWriteLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Settings.plist"));
    ASSERT_TRUE(QVPropertyList::writeFile(path, QVariantMap{{QStringLiteral("a"), 1}}, Format::Xml));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QVError error;
    EXPECT_FALSE(QVPropertyList::writeFile(path, QVariantMap{{QStringLiteral("a"), QVariant()}}, Format::Xml, &error));
    EXPECT_TRUE(error.isValid());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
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
        const QByteArray json =
            testsupport::runCommand(python(), {QStringLiteral("-c"), QString::fromUtf8(kPythonDump), path}, &exitCode);
        ASSERT_EQ(exitCode, 0);
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        EXPECT_EQ(object.value(QStringLiteral("text")).toString(), QStringLiteral("Grüße € 𝄞"));
        EXPECT_EQ(object.value(QStringLiteral("negative")).toInteger(), -42);
        EXPECT_EQ(object.value(QStringLiteral("big")).toInteger(), 9007199254740993LL);
        EXPECT_EQ(object.value(QStringLiteral("real")).toDouble(), 19.5);
        EXPECT_TRUE(object.value(QStringLiteral("yes")).toObject().value(QStringLiteral("bool")).toBool());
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
        testsupport::runCommand(python(), {QStringLiteral("-c"), QString::fromUtf8(kPythonWrite), path, form},
                                &exitCode);
        ASSERT_EQ(exitCode, 0);
        QVError error;
        const QVariantMap value = QVPropertyList::readFile(path, &error).toMap();
        ASSERT_FALSE(value.isEmpty()) << error.toString().toStdString();
        EXPECT_EQ(value.value(QStringLiteral("name")).toString(), QStringLiteral("Rechnung Nr. 7 – März"));
        EXPECT_EQ(value.value(QStringLiteral("count")).toLongLong(), -3);
        EXPECT_EQ(value.value(QStringLiteral("huge")).toLongLong(), 1LL << 62);
        EXPECT_EQ(value.value(QStringLiteral("rate")).toDouble(), 7.25);
        EXPECT_EQ(value.value(QStringLiteral("flag")).metaType().id(), QMetaType::Bool);
        EXPECT_TRUE(value.value(QStringLiteral("flag")).toBool());
        EXPECT_EQ(value.value(QStringLiteral("when")).toDateTime(),
                  QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58), QTimeZone::utc()));
        EXPECT_EQ(value.value(QStringLiteral("blob")).toByteArray(), QByteArray("\x89PNG"));
        EXPECT_EQ(value.value(QStringLiteral("urls")).toList().size(), 2);
        EXPECT_EQ(value.value(QStringLiteral("note")).toMap().value(QStringLiteral("empty")).metaType().id(),
                  QMetaType::QVariantMap);
    }
}
