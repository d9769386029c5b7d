/*
 * Tests expanding templates against documents. stringForObject joins literal texts and token
 * outputs, collapses white space, and gives a null string when nothing is left; each token kind's
 * transformedObject renders the value at its key according to its option. Documents come in three
 * forms: value maps built by document(), KeyValueSource objects (FakeObject) reached through key
 * paths, and maps made by TokenDocumentObject::entityValues from a document's own fields or from
 * exported JSON. Output that depends on the locale is fixed per test with a locale scope.
 */
#include "values/templates/QVToken.h"
#include "kit/QVDecimal.h"
#include "kit/QVJSON.h"
#include "platform/predicate/KeyValueSource.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/TestFiles.h"
#include "values/templates/ExportFileName.h"
#include "values/templates/QVSettingsExport.h"
#include "values/templates/QVTokenAmount.h"
#include "values/templates/QVTokenCounter.h"
#include "values/templates/QVTokenCurrency.h"
#include "values/templates/QVTokenDate.h"
#include "values/templates/QVTokenNet.h"
#include "values/templates/QVTokenTags.h"
#include "values/templates/QVTokenTax.h"
#include "values/templates/QVTokenUID.h"
#include "values/templates/TokenDocumentObject.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Amounts are QVDecimal values parsed from text, so "1234.5" stays exact and is rounded only when
// a token renders it.
QVariant decimal(const char16_t *text)
{
    return QVariant::fromValue(QVDecimal::fromString(text));
}

// 5 March 2024 at the start of the day in Berlin, as documents store their day.
QDateTime march5()
{
    // In March Berlin is one hour ahead of UTC, so this is 23:00 UTC on 4 March. Date tokens must
    // turn it back into the local day 5 March.
    return QDateTime(QDate(2024, 3, 5), QTime(0, 0), QTimeZone("Europe/Berlin")).toUTC();
}

QVariantMap document(const QString &category = QStringLiteral("Office"))
{
    // Each amount appears twice: gross, net and tax in the document's own currency, and the
    // "Normalized" values in the library currency, as the amount rows show. The uid is 32 hex
    // characters.
    QVariantMap values{
        {QStringLiteral("date"), march5()},
        {QStringLiteral("sender"), QVariantMap{{QStringLiteral("title"), QStringLiteral("ACME")}}},
        {QStringLiteral("uid"), QStringLiteral("0123456789abcdef0123456789abcdef")},
        {QStringLiteral("gross"), decimal(u"1234.5")},
        {QStringLiteral("amountNormalized"), decimal(u"1119.99")},
        {QStringLiteral("net"), decimal(u"1000")},
        {QStringLiteral("netNormalized"), decimal(u"941.17")},
        {QStringLiteral("tax"), decimal(u"234.5")},
        {QStringLiteral("taxNormalized"), decimal(u"178.82")},
    };
    // Only a null string omits the category. Passing QString() lets a test expand the template
    // without a category, while an empty but non-null string would still insert one.
    if (!category.isNull())
        values.insert(QStringLiteral("category"), QVariantMap{{QStringLiteral("title"), category}});
    return values;
}

QVariant token(const QVTokenRef &token)
{
    return QVToken::toVariant(token);
}

// Switches the default locale for one test and back.
class LocaleScope {
public:
    // m_previous is default-constructed, and so holds the current default locale, before the body
    // replaces that default. The destructor restores it.
    explicit LocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// A stored document as the store's objects will show it: attributes, a to-one category and sender, to-many tags.
class FakeObject : public KeyValueSource {
public:
    QVariantMap attributes;
    QHash<QString, const FakeObject *> toOne;
    QHash<QString, QList<const KeyValueSource *>> toMany;

    ObjectRef objectRef() const override { return {QStringLiteral("Fake"), 1}; }
    // Looks up attributes, then to-one, then to-many; an unknown key gives an empty Value. A path
    // such as "category.title" reaches the title attribute of the to-one object.
    Value valueForKey(const QString &key) const override
    {
        if (attributes.contains(key))
            return Value::makeAttribute(attributes.value(key));
        if (toOne.contains(key))
            return Value::makeToOne(toOne.value(key));
        if (toMany.contains(key))
            return Value::makeToMany(toMany.value(key));
        return {};
    }
};

// An object whose only attribute is its title, used here as category, sender and tags.
FakeObject titled(const QString &title)
{
    FakeObject object;
    object.attributes.insert(QStringLiteral("title"), title);
    return object;
}

} // namespace

TEST(QVToken, DefaultExportTemplateNamesTheDocument)
{
    const QVariantList nameTemplate = QVSettingsExport::defaultExportTemplate();
    EXPECT_EQ(QVToken::stringForObject(document(), nameTemplate), QStringLiteral("Office/2024-03-05-ACME"));
    // Without a category the raw expansion keeps the leading slash; removing it is left to the
    // export file-name step.
    EXPECT_EQ(QVToken::stringForObject(document(QString()), nameTemplate), QStringLiteral("/2024-03-05-ACME"));
    // The stored form expands to the same text as the list.
    EXPECT_EQ(QVToken::stringForObject(document(), QVSettingsExport::defaultExportPatternForLibrary()),
              QStringLiteral("Office/2024-03-05-ACME"));
}

TEST(QVToken, ExpandsAgainstStoreObjectsThroughKeyPaths)
{
    // Amounts are written as the user's locale writes them: the C locale's here.
    const testsupport::LocaleScope locale("C");
    const FakeObject category = titled(QStringLiteral("Office"));
    const FakeObject sender = titled(QStringLiteral("ACME"));
    const FakeObject work = titled(QStringLiteral("work"));
    const FakeObject furniture = titled(QStringLiteral("Furniture"));
    FakeObject doc;
    doc.attributes.insert(QStringLiteral("date"), march5());
    doc.attributes.insert(QStringLiteral("gross"), decimal(u"12.5"));
    doc.toOne.insert(QStringLiteral("category"), &category);
    doc.toOne.insert(QStringLiteral("sender"), &sender);
    // The tags are stored as work, Furniture; the expected text sorts them without regard to case.
    doc.toMany.insert(QStringLiteral("tags"), {&work, &furniture});

    const QVariantList nameTemplate =
        QVSettingsExport::defaultExportTemplate() +
        QVariantList{QStringLiteral(" "),
                     token(QVToken::make<QVTokenTags>(QStringLiteral("Tags"), QStringLiteral("tags"))),
                     QStringLiteral(" "),
                     token(QVToken::make<QVTokenAmount>(QStringLiteral("Amount"), QStringLiteral("gross"),
                                                        QStringLiteral("original")))};
    // In the C locale the gross of 12.5 renders with two decimals as "12.50".
    EXPECT_EQ(QVToken::stringForObject(&doc, nameTemplate),
              QStringLiteral("Office/2024-03-05-ACME Furniture work 12.50"));

    FakeObject loose;
    // A null to-one category and a missing sender both expand to empty text, which leaves
    // "/2024-03-05-".
    loose.toOne.insert(QStringLiteral("category"), nullptr);
    loose.attributes.insert(QStringLiteral("date"), march5());
    EXPECT_EQ(QVToken::stringForObject(&loose, QVSettingsExport::defaultExportTemplate()),
              QStringLiteral("/2024-03-05-"));
}

TEST(QVToken, ExpansionJoinsCollapsesAndGivesNilWhenEmpty)
{
    // "empty" holds a null string, "null" holds a nullptr variant, and "missing" is absent from
    // the map: three kinds of nothing that should all render empty.
    const QVariantMap object{{QStringLiteral("empty"), QString()},
                             {QStringLiteral("null"), QVariant::fromValue(nullptr)}};
    const struct {
        const char *name;
        QVariantList nameTemplate;
        QString expected; // null: nil
    } cases[] = {
        {"tokens that all render empty",
         {token(QVToken::make<QVToken>(QStringLiteral("A"), QStringLiteral("empty"))),
          token(QVToken::make<QVToken>(QStringLiteral("B"), QStringLiteral("missing"))),
          token(QVToken::make<QVToken>(QStringLiteral("C"), QStringLiteral("null"))), QStringLiteral("  \n ")},
         QString()},
        {"white space inside literals collapses", {QStringLiteral("A  B\nC")}, QStringLiteral("A B C")},
        {"ends trimmed, pieces joined without separator",
         {QStringLiteral("\t x"), QStringLiteral("y "), QStringLiteral("\n")},
         QStringLiteral("xy")},
        {"empty template", {}, QString()},
    };
    for (const auto &row : cases) {
        const QString result = QVToken::stringForObject(object, row.nameTemplate);
        EXPECT_EQ(result, row.expected) << row.name;
        // QString treats null and empty as equal, so whether the result is null must be checked on
        // its own.
        EXPECT_EQ(result.isNull(), row.expected.isNull()) << row.name;
    }
    // A template that is neither a list nor archive data gives nil, and so does empty data.
    EXPECT_TRUE(QVToken::stringForObject(object, QStringLiteral("A")).isNull());
    EXPECT_TRUE(QVToken::stringForObject(object, QByteArray()).isNull());
    EXPECT_TRUE(QVToken::stringForObject(object, QByteArray("not an archive")).isNull());
}

TEST(QVToken, KindsRenderTheirVariants)
{
    // US English fixes the separators, so 1234.5 renders as "1,234.50" and the short date as
    // "3/5/24".
    const LocaleScope locale{QLocale(QLocale::English, QLocale::UnitedStates)};
    const QVariantMap doc = document();
    // "big" is wider than a width of 2, and "negative" checks that the minus sign counts toward
    // the width.
    const QVariantMap counter{
        {QStringLiteral("counter"), 7}, {QStringLiteral("big"), 123}, {QStringLiteral("negative"), -7}};
    const struct {
        const char *name;
        QVTokenRef token;
        QVariantMap object;
        QString expected;
    } cases[] = {
        {"counter option 4 pads", QVToken::make<QVTokenCounter>({}, QStringLiteral("counter"), QStringLiteral("4")),
         counter, QStringLiteral("0007")},
        {"counter option 1 plain", QVToken::make<QVTokenCounter>({}, QStringLiteral("counter"), QStringLiteral("1")),
         counter, QStringLiteral("7")},
        {"counter wider than width", QVToken::make<QVTokenCounter>({}, QStringLiteral("big"), QStringLiteral("2")),
         counter, QStringLiteral("123")},
        {"counter option default",
         QVToken::make<QVTokenCounter>({}, QStringLiteral("counter"), QStringLiteral("default")), counter,
         QStringLiteral("7")},
        {"counter negative padded", QVToken::make<QVTokenCounter>({}, QStringLiteral("negative"), QStringLiteral("4")),
         counter, QStringLiteral("-007")},
        {"counter absurd width capped",
         QVToken::make<QVTokenCounter>({}, QStringLiteral("counter"), QStringLiteral("2000000000")), counter,
         QStringLiteral("0000000007")},
        {"uid short", QVToken::make<QVTokenUID>({}, QStringLiteral("uid"), QStringLiteral("short")), doc,
         QStringLiteral("abcdef")},
        {"uid long", QVToken::make<QVTokenUID>({}, QStringLiteral("uid"), QStringLiteral("long")), doc,
         QStringLiteral("0123456789abcdef0123456789abcdef")},
        {"amount original is the document currency's gross",
         QVToken::make<QVTokenAmount>({}, QStringLiteral("gross"), QStringLiteral("original")), doc,
         QStringLiteral("1,234.50")},
        {"amount normalized is the library currency's gross",
         QVToken::make<QVTokenAmount>({}, QStringLiteral("gross"), QStringLiteral("normalized")), doc,
         QStringLiteral("1,119.99")},
        {"amount without option is normalized", QVToken::make<QVTokenAmount>({}, QStringLiteral("gross")), doc,
         QStringLiteral("1,119.99")},
        {"net original", QVToken::make<QVTokenNet>({}, {}, QStringLiteral("original")), doc,
         QStringLiteral("1,000.00")},
        {"net normalized", QVToken::make<QVTokenNet>({}, {}, QStringLiteral("normalized")), doc,
         QStringLiteral("941.17")},
        {"tax original", QVToken::make<QVTokenTax>({}, {}, QStringLiteral("original")), doc, QStringLiteral("234.50")},
        {"tax normalized", QVToken::make<QVTokenTax>({}, {}, QStringLiteral("normalized")), doc,
         QStringLiteral("178.82")},
        {"date iso", QVToken::make<QVTokenDate>({}, QStringLiteral("date"), QStringLiteral("iso")), doc,
         QStringLiteral("2024-03-05")},
        {"date unknown option is iso", QVToken::make<QVTokenDate>({}, QStringLiteral("date"), QStringLiteral("x")), doc,
         QStringLiteral("2024-03-05")},
        {"date year", QVToken::make<QVTokenDate>({}, QStringLiteral("date"), QStringLiteral("year")), doc,
         QStringLiteral("2024")},
        {"date month", QVToken::make<QVTokenDate>({}, QStringLiteral("date"), QStringLiteral("month")), doc,
         QStringLiteral("03")},
        {"date day", QVToken::make<QVTokenDate>({}, QStringLiteral("date"), QStringLiteral("day")), doc,
         QStringLiteral("05")},
        {"date week", QVToken::make<QVTokenDate>({}, QStringLiteral("date"), QStringLiteral("week")), doc,
         QStringLiteral("10")},
        {"date quarter", QVToken::make<QVTokenDate>({}, QStringLiteral("date"), QStringLiteral("quarter")), doc,
         QStringLiteral("01")},
        {"date short style", QVToken::make<QVTokenDate>({}, QStringLiteral("date"), QStringLiteral("short")), doc,
         QStringLiteral("3/5/24")},
        {"currency default is the code",
         QVToken::make<QVTokenCurrency>({}, QStringLiteral("code"), QStringLiteral("default")),
         {{QStringLiteral("code"), QStringLiteral("EUR")}},
         QStringLiteral("EUR")},
        {"currency name",
         QVToken::make<QVTokenCurrency>({}, QStringLiteral("code"), QVTokenCurrency::kNameOption),
         {{QStringLiteral("code"), QStringLiteral("EUR")}},
         QStringLiteral("Euro")},
        {"currency symbol",
         QVToken::make<QVTokenCurrency>({}, QStringLiteral("code"), QVTokenCurrency::kSymbolOption),
         {{QStringLiteral("code"), QStringLiteral("EUR")}},
         QStringLiteral("€")},
        {"tags sorted without case",
         QVToken::make<QVTokenTags>({}, QStringLiteral("tags")),
         {{QStringLiteral("tags"),
           QVariantList{QVariantMap{{QStringLiteral("title"), QStringLiteral("work")}},
                        QVariantMap{{QStringLiteral("title"), QStringLiteral("Furniture")}}, QStringLiteral("apple")}}},
         QStringLiteral("apple Furniture work")},
        {"no tags", QVToken::make<QVTokenTags>({}, QStringLiteral("tags")), {}, QString()},
        {"base token, number",
         QVToken::make<QVToken>({}, QStringLiteral("n")),
         {{QStringLiteral("n"), 42}},
         QStringLiteral("42")},
    };
    // The rows show how each kind picks its result. A counter of -7 at width 4 gives "-007". Width
    // 2000000000 is capped so that 7 becomes ten digits. The short uid is the last six characters.
    // The net and tax tokens have empty keys yet read net or tax, original or normalized. An
    // amount without an option is normalized. An unknown date option falls back to ISO, week 10 is
    // the ISO week of 5 March 2024, and the quarter has two digits. Tags may be maps with a title
    // or plain strings.
    for (const auto &row : cases)
        EXPECT_EQ(row.token->transformedObject(row.object), row.expected) << row.name;
}

TEST(QVToken, DatesFollowTheLocalDayAndStayEnglish)
{
    const LocaleScope locale{QLocale(QLocale::German, QLocale::Germany)};
    const auto weekday = QVToken::make<QVTokenDate>({}, QStringLiteral("date"), QStringLiteral("weekday"));
    // Under a German locale the weekday is still written in English.
    EXPECT_EQ(weekday->transformedObject(document()), QStringLiteral("Tuesday"));
    // 23:30 UTC on 4 March is already 5 March in Berlin, the tests' zone.
    const QVariantMap lateEvening{
        {QStringLiteral("date"), QDateTime(QDate(2024, 3, 4), QTime(23, 30), QTimeZone::utc())}};
    // A date token without an option renders the ISO day.
    EXPECT_EQ(QVToken::make<QVTokenDate>({}, QStringLiteral("date"))->transformedObject(lateEvening),
              QStringLiteral("2024-03-05"));
    // Amounts, in turn, follow the user's locale.
    EXPECT_EQ(QVToken::make<QVTokenAmount>({}, {}, QStringLiteral("original"))->transformedObject(document()),
              QStringLiteral("1.234,50"));
}

TEST(QVToken, OptionsTitlesAndSamples)
{
    const auto date =
        QVToken::make<QVTokenDate>(QStringLiteral("Date"), QStringLiteral("date"), QStringLiteral("year"));
    QStringList ids;
    const QVariantList options = date->options();
    for (const QVariant &option : options)
        ids.append(option.toMap().value(QStringLiteral("id")).toString());
    // The order of the ids is fixed, so options.at(2) is "year"; its title shows the current year
    // as a sample, so the test reads the clock too.
    EXPECT_EQ(ids, (QStringList{u"iso"_s, u"short"_s, u"year"_s, u"month"_s, u"day"_s, u"week"_s, u"weekday"_s,
                                u"quarter"_s}));
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_EQ(options.at(2).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Year: ") + year);
    EXPECT_EQ(date->displayString(), QStringLiteral("Date (Year: %1)").arg(year));
    date->setOption(QStringLiteral("iso"));
    EXPECT_EQ(date->displayString(), QStringLiteral("Date")); // the first option is not named
    // A null option displays like the first option, with the title alone; description wraps the
    // title as "<#Date>".
    date->setOption(QString());
    EXPECT_EQ(date->displayString(), QStringLiteral("Date"));
    EXPECT_EQ(date->description(), QStringLiteral("<#Date>"));

    // Option counts per kind: the uid has 2, the currency 3 and the counter 10.
    EXPECT_EQ(QVToken::make<QVTokenUID>({}, QStringLiteral("uid"))->options().size(), 2);
    EXPECT_EQ(QVToken::make<QVTokenCurrency>({}, QStringLiteral("c"))->options().size(), 3);
    const auto counter = QVToken::make<QVTokenCounter>({}, QStringLiteral("counter"), QStringLiteral("3"));
    EXPECT_EQ(counter->options().size(), 10);
    // With option "3", both the option at index 2 and the sample show 1 padded to three digits.
    EXPECT_EQ(counter->options().at(2).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("001"));
    EXPECT_EQ(counter->sampleString(), QStringLiteral("001"));
    // Only kinds that offer options have a menu: the base and tag tokens have none, while the
    // amount has one.
    EXPECT_FALSE(QVToken::make<QVToken>({}, QStringLiteral("title"))->hasMenu());
    EXPECT_FALSE(QVToken::make<QVTokenTags>({}, QStringLiteral("tags"))->hasMenu());
    EXPECT_TRUE(QVToken::make<QVTokenAmount>({}, {})->hasMenu());

    // A key path through the category samples as the title, and so does an empty key. An unknown
    // key samples in the description form "<#Odd>".
    EXPECT_EQ(QVToken::make<QVToken>(QStringLiteral("Category"), QStringLiteral("category.title"))->sampleString(),
              QStringLiteral("Category"));
    EXPECT_EQ(QVToken::make<QVToken>(QStringLiteral("Fixed"), QString())->sampleString(), QStringLiteral("Fixed"));
    EXPECT_EQ(QVToken::make<QVToken>(QStringLiteral("Odd"), QStringLiteral("nothing"))->sampleString(),
              QStringLiteral("<#Odd>"));
    EXPECT_EQ(QVToken::make<QVTokenTags>({}, QStringLiteral("tags"))->sampleString(), QStringLiteral("tag1 tag2 tag3"));
}

TEST(QVToken, DocumentObjectReadsUnderTheDocumentsNames)
{
    // Fields are under the document's own names. entityValues must map contact to the sender the
    // template reads, the date string at 23:00Z to 5 March local, amountsOriginal.gross to "gross"
    // and amounts.gross to "amountNormalized".
    const QVariantMap object{
        {QStringLiteral("reference"), QStringLiteral("R-7")},
        {QStringLiteral("date"), QStringLiteral("2024-03-04T23:00:00.000Z")},
        {QStringLiteral("category"),
         QVariantMap{{QStringLiteral("id"), QStringLiteral("c")}, {QStringLiteral("title"), QStringLiteral("Office")}}},
        {QStringLiteral("contact"), QVariantMap{{QStringLiteral("title"), QStringLiteral("ACME")}}},
        {QStringLiteral("amountsOriginal"), QVariantMap{{QStringLiteral("gross"), QStringLiteral("10.5")}}},
        {QStringLiteral("amounts"), QVariantMap{{QStringLiteral("gross"), 9.25}}},
    };
    const QVariantMap values = TokenDocumentObject::entityValues(object);
    EXPECT_EQ(QVToken::stringForObject(values, QVSettingsExport::defaultExportTemplate()),
              QStringLiteral("Office/2024-03-05-ACME"));
    EXPECT_EQ(QVToken::stringForObject(values, QVSettingsExport::defaultTopLeftTemplate()), QStringLiteral("R-7"));
    EXPECT_EQ(values.value(QStringLiteral("gross")).value<QVDecimal>().toString(), QStringLiteral("10.5"));
    EXPECT_EQ(values.value(QStringLiteral("amountNormalized")).value<QVDecimal>().toString(), QStringLiteral("9.25"));
}

TEST(QVToken, ExportedDocumentObjectExpandsLikeTheDocument)
{
    // The C locale fixes the amount format, so the original amount renders as "128.52".
    const testsupport::LocaleScope locale("C");
    QFile file(testsupport::sourcePath(QStringLiteral("tests/values/templates/document-object.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The JSON file carries its own expected "exportFileName", and the stored default pattern must
    // reproduce it exactly.
    const QVariantMap values = TokenDocumentObject::entityValues(qv::fromJSON(file.readAll()).toMap());
    EXPECT_EQ(ExportFileName::fileNameForObject(values, QVSettingsExport::defaultExportPatternForLibrary()),
              values.value(QStringLiteral("exportFileName")).toString());
    const QVariantList nameTemplate{
        QVToken::toVariant(QVToken::make<QVTokenUID>({}, QStringLiteral("uid"), QStringLiteral("short"))),
        QStringLiteral(" "),
        QVToken::toVariant(QVToken::make<QVTokenAmount>({}, {}, QStringLiteral("original"))),
        QStringLiteral(" "),
        QVToken::toVariant(QVToken::make<QVTokenCurrency>({}, QStringLiteral("currencyCode"))),
        QStringLiteral(" "),
        QVToken::toVariant(QVToken::make<QVTokenTax>({}, {})),
        QStringLiteral(" "),
        QVToken::toVariant(QVToken::make<QVTokenTags>({}, QStringLiteral("tags"))),
    };
    // The tax token has no key and no option, yet renders "19.00". The currency token without an
    // option gives the code.
    EXPECT_EQ(QVToken::stringForObject(values, nameTemplate), QStringLiteral("abcdef 128.52 USD 19.00 Furniture work"));
}
