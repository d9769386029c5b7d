// A library package from elsewhere with a link or a thing of the wrong kind at every name the program uses inside
// it, opened in the running program as File > Open and the recent libraries open one, on every road a user meets it
// (opened; repaired with either answer; restored), each alert answered with a click on its button: the sentinels
// beside and above the package stay as they were; the library is refused and the first-launch window says why, or
// it opens with the links left as they are and the alerts name the folders really used.

#include "ProgramFixture.h"

#include "../../support/HostilePackage.h"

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
    // Opens the package and answers the alerts with a click on the button of each answer in turn, then on the
    // default one.
    static Met meet(const QString &package, QStringList answers)
    {
        Met met;
        ModalAnswerer answerer([&](QWidget *dialog) {
            const auto *message = dialog->findChild<QLabel *>(u"messageText"_s);
            const auto *text = dialog->findChild<QLabel *>(u"informativeText"_s);
            met.told.append((message ? message->text() : dialogName(dialog)) + u" — "_s +
                            (text ? text->text() : QString()));
            const QString wanted = answers.isEmpty() ? QString() : answers.takeFirst();
            QPushButton *chosen = nullptr;
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->isVisible() &&
                    (wanted.isEmpty() ? button->isDefault() : QString(button->text()).remove(u'&') == wanted))
                    chosen = button;
            if (chosen)
                click(chosen);
            else
                ADD_FAILURE() << "no button " << wanted.toStdString() << " in " << met.told.last().toStdString();
        });
        s_program->delegate().openRecentDocument(QUrl::fromLocalFile(package));
        const bool settled = testsupport::waitUntil(
            [&] {
                if (QVLibraryController::sharedController()->isCurrentlyOpening())
                    return false;
                if (Program::library())
                    return Program::window() && Program::window()->isVisible();
                return s_program->delegate().firstLaunchWindow() &&
                       s_program->delegate().firstLaunchWindow()->isVisible();
            },
            120000);
        EXPECT_TRUE(settled) << "the open ends with a window: the library's or the first-launch one";
        if (Program::library()) {
            EXPECT_TRUE(Program::waitForWindow());
        }
        met.opened = Program::library() && Program::libraryPath() == package;
        met.failure = s_program->delegate().openFailure();
        return met;
    }
    // The package's files go before the next one is made from scratch at the same place.
    static void closeLibrary() { QVLibraryController::sharedController()->closeAllDocuments(); }

    static inline Program *s_program = nullptr;
};

TEST_F(ProgramHostilePackageTest, AFixedNameThatIsALinkOrOfTheWrongKindRefusesTheLibraryAndSaysWhy)
{
    hostile::Scene scene;
    closeLibrary();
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
        closeLibrary();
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
    closeLibrary();
}

} // namespace
