/*
 * Checks that export file names built from a template and a document stay relative paths inside
 * the export folder. Each table row gives a document's value map, a template (the default export
 * template or a single title token) and the expected torso, which is the name without its ending.
 * For each row the loop checks the torso and that the file name is the torso plus ".pdf". It also
 * checks that the name has no leading slash and no empty, "." or ".." component, and that it stays
 * beneath a root once joined onto that root and cleaned.
 */
#include "values/templates/ExportFileName.h"
#include "values/templates/QVSettingsExport.h"
#include "values/templates/QVToken.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Always sets the date. Category and sender are inserted only for a valid QVariant, so passing {}
// leaves the key out entirely and lets rows test a missing category or contact.
QVariantMap document(const QVariant &category, const QVariant &sender)
{
    // Midnight in Berlin: every row using the default template expects the day "2024-03-05" in
    // that zone.
    QVariantMap values{{QStringLiteral("date"), QDateTime(QDate(2024, 3, 5), QTime(0, 0), QTimeZone("Europe/Berlin"))}};
    if (category.isValid())
        values.insert(QStringLiteral("category"), QVariantMap{{QStringLiteral("title"), category}});
    if (sender.isValid())
        values.insert(QStringLiteral("sender"), QVariantMap{{QStringLiteral("title"), sender}});
    return values;
}

// A template of one base token reading the key "title". Whatever text a row puts under "title"
// enters the name unchanged, so only the file-name cleanup shapes the expected torso.
QVariantList titleTemplate()
{
    return {QVToken::toVariant(QVToken::make<QVToken>(QStringLiteral("Title"), QStringLiteral("title")))};
}

} // namespace

TEST(ExportFileName, NamesNeverLeaveTheExportFolder)
{
    // As the first rows show, the default template expands to category, slash, date, dash and
    // sender; the rows without category or sender expect the slash and the dash to go with them.
    const QVariantList defaults = QVSettingsExport::defaultExportTemplate();
    const struct {
        const char *name;
        QVariantMap object;
        QVariantList nameTemplate;
        // When cleanup leaves nothing usable, as with " - ", "/../." or ".pdf", rows expect the
        // same fallback torso instead of an empty name.
        QString torso;
    } cases[] = {
        {"category becomes a folder", document(QStringLiteral("Office"), QStringLiteral("ACME")), defaults,
         QStringLiteral("Office/2024-03-05-ACME")},
        {"no category: no leading slash", document({}, QStringLiteral("ACME")), defaults,
         QStringLiteral("2024-03-05-ACME")},
        {"no contact: no dangling dash", document(QStringLiteral("Office"), {}), defaults,
         QStringLiteral("Office/2024-03-05")},
        {"neither category nor contact", document({}, {}), defaults, QStringLiteral("2024-03-05")},
        {"separators around folders",
         {{QStringLiteral("title"), QStringLiteral("- a _/ - b, ;")}},
         titleTemplate(),
         QStringLiteral("a/b")},
        {"nothing but a separator",
         {{QStringLiteral("title"), QStringLiteral(" - ")}},
         titleTemplate(),
         QStringLiteral("ordalo-export")},
        {"category of dots climbs nowhere", document(QStringLiteral(".."), QStringLiteral("ACME")), defaults,
         QStringLiteral("2024-03-05-ACME")},
        {"category holding a path", document(QStringLiteral("../../etc"), QStringLiteral("x")), defaults,
         QStringLiteral("etc/2024-03-05-x")},
        {"absolute title",
         {{QStringLiteral("title"), QStringLiteral("/etc/passwd")}},
         titleTemplate(),
         QStringLiteral("etc/passwd")},
        {"doubled and trailing slashes",
         {{QStringLiteral("title"), QStringLiteral("a//b/")}},
         titleTemplate(),
         QStringLiteral("a/b")},
        {"dot components",
         {{QStringLiteral("title"), QStringLiteral("./a/./b")}},
         titleTemplate(),
         QStringLiteral("a/b")},
        {"nothing but separators",
         {{QStringLiteral("title"), QStringLiteral("/../.")}},
         titleTemplate(),
         QStringLiteral("ordalo-export")},
        {"empty expansion", {}, titleTemplate(), QStringLiteral("ordalo-export")},
        {"empty template", {}, {}, QStringLiteral("ordalo-export")},
        {"pdf ending dropped in any case",
         {{QStringLiteral("title"), QStringLiteral("Report.PDF")}},
         titleTemplate(),
         QStringLiteral("Report")},
        {"name that is only the ending",
         {{QStringLiteral("title"), QStringLiteral(".pdf")}},
         titleTemplate(),
         QStringLiteral("ordalo-export")},
        {"ending that leaves a dot component",
         {{QStringLiteral("title"), QStringLiteral("x/..pdf")}},
         titleTemplate(),
         QStringLiteral("x")},
        {"ending that leaves an empty component",
         {{QStringLiteral("title"), QStringLiteral("x/.pdf")}},
         titleTemplate(),
         QStringLiteral("x")},
    };
    const QString root = QStringLiteral("/tmp/export-root");
    // The rows' name is streamed into each failure message, so a failing case can be identified
    // inside the single loop.
    for (const auto &row : cases) {
        const QString torso = ExportFileName::torsoForObject(row.object, row.nameTemplate);
        EXPECT_EQ(torso, row.torso) << row.name;
        const QString name = ExportFileName::fileNameForObject(row.object, row.nameTemplate);
        // The ".pdf" ending is always added again, even when the title already ended in ".PDF" or
        // the torso is the fallback.
        EXPECT_EQ(name, row.torso + QStringLiteral(".pdf")) << row.name;
        EXPECT_FALSE(name.startsWith(QLatin1Char('/'))) << row.name;
        // Splitting "Office/2024-03-05-ACME.pdf" gives two components. "../../etc" as a category
        // must have lost both ".." parts, leaving "etc/2024-03-05-x.pdf".
        const QStringList components = name.split(QLatin1Char('/'));
        for (const QString &component : components) {
            EXPECT_FALSE(component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
                << row.name;
        }
        // cleanPath resolves any remaining "..", so a name that climbed out would no longer start
        // with the root. The added slash stops a sibling such as "/tmp/export-rootX" from passing.
        EXPECT_TRUE(QDir::cleanPath(QDir(root).filePath(name)).startsWith(root + QLatin1Char('/'))) << row.name;
    }
}
