// Golden folders: documents read from a folder's documents.json into a new library and exported; the file
// written must equal the folder's expected file. A mismatch names the first differing line; ORDALO_UPDATE_GOLDEN=1
// rewrites the expected files.

#include "ExportTestLibrary.h"

#include "export/service/QVExportCSV.h"
#include "export/service/QVExportColumns.h"

#include "kit/QVJSON.h"

namespace {

// "" when equal, else the first differing line of both.
std::string firstDifference(const QString &expected, const QString &actual)
{
    const QStringList want = expected.split(QLatin1Char('\n')), got = actual.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < std::max(want.size(), got.size()); ++i)
        if (want.value(i) != got.value(i))
            return QStringLiteral("line %1\n  expected: %2\n  actual:   %3")
                .arg(i + 1)
                .arg(want.value(i, QStringLiteral("<none>")), got.value(i, QStringLiteral("<none>")))
                .toStdString();
    return {};
}

class ExportGoldenTest : public exporttest::ExportLibraryTest {
protected:
    QList<DocumentEntity *> read(const QString &folder)
    {
        QList<DocumentEntity *> documents;
        const QVariant objects =
            qv::fromJSON(exporttest::readText(folder + QStringLiteral("/documents.json")).toUtf8());
        for (const QVariant &object : objects.toList())
            documents.append(QVDocumentObject::insertFromJSONObject(*m_library->moc(), object.toMap(), folder));
        m_library->moc()->processPendingChanges();
        return documents;
    }
};

TEST_F(ExportGoldenTest, CsvWithEveryColumn)
{
    const QString folder = QStringLiteral(ORDALO_TEST_SOURCE_DIR "/golden/csv-all-columns");
    m_library->settings()->setTaxRates({QStringLiteral("19"), QStringLiteral("7")});
    QVariantList columns;
    for (const QVariant &column : QVExportColumns::catalogue({QVDecimal(19), QVDecimal(7)}, QStringLiteral("EUR"))) {
        QVariantMap shown = column.toMap();
        shown.insert(QStringLiteral("hidden"), false);
        columns.append(shown);
    }
    m_library->settings()->setObjectForKey(columns, QStringLiteral("ExportColumns"));
    const QList<DocumentEntity *> documents = read(folder);
    QVDocumentFiles::uniquePromisedFileNames(documents, false);
    const QString path = out(QStringLiteral("Ordalo.csv"));
    ASSERT_TRUE(QVExportCSV(settings()).write(documents, path));
    // ORDALO_UPDATE_GOLDEN=1 writes the expected file anew, to be read and committed by hand.
    if (qEnvironmentVariableIsSet("ORDALO_UPDATE_GOLDEN")) {
        QFile::remove(folder + QStringLiteral("/Ordalo.csv"));
        QFile::copy(path, folder + QStringLiteral("/Ordalo.csv"));
    }
    EXPECT_EQ(firstDifference(exporttest::readText(folder + QStringLiteral("/Ordalo.csv")), exporttest::readText(path)),
              std::string());
}

} // namespace
