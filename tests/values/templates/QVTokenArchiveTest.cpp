/*
 * Tests storing templates as keyed archives and reading them back. A template is a list of literal
 * strings and tokens: archivedTemplate turns it into bytes, which are empty on failure, and
 * templateFromData turns bytes back into a list, or into nothing with an error. The helper edited
 * rewrites an archive's "$objects" array to imitate archives from other writers, and
 * classEntryIndex finds a class description in that array. The tests cover round trips, the stored
 * class chain and keys, a missing title, refusal of unknown classes and non-list roots,
 * independent token copies, and the default corner patterns stored as archives.
 */
#include "platform/plist/QVKeyedArchiver.h"
#include "platform/plist/QVKeyedUnarchiver.h"
#include "platform/plist/QVPlistUID.h"
#include "platform/plist/QVPropertyList.h"
#include "values/templates/QVSettingsExport.h"
#include "values/templates/QVToken.h"
#include "values/templates/QVTokenAmount.h"
#include "values/templates/QVTokenCounter.h"
#include "values/templates/QVTokenCurrency.h"
#include "values/templates/QVTokenDate.h"
#include "values/templates/QVTokenNet.h"
#include "values/templates/QVTokenTags.h"
#include "values/templates/QVTokenTax.h"
#include "values/templates/QVTokenUID.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Nine tokens, one of each kind including the base class, with a " / " literal after the first.
// The round trip therefore also carries plain text, and the net token's null key checks that null
// survives.
QVariantList everyKind()
{
    return {
        QVToken::toVariant(QVToken::make<QVToken>(QStringLiteral("Category"), QStringLiteral("category.title"))),
        QStringLiteral(" / "),
        QVToken::toVariant(
            QVToken::make<QVTokenDate>(QStringLiteral("Date"), QStringLiteral("date"), QStringLiteral("week"))),
        QVToken::toVariant(QVToken::make<QVTokenCurrency>(QStringLiteral("Currency"), QStringLiteral("currencyCode"),
                                                          QVTokenCurrency::kSymbolOption)),
        QVToken::toVariant(QVToken::make<QVTokenAmount>(QStringLiteral("Amount"), QStringLiteral("gross"),
                                                        QStringLiteral("original"))),
        QVToken::toVariant(QVToken::make<QVTokenNet>(QStringLiteral("Net"), QString())),
        QVToken::toVariant(QVToken::make<QVTokenTax>(QStringLiteral("Tax"), QStringLiteral("tax"))),
        QVToken::toVariant(
            QVToken::make<QVTokenUID>(QStringLiteral("ID"), QStringLiteral("uid"), QStringLiteral("short"))),
        QVToken::toVariant(
            QVToken::make<QVTokenCounter>(QStringLiteral("Counter"), QStringLiteral("counter"), QStringLiteral("4"))),
        QVToken::toVariant(QVToken::make<QVTokenTags>(QStringLiteral("Tags"), QStringLiteral("tags"))),
    };
}

// The archive as a property list, changed by `edit`, written back: archives as another writer could make them.
QByteArray edited(const QByteArray &archive, const std::function<void(QVariantList &objects)> &edit)
{
    // The archive parses to a dictionary whose "$objects" list holds every archived object. The
    // edit changes that list in place, and the result is written back in binary form.
    QVariantMap plist = QVPropertyList::parse(archive).toMap();
    QVariantList objects = plist.value(QStringLiteral("$objects")).toList();
    edit(objects);
    plist.insert(QStringLiteral("$objects"), objects);
    return QVPropertyList::serialize(plist, QVPropertyList::Format::Binary);
}

// The class entry named `name` in an archive's objects.
qsizetype classEntryIndex(const QVariantList &objects, const QString &name)
{
    // Linear scan over the objects. Only class descriptions carry "$classname"; other entries give
    // an empty string and never match. Returns -1 when no entry matches.
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (objects.at(i).toMap().value(QStringLiteral("$classname")).toString() == name)
            return i;
    }
    return -1;
}

} // namespace

TEST(QVTokenArchive, TemplatesRoundTripWithClassesAndKeys)
{
    const QVariantList original = everyKind();
    QVError error;
    // The error is passed so that a failure can print its text; empty data is how failure shows.
    const QByteArray data = QVToken::archivedTemplate(original, &error);
    ASSERT_FALSE(data.isEmpty()) << error.toString().toStdString();

    const std::optional<QVariantList> back = QVToken::templateFromData(data, &error);
    ASSERT_TRUE(back.has_value()) << error.toString().toStdString();
    ASSERT_EQ(back->size(), original.size());
    // Literal strings give no token from fromVariant, so they are compared as text and the token
    // checks are skipped.
    for (qsizetype i = 0; i < original.size(); ++i) {
        const QVTokenRef before = QVToken::fromVariant(original.at(i));
        const QVTokenRef after = QVToken::fromVariant(back->at(i));
        if (!before) {
            EXPECT_EQ(back->at(i).toString(), original.at(i).toString());
            continue;
        }
        ASSERT_TRUE(after) << i;
        EXPECT_EQ(after->className(), before->className());
        EXPECT_EQ(after->title(), before->title());
        EXPECT_EQ(after->key(), before->key());
        EXPECT_EQ(after->option(), before->option());
        // nil stays nil: no option chosen is not the empty option.
        EXPECT_EQ(after->option().isNull(), before->option().isNull()) << i;
        // The net token was made with a null key, so this checks that a null key is not decoded as
        // an empty one.
        EXPECT_EQ(after->key().isNull(), before->key().isNull()) << i;
    }

    // stringForObject accepts both the archive bytes and the list. Equal output from both shows
    // that the archive keeps everything the expansion uses.
    const QVariantMap object{{QStringLiteral("category"), QVariantMap{{QStringLiteral("title"), QStringLiteral("A")}}},
                             {QStringLiteral("date"), QDateTime(QDate(2024, 3, 5), QTime(12, 0))},
                             {QStringLiteral("counter"), 12}};
    EXPECT_EQ(QVToken::stringForObject(object, data), QVToken::stringForObject(object, original));
}

TEST(QVTokenArchive, StoredFormKeepsThePlatformsClassNamesAndKeys)
{
    const QByteArray data = QVToken::archivedTemplate(everyKind());
    const QVariantList objects = QVPropertyList::parse(data).toMap().value(QStringLiteral("$objects")).toList();
    // The net entry's "$classes" lists its chain up to the root, so QVTokenNet is stored as a kind
    // of QVTokenAmount.
    const qsizetype net = classEntryIndex(objects, QStringLiteral("QVTokenNet"));
    ASSERT_GE(net, 0);
    EXPECT_EQ(objects.at(net).toMap().value(QStringLiteral("$classes")).toStringList(),
              (QStringList{u"QVTokenNet"_s, u"QVTokenAmount"_s, u"QVToken"_s, u"NSObject"_s}));
    // Every token object carries exactly the three keys besides its class.
    int tokens = 0;
    for (const QVariant &object : objects) {
        const QVariantMap map = object.toMap();
        // Skips class descriptions and plain values, which have no "$class", and the list itself,
        // which holds "NS.objects". What remains are the token objects.
        if (!map.contains(QStringLiteral("$class")) || map.contains(QStringLiteral("NS.objects")))
            continue;
        ++tokens;
        // QVariantMap keeps its keys sorted, so "$class" comes first and the list compares in a
        // fixed order.
        EXPECT_EQ(map.keys(), (QStringList{u"$class"_s, u"key"_s, u"option"_s, u"title"_s}));
    }
    // Nine, the number of tokens everyKind builds.
    EXPECT_EQ(tokens, 9);
}

TEST(QVTokenArchive, MissingTitleDecodesAsTest)
{
    const QByteArray data = QVToken::archivedTemplate(
        {QVToken::toVariant(QVToken::make<QVTokenDate>(QStringLiteral("Date"), QStringLiteral("date")))});
    // Removes "title" from each object that has one, and writes an object back only when a key was
    // actually removed.
    const QByteArray withoutTitle = edited(data, [](QVariantList &objects) {
        for (QVariant &object : objects) {
            QVariantMap map = object.toMap();
            if (map.remove(QStringLiteral("title")))
                object = map;
        }
    });
    const std::optional<QVariantList> back = QVToken::templateFromData(withoutTitle);
    ASSERT_TRUE(back.has_value());
    const QVTokenRef token = QVToken::fromVariant(back->value(0));
    ASSERT_TRUE(token);
    // A missing title decodes to "Test" instead of failing, and the token keeps its class.
    EXPECT_EQ(token->title(), QStringLiteral("Test"));
    EXPECT_EQ(token->className(), QStringLiteral("QVTokenDate"));
}

TEST(QVTokenArchive, RefusesUnknownClassesAndOtherRoots)
{
    const QByteArray data = QVToken::archivedTemplate(QVSettingsExport::defaultExportTemplate());
    const QByteArray foreign = edited(data, [](QVariantList &objects) {
        // Renames the date token's class to an unknown name, keeping a chain that ends in QVToken,
        // so only the class name itself is foreign.
        const qsizetype index = classEntryIndex(objects, QStringLiteral("QVTokenDate"));
        QVariantMap entry = objects.at(index).toMap();
        entry.insert(QStringLiteral("$classname"), QStringLiteral("QVTokenShellCommand"));
        entry.insert(QStringLiteral("$classes"), QStringList{u"QVTokenShellCommand"_s, u"QVToken"_s, u"NSObject"_s});
        objects[index] = entry;
    });
    QVError error;
    // One unknown class refuses the whole template, not just that token, and the error text names
    // the class.
    EXPECT_FALSE(QVToken::templateFromData(foreign, &error).has_value());
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("QVTokenShellCommand")))
        << error.localizedDescription().toStdString();
    const QVariantMap object{{QStringLiteral("date"), QDateTime::currentDateTimeUtc()}};
    // Expanding such bytes gives a null string rather than expanding the tokens that remain.
    EXPECT_TRUE(QVToken::stringForObject(object, foreign).isNull());

    // An archive of something else than a list is no template.
    const QByteArray dictionary = QVKeyedArchiver::archivedData(QVariantMap{{QStringLiteral("a"), 1}});
    EXPECT_FALSE(QVToken::templateFromData(dictionary).has_value());
    // Neither can a template hold values other than texts and tokens.
    EXPECT_TRUE(QVToken::archivedTemplate({QVariant::fromValue(3.5)}).isEmpty());
}

TEST(QVTokenArchive, CopyIsIndependentAndOfTheSameKind)
{
    const auto original =
        QVToken::make<QVTokenCounter>(QStringLiteral("Counter"), QStringLiteral("counter"), QStringLiteral("3"));
    // The copy is a new object of the same subclass. Option "3" pads the counter 5 to "005", and
    // changing the copy's option leaves the original at "3".
    const QVTokenRef copy = original->copy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), original.get());
    EXPECT_EQ(copy->className(), QStringLiteral("QVTokenCounter"));
    EXPECT_EQ(copy->transformedObject(QVariantMap{{QStringLiteral("counter"), 5}}), QStringLiteral("005"));
    copy->setOption(QStringLiteral("5"));
    EXPECT_EQ(original->option(), QStringLiteral("3"));
}

TEST(QVTokenArchive, DefaultTemplatesAreArchives)
{
    // The default corner patterns are archive bytes: top-left reads "name", top-right renders the
    // date as "2024-03-05" and bottom-left reads "title".
    const QVariantMap doc{{QStringLiteral("name"), QStringLiteral("R-1")},
                          {QStringLiteral("title"), QStringLiteral("Chair")},
                          {QStringLiteral("date"), QDateTime(QDate(2024, 3, 5), QTime(12, 0))}};
    EXPECT_EQ(QVToken::stringForObject(doc, QVSettingsExport::defaultTopLeftPatternForLibrary()),
              QStringLiteral("R-1"));
    EXPECT_EQ(QVToken::stringForObject(doc, QVSettingsExport::defaultTopRightPatternForLibrary()),
              QStringLiteral("2024-03-05"));
    EXPECT_EQ(QVToken::stringForObject(doc, QVSettingsExport::defaultBottomLeftPatternForLibrary()),
              QStringLiteral("Chair"));
    // The bottom-right pattern is checked by decoding it: its first token must be an amount token
    // on the key "gross".
    const std::optional<QVariantList> amount =
        QVToken::templateFromData(QVSettingsExport::defaultBottomRightPatternForLibrary());
    ASSERT_TRUE(amount.has_value());
    const QVTokenRef token = QVToken::fromVariant(amount->value(0));
    ASSERT_TRUE(token);
    EXPECT_EQ(token->className(), QStringLiteral("QVTokenAmount"));
    EXPECT_EQ(token->key(), QStringLiteral("gross"));
    // The plain unarchiver reads templates too: the token classes register when the library loads.
    EXPECT_TRUE(QVKeyedUnarchiver::unarchivedObject(QVSettingsExport::defaultExportPatternForLibrary()).isValid());
}
