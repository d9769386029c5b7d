// Golden folders (tests/fixtures/export-golden/<case>/): documents read from a case's documents.json into a new
// library and exported; the files written must equal the case's expected folder (testsupport::compareWithGolden,
// which names every differing line; ORDALO_UPDATE_GOLDEN=1 rewrites the expected files).

#include "tests/support/ExportTestLibrary.h"
#include "tests/support/GoldenFolder.h"
#include "tests/support/LocaleScope.h"

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/ExportCsvFile.h"

#include "kit/QVJSON.h"

#include <QDir>

namespace {

class ExportGoldenTest : public exporttest::ExportLibraryTest {
protected:
    QList<DocumentEntity *> read(const QString &folder)
    {
        QList<DocumentEntity *> documents;
        const QVariant objects =
            qv::fromJSON(exporttest::readText(folder + QStringLiteral("/documents.json")).toUtf8());
        for (const QVariant &object : objects.toList())
            documents.append(DocumentObject::insertFromJSONObject(*m_library->moc(), object.toMap(), folder));
        m_library->moc()->processPendingChanges();
        return documents;
    }
};

TEST_F(ExportGoldenTest, CsvWithEveryColumn)
{
    const QList<testsupport::GoldenCase> cases = testsupport::goldenCases(QStringLiteral("export-golden"));
    ASSERT_EQ(cases.size(), 1);
    const testsupport::GoldenCase &golden = cases.first();
    // The file writes dates and amounts as the user's locale does; the expected one is the C locale's.
    const testsupport::LocaleScope locale("C");
    m_library->settings()->setTaxRates({QStringLiteral("19"), QStringLiteral("7")});
    QVariantList columns;
    for (const QVariant &column :
         ExportColumnCatalogue::catalogue({QVDecimal(19), QVDecimal(7)}, QStringLiteral("EUR"))) {
        QVariantMap shown = column.toMap();
        shown.insert(QStringLiteral("hidden"), false);
        columns.append(shown);
    }
    m_library->settings()->setObjectForKey(columns, QStringLiteral("ExportColumns"));
    const QList<DocumentEntity *> documents = read(golden.folder);
    DocumentFiles::uniquePromisedFileNames(documents, false);
    const QString actual = out(QStringLiteral("actual"));
    ASSERT_TRUE(QDir().mkpath(actual));
    ASSERT_TRUE(ExportCsvFile(settings()).write(documents, actual + QStringLiteral("/Ordalo.csv")));
    EXPECT_EQ(testsupport::compareWithGolden(golden.expectedFolder(), actual), QString());
}

} // namespace
