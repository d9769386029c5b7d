// "Open Imported File" and "Show Imported File in Folder" reach the file a document was imported from, also when its
// name is not UTF-8: such a file is read through a stand-in, removed once its import ends, and the document named the
// stand-in's path as its source, so both commands pointed at nothing.
#include "tests/support/ImportTestSupport.h"
#include "tests/support/RowMenu.h"
#include "tests/support/StandInApplications.h"
#include "tests/support/TestSupport.h"

#include "window/list/QVDocumentListViewController.h"
#include "window/sidebar/ListNodeResolver.h"

#include "gui/widgets/DesktopKeys.h"

#include "import/QVImport.h"

#include "model/LibraryServices.h"

#include "kit/NativePath.h"
#include "kit/QVLocalize.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace importtest;
using namespace Qt::StringLiterals;

namespace {

// Where the desktop was asked to open a file.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

class ImportedFileTest : public ImportTest {
protected:
    void SetUp() override
    {
        // The file manager is a stand-in that notes what it was asked to show; made before any application look-up,
        // once for every test: the desktop's applications are read once a process. Its data folder is the only one,
        // so it lends the file types' database too (an import tells a PDF by it).
        if (!s_applications) {
            const QString types =
                QStandardPaths::locate(QStandardPaths::GenericDataLocation, u"mime"_s, QStandardPaths::LocateDirectory);
            s_applications = new testsupport::StandInApplications;
            ASSERT_TRUE(QFile::link(types, s_applications->path() + u"/mime"_s)) << types.toStdString();
            s_applications->install(u"files"_s, u"Files"_s);
            s_applications->setDefault(u"inode/directory"_s, u"files"_s);
        }
        QDesktopServices::setUrlHandler(u"file"_s, &m_opened, "open");
        QVImport::registerService();
        ImportTest::SetUp();
    }
    void TearDown() override
    {
        m_list.reset();
        QDesktopServices::unsetUrlHandler(u"file"_s);
        ImportTest::TearDown();
        LibraryServices::registerMaker(LibraryServices::Role::Import, {});
    }

    // Imported as a file handed over is: through the import service, which reads such a name through a stand-in.
    void import(const QUrl &url)
    {
        auto *service = qobject_cast<QVImport *>(m_library->importService());
        ASSERT_TRUE(service);
        service->configure();
        service->kickOffImports();
        bool done = false;
        service->importFiles(QVariantList{url}, nullptr, [&done] { done = true; });
        ASSERT_TRUE(testsupport::waitUntil([&done] { return done; }, 120000));
        ASSERT_TRUE(testsupport::waitUntil([&] { return service->importQueue().operationCount() == 0; }, 60000));
    }

    QTableView *showAll()
    {
        EXPECT_TRUE(m_library->moc()->save());
        m_list = qv::make<QVDocumentListViewController>();
        m_list->view();
        m_list->setNode(*ListNodeResolver::nodeForUID(*m_library, u"all"_s));
        for (int i = 0; i < 2; ++i) {
            QCoreApplication::processEvents();
            m_list->model()->waitForQuery();
        }
        QWidget *shown = m_list->view();
        shown->resize(600, 400);
        shown->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
        return m_list->tableView();
    }

    // Kept for the process, its folder with it.
    static inline testsupport::StandInApplications *s_applications = nullptr;
    OpenedFiles m_opened;
    std::unique_ptr<QVDocumentListViewController> m_list;
};

TEST_F(ImportedFileTest, BothCommandsReachAFileWhoseNameIsNotUtf8)
{
    // "Rechnung März.pdf" written in Latin-1, as an old disk or archive has it.
    const QByteArray folder = QFile::encodeName(itemsPath());
    const QByteArray native = folder + "/Rechnung M\xe4rz.pdf";
    ASSERT_TRUE(QDir().mkpath(itemsPath()));
    writeTextPDF(item(u"plain.pdf"_s), QStringList(invoiceLines()) << u"Maerz"_s);
    ASSERT_EQ(std::rename(QFile::encodeName(item(u"plain.pdf"_s)).constData(), native.constData()), 0);
    ASSERT_FALSE(qv::isTextPath(native));

    import(qv::fileUrlOfNative(native));
    ASSERT_EQ(documents().size(), 1);
    QTableView *table = showAll();

    ASSERT_TRUE(testsupport::chooseFromRowMenu(table, 0, u"doMenuOpenOriginalSourceFiles"_s))
        << "the command is not offered";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_opened.urls.isEmpty(); }, 10000));
    ASSERT_EQ(m_opened.urls.size(), 1);
    EXPECT_EQ(qv::nativePathOf(m_opened.urls.constFirst()), native);

    ASSERT_TRUE(testsupport::chooseFromRowMenu(table, 0, u"doMenuShowOriginalSourceFiles"_s))
        << "the command is not offered";
    const QStringList shown = s_applications->launched();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(qv::nativePathOf(QUrl(shown.constFirst())), folder);

    // The record survives the store: the library opened again still names the very file.
    const QUrl url = m_library->fileURL();
    m_list.reset();
    closeAll();
    m_library = open(url);
    ASSERT_TRUE(m_library);
    m_opened.urls.clear();
    table = showAll();
    ASSERT_TRUE(testsupport::chooseFromRowMenu(table, 0, u"doMenuOpenOriginalSourceFiles"_s))
        << "not offered after a reopen";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_opened.urls.isEmpty(); }, 10000));
    EXPECT_EQ(qv::nativePathOf(m_opened.urls.constFirst()), native);
}

// Each item of the row's menu has a letter of its own, as the menu bar's have, so that the keys reach both commands
// once the menu is open (Shift+F10 on the row), in English and in German: the row's menu had no letters, and a key
// pressed in it chose nothing.
TEST_F(ImportedFileTest, TheRowMenuGivesEachItemALetterOfItsOwnThatChoosesIt)
{
    writeTextPDF(item(u"Rechnung.pdf"_s), invoiceLines());
    import(QUrl::fromLocalFile(item(u"Rechnung.pdf"_s)));
    ASSERT_EQ(documents().size(), 1);
    QTableView *table = showAll();
    // Shift+F10 opens the menu of the widget with the focus, as in the library window.
    DesktopKeys::install();
    table->selectRow(0);

    // The menu opened from the keys, the letter of the item pressed in it; what the menu showed, for the failure.
    const auto chooseByLetter = [table](const QString &action) {
        QString shown;
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu) {
                shown = u"no menu"_s;
                return;
            }
            QHash<int, QString> owners;
            int letter = 0;
            for (const QAction *each : menu->actions()) {
                if (each->isSeparator())
                    continue;
                const int key = QKeySequence::mnemonic(each->text())[0].key();
                shown += each->text();
                if (key == 0 || owners.contains(key))
                    shown += u"  <- no letter of its own"_s;
                shown += u'\n';
                owners.insert(key, each->objectName());
                if (each->objectName() == action)
                    letter = key;
            }
            if (letter)
                QTest::keyClick(menu, Qt::Key(letter));
            else
                menu->close();
        });
        // The keys go to the active window's focus, which a closed menu leaves to no window offscreen.
        QApplication::setActiveWindow(table->window());
        table->setFocus();
        QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
        QTest::qWait(0);
        return shown;
    };

    const QString menu = chooseByLetter(u"doMenuOpenOriginalSourceFiles"_s);
    EXPECT_FALSE(menu.contains(u"no letter"_s)) << menu.toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_opened.urls.isEmpty(); }, 10000)) << menu.toStdString();
    EXPECT_EQ(m_opened.urls.constFirst().toLocalFile(), item(u"Rechnung.pdf"_s));

    const QString again = chooseByLetter(u"doMenuShowOriginalSourceFiles"_s);
    const QStringList shown = s_applications->launched();
    ASSERT_EQ(shown.size(), 1) << again.toStdString();
    EXPECT_EQ(qv::nativePathOf(QUrl(shown.constFirst())), QFile::encodeName(itemsPath()))
        << shown.constFirst().toStdString();

    // German titles share other letters.
    ASSERT_TRUE(qv::setLocalizationLanguage(u"de"_s));
    const QString german = chooseByLetter({});
    qv::setLocalizationLanguage(u"en"_s);
    EXPECT_TRUE(german.contains(u"Importierte Datei"_s)) << german.toStdString();
    EXPECT_FALSE(german.contains(u"no letter"_s)) << german.toStdString();
}

} // namespace

#include "ImportedFileTest.moc"
