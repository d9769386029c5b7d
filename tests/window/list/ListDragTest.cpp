// Documents dragged out of the list: the promised files under their unique export names (an older file of the
// same name goes to the Trash first), and the drag's data with the internal identifiers and the written files.
#include "tests/support/ExportTestLibrary.h"

#include "window/list/DocumentListQuery.h"
#include "window/list/QVDocumentListArrayController.h"

#include "import/QVPasteboardHelper.h"

#include "platform/plist/QVPropertyList.h"
#include "platform/trash/QVTrash.h"

#include <QDir>
#include <QFileInfo>

using namespace exporttest;

namespace {

QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ListDragTest : public ExportLibraryTest {};

TEST_F(ListDragTest, PromisedFilesAreUniqueAndNeverOverwriteInPlace)
{
    const QByteArray first = textPDF({QStringLiteral("first")});
    const QByteArray second = textPDF({QStringLiteral("second")});
    add({.title = QStringLiteral("Same"),
         .sender = QStringLiteral("ACME"),
         .gross = QStringLiteral("1.00"),
         .file = first});
    add({.title = QStringLiteral("Same"),
         .sender = QStringLiteral("ACME"),
         .gross = QStringLiteral("1.00"),
         .file = second});
    add({.title = QStringLiteral("No file"), .gross = QStringLiteral("2.00")});
    ASSERT_TRUE(m_library->moc()->save());
    DocumentListModel model(m_library->moc());
    QVDocumentListArrayController controller(&model);
    model.setRequest(DocumentListQuery::fetchRequest(std::nullopt, QVSortDescriptor::by(QStringLiteral("gross"))));
    model.waitForQuery();
    ASSERT_EQ(model.count(), 3);

    const QString folder = out(QStringLiteral("drop"));
    QDir().mkpath(folder);
    const QStringList firstNames = controller.namesOfPromisedFilesDroppedAtDestination(folder, {0, 1});
    ASSERT_EQ(firstNames.size(), 2);
    ASSERT_NE(firstNames.at(0), firstNames.at(1));
    EXPECT_TRUE(firstNames.at(1).endsWith(QStringLiteral(" 2.pdf"))) << firstNames.at(1).toStdString();
    // The same drop again: the files already there go to the Trash, the new copies take their place.
    QFile stale(QDir(folder).filePath(firstNames.at(0)));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    const qsizetype trashedBefore = QDir(QDir(QVTrash::homeTrashPath()).filePath(QStringLiteral("files"))).count();
    const QStringList names = controller.namesOfPromisedFilesDroppedAtDestination(folder, {0, 1, 2});
    EXPECT_EQ(names.mid(0, 2), firstNames);
    EXPECT_EQ(names.size(), 3); // the document without a stored file is named all the same
    const QByteArray copied = read(QDir(folder).filePath(names.at(0)));
    EXPECT_TRUE(copied == first || copied == second);
    EXPECT_NE(read(QDir(folder).filePath(names.at(0))), read(QDir(folder).filePath(names.at(1))));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(names.at(2))));
    EXPECT_GT(QDir(QDir(QVTrash::homeTrashPath()).filePath(QStringLiteral("files"))).count(), trashedBefore);
    EXPECT_TRUE(controller.namesOfPromisedFilesDroppedAtDestination(QString(), {0}).isEmpty());

    // A drag carries the identifiers for the sidebar and the files written into a private folder.
    std::unique_ptr<QMimeData> data(model.mimeData({model.index(0, 0), model.index(1, 0)}));
    ASSERT_TRUE(data);
    const QString internal = QVPasteboardHelper::mimeFormatForType(QVPasteboardHelper::kInternalType);
    EXPECT_EQ(QVPropertyList::parse(data->data(internal)).toList().size(), 2);
    ASSERT_EQ(data->urls().size(), 2);
    const QFileInfo dragged(data->urls().first().toLocalFile());
    EXPECT_TRUE(dragged.isFile());
    EXPECT_EQ(QFileInfo(dragged.absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
}

} // namespace
