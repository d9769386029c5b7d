/*
 * Tests how English interface texts are looked up in a per-language table and applied: direct
 * lookups, counts with plural forms, a Qt translator backed by the same table, a walk over a
 * widget tree, and menus switched on by dynamic properties. The current language is process-wide
 * state set by qv::setLocalizationLanguage, so each test sets it first, mostly through the German
 * helper. The first test depends on running before any lookup has loaded a table. When no entry
 * exists, the localize functions fall back to the English text, while the localizedString ones
 * return a null string.
 */
#include "kit/QVLocalize.h"
#include "kit/LookupTranslator.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Switches to the German table for one scope, expecting it to load, and switches to en on
// destruction so later tests do not inherit German.
struct German {
    German() { EXPECT_TRUE(qv::setLocalizationLanguage(QStringLiteral("de_DE"))); }
    ~German() { qv::setLocalizationLanguage(QStringLiteral("en")); }
};

} // namespace

// Runs first: the table is loaded on first use from the user's language.
TEST(QVLocalize, FirstUseLoadsTheTableOfTheUsersLanguage)
{
    if (qEnvironmentVariableIsSet("ORDALO_TEST_LOCALE"))
        GTEST_SKIP() << "a run under another locale loads the English table before the first case";
    // Setting the default locale before any lookup makes the lazy first load pick German; the C
    // locale is restored afterwards so that number formatting in later tests is unaffected.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(qv::localizeWithPrefix(QStringLiteral("Cancel")), QStringLiteral("Abbrechen"));
    // The language is reported as the bare code de, although the locale was de_DE.
    EXPECT_EQ(qv::localizationLanguage(), QStringLiteral("de"));
    QLocale::setDefault(QLocale::c());
}

TEST(QVLocalize, LooksUpTheEnglishText)
{
    German german;
    EXPECT_EQ(qv::localizationLanguage(), QStringLiteral("de"));
    EXPECT_EQ(qv::localizeWithPrefix(QStringLiteral("Cancel")), QStringLiteral("Abbrechen"));
    // The prefix takes no part in the lookup.
    EXPECT_EQ(qv::localizeWithPrefix(QStringLiteral("Cancel"), QStringLiteral("QVExport")),
              qv::localizeWithPrefix(QStringLiteral("Cancel"), QStringLiteral("QVReport")));
    // "..." becomes "…" only in a translation.
    EXPECT_EQ(qv::localizeWithPrefix(QStringLiteral("Fetching the exchange rate of %1...")),
              QStringLiteral("Der Wechselkurs vom %1 wird geladen…"));
    // A text without an entry comes back unchanged from localizeWithPrefix, three dots included,
    // while localizedStringWithPrefix returns a null string to signal the missing entry.
    EXPECT_EQ(qv::localizeWithPrefix(QStringLiteral("Export all...")), QStringLiteral("Export all..."));
    EXPECT_TRUE(qv::localizedStringWithPrefix(QStringLiteral("Export all...")).isNull());
    // A translation equal to its English text is still a translation.
    EXPECT_FALSE(qv::localizedString(QStringLiteral("OK")).isNull());
    // The empty text counts as found, so its result is non-null yet empty, unlike a missing entry.
    const QString empty = QStringLiteral("");
    EXPECT_FALSE(qv::localizedStringWithPrefix(empty).isNull());
    EXPECT_TRUE(qv::localizedStringWithPrefix(empty).isEmpty());
}

// A text written in the code is UTF-8: read as Latin-1, "…" would neither be found in the table nor shown whole.
TEST(QVLocalize, LocalizedReadsTheCodesTextAsUtf8)
{
    German german;
    // localized takes a C string and reads it as UTF-8, so the ellipsis matches the table key; the
    // translation supplies its own mnemonic position.
    EXPECT_EQ(qv::localized("&Print…"), QStringLiteral("Dr&ucken…"));
    // An unknown text keeps its non-ASCII characters intact.
    EXPECT_EQ(qv::localized("Übersicht – not in the table"), QStringLiteral("Übersicht – not in the table"));
}

TEST(QVLocalize, WithoutTableTextsStayEnglish)
{
    // No table exists for xx, so the call fails, the language becomes empty and every lookup falls
    // back to English.
    EXPECT_FALSE(qv::setLocalizationLanguage(QStringLiteral("xx")));
    EXPECT_EQ(qv::localizationLanguage(), QString());
    EXPECT_EQ(qv::localizeWithPrefix(QStringLiteral("Export...")), QStringLiteral("Export..."));
    EXPECT_TRUE(qv::localizedString(QStringLiteral("Cancel")).isNull());
}

// A count's text takes the form the count asks for in the table's language, the count written as the locale writes
// it; without a table, English picks its own two forms.
TEST(QVLocalize, CountsTakeTheirPluralForm)
{
    const QString one = QStringLiteral("%n document exported");
    const QString many = QStringLiteral("%n documents exported");
    struct Case {
        qint64 count;
        const char *german;
        const char *english;
    };
    // German uses the singular for 1 and -1 and the plural for 0, 2 and more. It groups thousands
    // with dots, while the C locale used for English adds no grouping. 5000000001 needs 64 bits.
    const Case cases[] = {
        {1, "1 Dokument exportiert", "1 document exported"},
        {0, "0 Dokumente exportiert", "0 documents exported"},
        {2, "2 Dokumente exportiert", "2 documents exported"},
        {1234, "1.234 Dokumente exportiert", "1234 documents exported"},
        {-1, "-1 Dokument exportiert", "-1 document exported"},
        {5000000001, "5.000.000.001 Dokumente exportiert", "5000000001 documents exported"},
    };
    {
        German german;
        // The count is formatted with the default locale, so it is German inside this scope and
        // reset to C after it.
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        for (const Case &c : cases)
            EXPECT_EQ(qv::localizeCount(one, many, c.count), QString::fromUtf8(c.german)) << c.count;
    }
    QLocale::setDefault(QLocale::c());
    // fr has no table, so the English pair is chosen by the count alone.
    EXPECT_FALSE(qv::setLocalizationLanguage(QStringLiteral("fr")));
    for (const Case &c : cases)
        EXPECT_EQ(qv::localizeCount(one, many, c.count), QString::fromUtf8(c.english)) << c.count;
}

// Texts that reach Qt's translation (compiled layouts, Pagewell) are answered from the same table, whatever their
// context; Qt's own texts from Qt's catalog of the language; a language without a table of ours installs nothing.
TEST(QVLocalize, QtTranslationAsksTheTable)
{
    // With no table loaded, installing the translator reports false, and Qt's translate returns
    // the source text.
    EXPECT_FALSE(qv::setLocalizationLanguage(QStringLiteral("fr")));
    EXPECT_FALSE(LookupTranslator::installForApplication());
    EXPECT_EQ(QCoreApplication::translate("SupportForm", "Cancel"), QStringLiteral("Cancel"));
    German german;
    // The translator ignores the context and looks up the source text in the current table.
    LookupTranslator translator;
    EXPECT_EQ(translator.translate("SupportForm", "Cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(translator.translate("SFPrintDocument", "Export…"), QStringLiteral("Exportieren…"));
    // A missing entry gives a null string, which Qt treats as untranslated.
    EXPECT_TRUE(translator.translate("SupportForm", "Not in the table").isNull());
    // Called directly with n=1, the translator returns the singular form with %n still in it; only
    // QCoreApplication::translate substitutes the number, as the check with 3 shows.
    EXPECT_EQ(translator.translate("", "%n documents exported", nullptr, 1), QStringLiteral("%n Dokument exportiert"));
    ASSERT_TRUE(LookupTranslator::installForApplication());
    EXPECT_EQ(QCoreApplication::translate("ShareDialog", "Cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(QCoreApplication::translate("ShareDialog", "%n documents exported", nullptr, 3),
              QStringLiteral("3 Dokumente exportiert"));
    // A Qt text outside the table is answered from Qt's own German catalog once the translator is
    // installed for the application.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Save"), QStringLiteral("Speichern"));
    // Installed translators are found as children of the application, removed and deleted, so
    // later tests get no translation through Qt.
    for (QTranslator *installed : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
}

// Every entry of the German table is finished and has a non-empty translation; ids equal their sources.
TEST(QVLocalize, GermanTableIsComplete)
{
    // The .ts file is XML: each message carries its id as an attribute, followed by source and
    // translation elements.
    QFile file(testsupport::sourcePath(QStringLiteral("kit/translations/ordalo_de.ts")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // German is switched on so that every id can be checked against the loaded table.
    German german;
    QXmlStreamReader xml(&file);
    int messages = 0;
    // id keeps the last message's id, so the source and translation checks that follow refer to
    // that message.
    QString id;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QStringLiteral("message")) {
            id = xml.attributes().value(QStringLiteral("id")).toString();
            ++messages;
            EXPECT_FALSE(qv::localizedString(id).isNull()) << id.toStdString();
        } else if (xml.name() == QStringLiteral("source")) {
            EXPECT_EQ(xml.readElementText(), id);
        } else if (xml.name() == QStringLiteral("translation")) {
            // In the .ts format, a type attribute on translation marks an unfinished or obsolete
            // entry, so no translation may carry one.
            EXPECT_FALSE(xml.attributes().hasAttribute(QStringLiteral("type"))) << id.toStdString();
            // A plural entry holds its forms as elements of their own.
            EXPECT_FALSE(xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().isEmpty())
                << id.toStdString();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Keeps an empty or wrongly named file from passing without any checks.
    EXPECT_GT(messages, 0);
}

TEST(QVLocalize, WalksAWindow)
{
    German german;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Untitled"));
    window.setToolTip(QStringLiteral("Import"));
    auto *button = new QPushButton(QStringLiteral("Cancel"), &window);
    button->setToolTip(QStringLiteral("Export…"));
    auto *buttonMenu = new QMenu(button);
    buttonMenu->addAction(QStringLiteral("All"));
    button->setMenu(buttonMenu);
    auto *iconOnly = new QToolButton(&window);
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::black);
    iconOnly->setIcon(QIcon(pixmap));
    iconOnly->setText(QStringLiteral("Export"));
    iconOnly->setToolTip(QStringLiteral("Export"));
    // Without an icon a tool button shows its title, which is translated then.
    auto *textOnly = new QToolButton(&window);
    textOnly->setText(QStringLiteral("Counter"));
    auto *field = new QLineEdit(&window);
    field->setPlaceholderText(QStringLiteral("New Document"));
    field->setToolTip(QString());
    auto *label = new QLabel(QStringLiteral("Counter"), &window);
    auto *box = new QGroupBox(QStringLiteral("Flatbed"), &window);
    auto *inBox = new QLabel(QStringLiteral("Original"), box);
    auto *combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("All"), QStringLiteral("Reanalyze"), QStringLiteral("Not in the table")});
    auto *table = new QTableWidget(1, 3, &window);
    table->setHorizontalHeaderLabels({QStringLiteral("Original"), QString(), QStringLiteral("Counter")});
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Cancel")));
    auto *action = new QAction(QStringLiteral("Export…"), &window);

    // One call walks the window and all its descendants, translating interface texts with the
    // given prefix.
    qv::localizeObjectWithPrefix(&window, QStringLiteral("QVView"));

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Unbenannt"));
    EXPECT_EQ(window.toolTip(), QStringLiteral("Importieren"));
    EXPECT_EQ(button->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Exportieren…"));
    EXPECT_EQ(buttonMenu->actions().at(0)->text(), QStringLiteral("Alle"));
    // The icon tool button's text stays English, while its tooltip is translated.
    EXPECT_EQ(iconOnly->text(), QStringLiteral("Export"));
    EXPECT_EQ(iconOnly->toolTip(), QStringLiteral("Exportieren"));
    EXPECT_EQ(textOnly->text(), QStringLiteral("Zähler"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Neues Dokument"));
    EXPECT_EQ(label->text(), QStringLiteral("Zähler"));
    EXPECT_EQ(box->title(), QStringLiteral("Flachbett"));
    EXPECT_EQ(inBox->text(), QStringLiteral("Original"));
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Alle"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Neu analysieren"));
    // Items without an entry keep their English text.
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Not in the table"));
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("Zähler"));
    // The empty header label stays empty.
    EXPECT_TRUE(table->horizontalHeaderItem(1)->text().isEmpty());
    // Cells are data, not interface texts.
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Cancel"));
    // The action is a plain child of the window and is still reached by the walk.
    EXPECT_EQ(action->text(), QStringLiteral("Exportieren…"));
}

TEST(QVLocalize, MenuAttributes)
{
    German german;
    struct Case {
        const char *name;
        QList<QPair<QByteArray, QVariant>> attributes;
        bool localized;
    };
    // Which dynamic property turns translation on: IBPREFIX, localize set to true, or IB$Localize
    // set to YES. Setting localize to false, setting only a prefix, or an unknown key leaves the
    // menu untouched.
    const QList<Case> cases{
        {"prefix_in_capitals_after_IB", {{"IBPREFIX", QStringLiteral("QVMenu")}}, true},
        {"localize_yes", {{"localize", true}}, true},
        {"dollar_localize", {{"IB$Localize", QStringLiteral("YES")}}, true},
        {"localize_no_without_prefix", {{"localize", false}}, false},
        {"field_name_sets_prefix_only", {{"localizePrefix", QStringLiteral("QVMenu")}}, false},
        {"unknown_key_ignored", {{"somethingElse", true}}, false},
    };
    for (const Case &c : cases) {
        // A fresh menu for each case, so one case's translation cannot carry into the next.
        QMenu menu(QStringLiteral("Import"));
        QAction *item = menu.addAction(QStringLiteral("Cancel"));
        for (const auto &attribute : c.attributes)
            menu.setProperty(attribute.first.constData(), attribute.second);
        // The return value reports whether the menu was translated, and the title and items must
        // match it.
        EXPECT_EQ(qv::localizeMenuFromAttributes(&menu), c.localized) << c.name;
        EXPECT_EQ(menu.title(), c.localized ? QStringLiteral("Importieren") : QStringLiteral("Import")) << c.name;
        EXPECT_EQ(item->text(), c.localized ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel")) << c.name;
    }
}
