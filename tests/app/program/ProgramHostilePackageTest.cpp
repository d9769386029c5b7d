// A library package from elsewhere with a link or a thing of the wrong kind at every name the program uses inside
// it, opened in the running program as the user opens one (File > Open Library… in the library's window, or the
// first-launch window's button, the path typed into the file dialog), on every road a user meets it
// (opened; repaired with either answer; restored), each alert answered with a click on its button: the sentinels
// beside and above the package stay as they were; the library is refused and the first-launch window says why, or
// it opens with the links left as they are and the alerts name the folders really used.

#include "ProgramFixture.h"

#include "tests/support/HostilePackage.h"

#include "app/FirstLaunchWindow.h"
#include "model/QVLibraryController.h"

using namespace Qt::StringLiterals;

namespace {

using namespace programtest;

class ProgramHostilePackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_program = new Program;
        ASSERT_TRUE(s_program->start(homePath(u"Documents/Own.ordalo"_s)));
    }
    static void TearDownTestSuite()
    {
        delete s_program;
        s_program = nullptr;
    }

    struct Met {
        bool opened = false;
        QString failure;  // what the first-launch window says
        QStringList told; // each alert's message and text
    };
    // Opens the package as the user does, from the window on screen: File > Open Library… in the library's window,
    // or the first-launch window's Open Library… button; the file dialog is answered by typing the package's path,
    // and the alerts with a click on the button of each answer in turn, then on the default one.
    static Met meet(const QString &package, QStringList answers)
    {
        Met met;
        bool chosen = false;
        ModalAnswerer answerer([&](QWidget *dialog) {
            if (qobject_cast<QFileDialog *>(dialog)) {
                answerFileDialog(dialog, package);
                chosen = true;
                return;
            }
            const auto *message = dialog->findChild<QLabel *>(u"messageText"_s);
            const auto *text = dialog->findChild<QLabel *>(u"informativeText"_s);
            met.told.append((message ? message->text() : dialogName(dialog)) + u" — "_s +
                            (text ? text->text() : QString()));
            const QString wanted = answers.isEmpty() ? QString() : answers.takeFirst();
            QPushButton *answer = nullptr;
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->isVisible() &&
                    (wanted.isEmpty() ? button->isDefault() : QString(button->text()).remove(u'&') == wanted))
                    answer = button;
            if (answer)
                click(answer);
            else
                ADD_FAILURE() << "no button " << wanted.toStdString() << " in " << met.told.last().toStdString();
        });
        FirstLaunchWindow *chooser = s_program->delegate().firstLaunchWindow();
        if (QMainWindow *window = Program::window(); window && window->isVisible()) {
            EXPECT_TRUE(chooseWithMouse(window, u"File"_s, u"doOpenDocument"_s));
        } else {
            EXPECT_TRUE(chooser && chooser->isVisible()) << "a window to open the library from";
            if (!chooser)
                return met;
            auto *open = chooser->findChild<QPushButton *>(u"openButton"_s);
            EXPECT_TRUE(open);
            if (!open)
                return met;
            click(open);
        }
        const bool settled = testsupport::waitUntil(
            [&] {
                if (!chosen || QApplication::activeModalWidget() ||
                    QVLibraryController::sharedController()->isCurrentlyOpening())
                    return false;
                if (Program::library())
                    return Program::libraryPath() == package && Program::window() && Program::window()->isVisible();
                chooser = s_program->delegate().firstLaunchWindow();
                return chooser && chooser->isVisible() && s_program->delegate().openFailure().startsWith(package);
            },
            120000);
        EXPECT_TRUE(settled) << "the open ends with a window: the library's or the first-launch one";
        if (Program::library()) {
            EXPECT_TRUE(Program::waitForWindow());
        }
        met.opened = Program::library() && Program::libraryPath() == package;
        if (!met.opened && chooser) {
            const auto *failure = chooser->findChild<QLabel *>(u"failureLabel"_s);
            met.failure = failure && failure->isVisible() ? failure->text() : QString();
        }
        return met;
    }
    // The package's files go before the next one is made from scratch at the same place: the program goes back to
    // the user's own library.
    static void leavePackage(const QString &package)
    {
        if (Program::libraryPath() != package)
            return;
        s_program->delegate().openRecentDocument(QUrl::fromLocalFile(homePath(u"Documents/Own.ordalo"_s)));
        EXPECT_TRUE(testsupport::waitUntil([] { return Program::libraryPath() == homePath(u"Documents/Own.ordalo"_s); },
                                           120000));
        EXPECT_TRUE(Program::waitForWindow());
    }

    static inline Program *s_program = nullptr;
};

TEST_F(ProgramHostilePackageTest, AFixedNameThatIsALinkOrOfTheWrongKindRefusesTheLibraryAndSaysWhy)
{
    hostile::Scene scene;
    scene.forEachFixedName([&scene](const hostile::Road &road, const QString &refusal) {
        const auto before = librarytest::folderDigest(scene.package());
        const Met met = meet(scene.package(), road.answers);
        EXPECT_FALSE(met.opened);
        EXPECT_TRUE(met.failure.contains(refusal)) << qPrintable(met.failure);
        EXPECT_EQ(met.told, QStringList()) << "refused before anything is asked";
        EXPECT_TRUE(scene.sentinelsUnchanged());
        EXPECT_TRUE(librarytest::folderDigest(scene.package()) == before) << "the package is left as it was";
    });
}

TEST_F(ProgramHostilePackageTest, NamesMadeInAdvanceForTheRunAreLeftAloneAndTheFoldersReallyUsedAreNamed)
{
    hostile::Scene scene;
    for (const hostile::Road &road : hostile::roads()) {
        SCOPED_TRACE(road.name);
        leavePackage(scene.package());
        scene.reset(QString::fromUtf8(road.state));
        const QMap<QString, QString> links = scene.plantMadeUpNames();
        const Met met = meet(scene.package(), road.answers);
        const QString told = met.told.join(u'\n');
        ASSERT_TRUE(met.opened) << qPrintable(met.failure) << qPrintable(told);
        EXPECT_TRUE(scene.sentinelsUnchanged()) << qPrintable(told);
        EXPECT_EQ(scene.linksChanged(links), QStringList()) << qPrintable(told);
        const QStringList aside = scene.ownFolders(u"Recovered Files "_s);
        ASSERT_EQ(aside.size(), 1) << qPrintable(told);
        EXPECT_TRUE(QFileInfo(scene.package() + u'/' + aside.first() + u'/' + hostile::kAside).isFile());
        EXPECT_TRUE(told.contains(u"kept in the folder “%1” inside the library"_s.arg(aside.first())))
            << qPrintable(told);
        EXPECT_TRUE(
            told.contains(u"holds 1 symbolic link, which is no file of the library: %1"_s.arg(hostile::kStoredLink)))
            << qPrintable(told);
        EXPECT_EQ(scene.ownFolders(u"Damaged "_s).size(), road.repairs ? 1 : 0);
    }
    leavePackage(scene.package());
}

// A damaged store carrying code in its schema (a shell command and a file write after a table's statement, a
// trigger), opened as the user does and repaired with either answer given by a click: nothing of the code runs or
// makes a file outside the package, the store in use has no trigger, and the documents the damage left readable
// are in it.
TEST_F(ProgramHostilePackageTest, ADamagedStoreCarryingCodeIsRepairedWithoutRunningAnyOfIt)
{
    hostile::Scene scene;
    for (const QString &answer : {u"Use Recovered Data"_s, u"Use Backup"_s}) {
        SCOPED_TRACE(answer.toStdString());
        leavePackage(scene.package());
        scene.reset(u"coded"_s);
        const qsizetype readable = scene.readableDocuments().size();
        ASSERT_GT(readable, 12) << "more than the backup holds";
        const Met met = meet(scene.package(), {u"Repair"_s, answer});
        const QString told = met.told.join(u'\n');
        ASSERT_TRUE(met.opened) << qPrintable(met.failure) << qPrintable(told);
        scene.expectNothingOfTheCodeRan(readable, answer);
    }
    leavePackage(scene.package());
}

// A journal made by hand beside the store and beside the backup, each naming a file outside the package (rolled
// back, sqlite would delete it), opened as the user opens a library: nothing outside changes, the store is offered
// the repair, which keeps its journal unapplied beside the damaged store, and the library opens with every document.
TEST_F(ProgramHostilePackageTest, AJournalNamingAFileOutsideIsNeverObeyedAndTheStoreIsOfferedTheRepair)
{
    hostile::Scene scene;
    leavePackage(scene.package());
    scene.reset(u"sound"_s);
    for (const QString &backup : scene.backups())
        scene.plantForeignJournal(backup, scene.above() + u"/thesis.txt"_s);
    const QByteArray journal = scene.plantForeignJournal(u"Database.sqlite"_s, scene.beside() + u"/thesis.txt"_s);
    const Met met = meet(scene.package(), {u"Repair"_s});
    const QString told = met.told.join(u'\n');
    ASSERT_TRUE(met.opened) << qPrintable(met.failure) << qPrintable(told);
    EXPECT_TRUE(scene.sentinelsUnchanged()) << qPrintable(told);
    EXPECT_TRUE(told.contains(u"No valid database found!"_s)) << qPrintable(told);
    const QStringList damaged = scene.ownFolders(u"Damaged "_s);
    ASSERT_EQ(damaged.size(), 1) << qPrintable(told);
    QFile kept(scene.package() + u'/' + damaged.first() + u"/Database.sqlite-journal"_s);
    EXPECT_TRUE(kept.open(QIODevice::ReadOnly) && kept.readAll() == journal) << "kept as found";
    const auto documents = qv::fetchAll(*Program::library()->moc(), DocumentEntity::entityName());
    EXPECT_EQ(documents ? documents->size() : -1, 60) << "every document recovered";
    leavePackage(scene.package());
}

// What the open refuses before the store is read, opened as the user does: a store padded with holes far beyond the
// pages it counts (a sparse file) and one too long a path away are refused, and the first-launch window says why; a
// table of the model's name with a generated column is refused as damaged, repaired with a click, and opens.
TEST_F(ProgramHostilePackageTest, AStoreBeyondItsPagesTooLongAPathAwayOrWithAGeneratedColumnIsRefusedSayingWhy)
{
    hostile::Scene scene;
    leavePackage(scene.package());
    scene.reset(u"sound"_s);
    const QString store = scene.package() + u"/Database.sqlite"_s;
    const qint64 size = QFileInfo(store).size();
    ASSERT_TRUE(QFile::resize(store, qint64(8) << 30));
    Met met = meet(scene.package(), {});
    EXPECT_FALSE(met.opened);
    EXPECT_TRUE(met.failure.contains(u"Its database file is 8589934592 bytes long, while the"_s))
        << qPrintable(met.failure);
    ASSERT_TRUE(QFile::resize(store, size));

    met = meet(scene.copyFarAway(), {});
    EXPECT_FALSE(met.opened);
    EXPECT_TRUE(met.failure.contains(u"and the database program takes paths of at most"_s)) << qPrintable(met.failure);
    scene.removeFarAway();

    scene.makeTitleGenerated();
    met = meet(scene.package(), {u"Repair"_s});
    const QString told = met.told.join(u'\n');
    EXPECT_TRUE(met.opened) << qPrintable(met.failure) << qPrintable(told);
    EXPECT_TRUE(
        told.contains(u"The database holds a table \"DocumentEntity\" made otherwise than this program makes it"_s))
        << qPrintable(told);
    EXPECT_EQ(QString::fromUtf8(testsupport::runCommand(
                                    u"sqlite3"_s, {store, u"SELECT count(*) FROM pragma_table_xinfo('DocumentEntity') "
                                                          "WHERE hidden <> 0"_s}))
                  .trimmed(),
              u"0"_s);
    leavePackage(scene.package());
}

} // namespace
