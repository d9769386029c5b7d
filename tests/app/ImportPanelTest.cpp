// The panel of File > Import Files…, driven with the keyboard and the mouse: Return on a folder's path opens the
// folder, the Import button imports it whole, and the button keeps saying Import while a folder is chosen.
#include "app/ImportPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

TEST(ImportPanel, ReturnOpensAFolderAndTheImportButtonImportsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Scans")));
    const QString scans = QDir(dir.path()).filePath(QStringLiteral("Scans"));
    QFile receipt(QDir(scans).filePath(QStringLiteral("receipt.pdf")));
    ASSERT_TRUE(receipt.open(QIODevice::WriteOnly));
    receipt.write("%PDF-1.4\n");
    receipt.close();

    ImportPanel panel;
    panel.setDirectory(dir.path());
    int finished = -1;
    QObject::connect(&panel, &QDialog::finished, [&finished](int result) { finished = result; });
    panel.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    auto *name = panel.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QAbstractButton *import = panel.importButton();
    ASSERT_TRUE(name && import);

    // The folder clicked in the list: the button still says what it does.
    auto *list = panel.findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *files = list ? qobject_cast<QFileSystemModel *>(list->model()) : nullptr;
    ASSERT_TRUE(files);
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->index(scans).isValid() && list->isVisible(); }));
    QTest::qWait(100);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(files->index(scans)).center());
    import->repaint();
    EXPECT_EQ(import->text(), QStringLiteral("Import")) << "not the dialog's own Open";

    // The folder's path typed and Return: the panel goes into the folder and stays open.
    name->setFocus();
    name->clear();
    QTest::keyClicks(name, scans);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(finished, -1) << "nothing imported";
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(QDir(panel.directory()).canonicalPath(), QDir(scans).canonicalPath());

    // Back up, the folder chosen again, and the Import button: the whole folder goes to the import.
    panel.setDirectory(dir.path());
    name->setFocus();
    name->clear();
    QTest::keyClicks(name, QStringLiteral("Scans"));
    QTest::mouseClick(import, Qt::LeftButton);
    EXPECT_EQ(finished, int(QDialog::Accepted));
    ASSERT_EQ(panel.selectedFiles().size(), 1);
    EXPECT_EQ(QDir(panel.selectedFiles().first()).canonicalPath(), QDir(scans).canonicalPath());
}

} // namespace
