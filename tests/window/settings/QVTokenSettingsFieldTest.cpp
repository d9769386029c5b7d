// Template token fields: typed commas and line ends stay text, copy and paste carry tokens with their class,
// key and option between fields on their own MIME type, the reader of that type takes nothing but lists of
// texts and tokens, a chosen variant shows in the title and is written back to the bound setting, and the two
// template transformers.
#include "window/settings/QVTemplateTokenTransformer.h"
#include "window/settings/QVTokenSettingsReadOnlyField.h"
#include "window/settings/QVTokenTransformer.h"

#include "values/templates/QVSettingsExport.h"
#include "values/templates/QVTokenCounter.h"
#include "values/templates/QVTokenDate.h"

#include "model/QVLibrarySettings.h"

#include "platform/plist/QVKeyedArchiver.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Texts as themselves, tokens by class, title, key and option.
QList<QVariant> describe(const QVariantList &elements)
{
    QList<QVariant> described;
    for (const QVariant &element : elements) {
        // Tokens become a four-string list so that two separately made tokens with the same class,
        // title, key and option compare equal. This matters because pasted tokens are copies,
        // never the source objects.
        if (const QVTokenRef token = QVToken::fromVariant(element))
            described.append(QStringList{token->className(), token->title(), token->key(), token->option()});
        else
            described.append(element);
    }
    return described;
}

class TokenField : public testing::Test {
protected:
    // Runs before every test in this fixture, so TemplateTransformers can look both transformers
    // up by name whatever order the tests run in.
    void SetUp() override { QVTemplateTokenTransformer::registerTransformers(); }
};

TEST_F(TokenField, TypedCommaAndLineEndStayLiteralText)
{
    QVTokenSettingsField field;
    field.show();
    // The field starts with one token, and the assertions expect exactly two elements afterwards:
    // that token and a single text. Neither the comma nor Return may end the text or start a new
    // element.
    field.setObjectValue({QVToken::toVariant(QVToken::make<QVTokenDate>(u"Date"_s, u"date"_s, u"iso"_s))});
    field.moveCursor(QTextCursor::End);
    QTest::keyClicks(&field, QStringLiteral("a, b"));
    // Return is expected to arrive in the text as a plain "\n", joining "a, b" and "c" into one
    // string.
    QTest::keyClick(&field, Qt::Key_Return);
    QTest::keyClicks(&field, QStringLiteral("c"));
    const QVariantList value = field.objectValue();
    ASSERT_EQ(value.size(), 2);
    EXPECT_TRUE(QVToken::fromVariant(value[0]));
    EXPECT_EQ(value[1].toString(), QStringLiteral("a, b\nc"));
}

TEST_F(TokenField, CopyAndPasteKeepClassesKeysAndOptions)
{
    const QVTokenRef date = QVToken::make<QVTokenDate>(u"Date"_s, u"date"_s, u"year"_s);
    const QVTokenRef counter = QVToken::make<QVTokenCounter>(u"Counter"_s, u"counter"_s, u"4"_s);
    QVTokenSettingsField source;
    source.setObjectValue({QVToken::toVariant(date), QStringLiteral(" / "), QVToken::toVariant(counter)});
    source.selectAll();
    source.copy();
    // The field's own MIME type must be on the clipboard; plain text alone could not carry each
    // token's class, key and option into the target.
    const QMimeData *clipboard = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(clipboard->hasFormat(QVTokenSettingsField::kTokenMimeType));

    QVTokenSettingsField target;
    target.setObjectValue({QStringLiteral("Ref ")});
    target.moveCursor(QTextCursor::End);
    // Pasting at the end of "Ref " appends the three copied elements, giving four in all.
    target.paste();
    const QVariantList pasted = target.objectValue();
    EXPECT_EQ(
        describe(pasted),
        (QList<QVariant>{QStringLiteral("Ref "), QStringList{u"QVTokenDate"_s, u"Date"_s, u"date"_s, u"year"_s},
                         QStringLiteral(" / "), QStringList{u"QVTokenCounter"_s, u"Counter"_s, u"counter"_s, u"4"_s}}));
    // Copies: a variant chosen in the target leaves the source's token alone.
    ASSERT_EQ(pasted.size(), 4);
    // The pasted token must be a different object from the source's. Changing its option to
    // "month" must therefore leave the source date token at "year".
    EXPECT_NE(QVToken::fromVariant(pasted[1]).data(), date.data());
    target.chooseOption(QVToken::fromVariant(pasted[1]), QStringLiteral("month"));
    EXPECT_EQ(date->option(), QStringLiteral("year"));
}

TEST_F(TokenField, PastedDataHoldsOnlyListsTextsAndTokens)
{
    // Called before any payload is archived, since the first case holds a token.
    QVToken::registerArchiveClasses();
    const struct {
        const char *name;
        QVariant root;
        bool read;
    } cases[] = {
        {"texts and a token",
         QVariantList{QStringLiteral("a"), QVToken::toVariant(QVToken::make<QVToken>(u"T"_s, u"title"_s))}, true},
        {"empty list", QVariantList{}, true},
        {"a dictionary inside", QVariantList{QVariantMap{{QStringLiteral("k"), 1}}}, false},
        {"a date inside", QVariantList{QDateTime::currentDateTimeUtc()}, false},
        {"a number inside", QVariantList{42}, false},
        {"no list at the root", QStringLiteral("text"), false},
    };
    // Each root is archived under the token MIME type and read back. The result is engaged only
    // for a list whose members are all texts or tokens, and an empty list counts as readable. A
    // map, date or number inside, or a root that is not a list, gives an empty result.
    for (const auto &c : cases) {
        QMimeData data;
        data.setData(QVTokenSettingsField::kTokenMimeType, QVKeyedArchiver::archivedData(c.root));
        EXPECT_EQ(QVTokenSettingsField::elementsFromMimeData(&data).has_value(), c.read) << c.name;
    }
    // A refused payload pastes nothing, not even its plain text.
    QVTokenSettingsField field;
    field.setObjectValue({QStringLiteral("kept")});
    // Heap-allocated because QClipboard::setMimeData takes ownership of the object.
    auto *hostile = new QMimeData;
    hostile->setData(QVTokenSettingsField::kTokenMimeType,
                     QVKeyedArchiver::archivedData(QVariantList{QVariantMap{{QStringLiteral("k"), 1}}}));
    // The plain text is set as well, to show that paste does not fall back to text once the token
    // payload is refused.
    hostile->setText(QStringLiteral("ignored"));
    QApplication::clipboard()->setMimeData(hostile);
    field.moveCursor(QTextCursor::End);
    field.paste();
    EXPECT_EQ(field.objectValue(), QVariantList{QStringLiteral("kept")});
}

TEST_F(TokenField, VariantShowsInTitleExceptTheFirst)
{
    QVTokenSettingsField field;
    QVTokenSettingsReadOnlyField palette;
    // The "year" variant's title shows the current year, so the expected string is built at run
    // time.
    const QString year = QString::number(QDate::currentDate().year());
    const struct {
        const char *option;
        QString shown;
    } cases[] = {
        {"year", QStringLiteral("Date (Year: %1)").arg(year)},
        {"iso", QStringLiteral("Date")},
        {nullptr, QStringLiteral("Date")},
    };
    for (const auto &c : cases) {
        const QVTokenRef token =
            QVToken::make<QVTokenDate>(u"Date"_s, u"date"_s, c.option ? QString::fromLatin1(c.option) : QString());
        // The editable field adds the variant to the title for "year" only. The "iso" option and
        // no option both show the bare title.
        EXPECT_EQ(field.displayStringForRepresentedObject(QVToken::toVariant(token)), c.shown) << c.option;
        // The read-only palette always shows the bare title and offers no variant menu, whatever
        // the option.
        EXPECT_EQ(palette.displayStringForRepresentedObject(QVToken::toVariant(token)), QStringLiteral("Date"));
        EXPECT_FALSE(palette.hasMenuForRepresentedObject(QVToken::toVariant(token)));
    }
}

TEST_F(TokenField, ChosenVariantIsWrittenToTheBoundSetting)
{
    QTemporaryDir dir;
    // The settings live in a plist inside a temporary directory, so nothing outlives the test.
    QVLibrarySettings settings(PathArgument(dir.filePath(QStringLiteral("Settings.plist"))));
    settings.setObjectForKey(QVSettingsExport::defaultExportPatternForLibrary(), QStringLiteral("exportPattern"));
    QVTokenSettingsField field;
    field.bindLibrarySetting(&settings, QStringLiteral("exportPattern"));
    // The default export pattern binds as five elements, and the one at index 2 is a date token.
    ASSERT_EQ(field.objectValue().size(), 5);
    const QVTokenRef date = QVToken::fromVariant(field.objectValue()[2]);
    ASSERT_TRUE(date);
    std::unique_ptr<QMenu> menu(field.menuForRepresentedObject(QVToken::toVariant(date), nullptr));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().size(), 8);
    // Triggering the action writes the choice through the binding, so the stored bytes are decoded
    // again to check the option. isDirty being false afterwards shows the write left nothing
    // unsaved.
    menu->actions()[2]->trigger(); // "year"
    const auto stored = QVToken::templateFromData(settings.objectForKey(QStringLiteral("exportPattern")).toByteArray());
    ASSERT_TRUE(stored);
    EXPECT_EQ(QVToken::fromVariant(stored->at(2))->option(), QStringLiteral("year"));
    EXPECT_FALSE(settings.isDirty());

    // A reset elsewhere shows at once.
    settings.setObjectForKey(QVSettingsExport::defaultTopLeftPatternForLibrary(), QStringLiteral("exportPattern"));
    // Replacing the setting directly refreshes the bound field. It then holds a single plain token
    // titled Reference with key "name" and no option.
    EXPECT_EQ(describe(field.objectValue()),
              (QList<QVariant>{QStringList{u"QVToken"_s, u"Reference"_s, u"name"_s, QString()}}));
}

TEST_F(TokenField, TemplateTransformers)
{
    const QByteArray data = QVSettingsExport::defaultExportPatternForLibrary();
    QVValueTransformer *elements =
        QVValueTransformer::valueTransformerForName(QStringLiteral("QVTemplateTokenTransformer"));
    QVValueTransformer *preview = QVValueTransformer::valueTransformerForName(QStringLiteral("QVTokenTransformer"));
    ASSERT_TRUE(elements && preview);
    // Bytes to element list and back must keep all five elements. Empty or junk bytes give an
    // invalid QVariant rather than an empty list.
    const QVariant list = elements->transformedValue(data);
    EXPECT_EQ(list.toList().size(), 5);
    EXPECT_EQ(QVToken::templateFromData(elements->reverseTransformedValue(list).toByteArray())->size(), 5);
    EXPECT_FALSE(elements->transformedValue(QByteArray()).isValid());
    EXPECT_FALSE(elements->transformedValue(QByteArray("junk")).isValid());
    // The preview transformer renders the default pattern as text, with the date token filled in
    // as today's ISO date. Input that is not data gives an invalid value.
    EXPECT_EQ(preview->transformedValue(data).toString(),
              QStringLiteral("Category/%1-Sender").arg(QDate::currentDate().toString(Qt::ISODate)));
    EXPECT_FALSE(preview->transformedValue(QStringLiteral("no data")).isValid());
}

TEST_F(TokenField, PaletteHoldsThirteenTokensOnePerLine)
{
    QVTokenSettingsReadOnlyField palette;
    palette.setObjectValue(QVSettingsExport::defaultToken());
    const QVariantList shown = palette.objectValue();
    // 13 tokens separated by 12 line ends make 25 elements. Tokens sit at even indexes, and there
    // is no trailing line end.
    ASSERT_EQ(shown.size(), 25);
    QStringList titles;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (i % 2)
            EXPECT_EQ(shown[i].toString(), QStringLiteral("\n"));
        else
            titles.append(QVToken::fromVariant(shown[i])->title());
    }
    EXPECT_EQ(titles.first(), QStringLiteral("Reference"));
    EXPECT_EQ(titles.last(), QStringLiteral("Unique ID"));
    EXPECT_TRUE(palette.isReadOnly());
}

} // namespace
