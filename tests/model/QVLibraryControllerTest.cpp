// The document controller: one library at a time, the last-opened location, openings dropped while one runs,
// a refused close, and no untitled library with an error nobody sees.

#include "tests/support/LibraryTestSupport.h"

#include "model/LibraryWindowHooks.h"

#include "kit/LibrarySettingsAccess.h"

#include "platform/defaults/QVUserDefaults.h"

using librarytest::LibraryTest;

namespace {

// s_refuseClose is read by RefusingWindow::canClose, so a test can make the open library refuse to
// close.
bool s_refuseClose = false;

class LibraryControllerTest : public LibraryTest {
protected:
    // The flag is cleared and the window factory reset to empty, so no later test gets refusing
    // windows.
    void TearDown() override
    {
        s_refuseClose = false;
        LibraryTest::TearDown();
        LibraryWindowHooks::setWindowFactory({});
    }
};

// RefusingWindow records the object it is given, so a test can check that the library hands itself
// to its window.
class RefusingWindow : public LibraryWindowController {
public:
    void setRepresentedObject(QObject *object) override { represented = object; }
    bool canClose() override { return !s_refuseClose; }
    QObject *represented = nullptr;
};

TEST_F(LibraryControllerTest, OpeningBClosesAAndRemembersB)
{
    const QUrl a = create(QStringLiteral("A.ordalo"));
    const QUrl b = create(QStringLiteral("B.ordalo"));
    auto *controller = QVLibraryController::sharedController();
    auto *first = open(a);
    ASSERT_TRUE(first);
    // A's settings are changed but never synchronized, so finding the value in A's file later
    // shows that opening B wrote A while closing it.
    first->settings()->setObjectForKey(QStringLiteral("unsaved"), QStringLiteral("SepaDebitorName"));
    auto *second = open(b);
    ASSERT_TRUE(second);
    EXPECT_EQ(controller->documents(), QList<QVOrdaloLibrary *>{second});
    // The remembered location is B's URL in fully encoded form.
    EXPECT_EQ(QVUserDefaults::standardUserDefaults().stringForKey(QVLibraryController::kLastOpenDocumentKey),
              b.toString(QUrl::FullyEncoded));
    // A was written when it closed.
    QVOrdaloSettings settingsOfA(packagePath(QStringLiteral("A.ordalo")) + QStringLiteral("/Settings.plist"));
    EXPECT_EQ(settingsOfA.objectForKey(QStringLiteral("SepaDebitorName")).toString(), QStringLiteral("unsaved"));
}

TEST_F(LibraryControllerTest, TheOpenLibraryIsWhereTheCurrentCurrencyIsKept)
{
    auto *library = open(create());
    ASSERT_TRUE(library);
    library->settings()->setObjectForKey(QStringLiteral("CHF"), QStringLiteral("QVDefaultCurrency"));
    // Currency access goes through the open library's settings, in both directions.
    EXPECT_EQ(LibrarySettingsAccess::defaultCurrencyCode(), QStringLiteral("CHF"));
    EXPECT_TRUE(LibrarySettingsAccess::setValue(QStringLiteral("QVDefaultCurrency"), QStringLiteral("USD")));
    EXPECT_EQ(library->settings()->objectForKey(QStringLiteral("QVDefaultCurrency")).toString(), QStringLiteral("USD"));
    closeAll();
    // With no library open, reading gives a null string and writing is refused.
    EXPECT_TRUE(LibrarySettingsAccess::defaultCurrencyCode().isNull()) << "no library is open";
    EXPECT_FALSE(LibrarySettingsAccess::setValue(QStringLiteral("QVDefaultCurrency"), QStringLiteral("EUR")));
}

TEST_F(LibraryControllerTest, AnOpeningRequestedWhileOneRunsIsDropped)
{
    const QUrl a = create(QStringLiteral("A.ordalo"));
    const QUrl b = create(QStringLiteral("B.ordalo"));
    // An empty info.json in A's package makes opening A ask a question, answered "Open anyway".
    // While it is shown, onAlert asks to open B.
    QFile marker(packagePath(QStringLiteral("A.ordalo")) + QStringLiteral("/info.json"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    auto *controller = QVLibraryController::sharedController();
    bool droppedCompletionRan = false;
    m_presenter.answers = {QStringLiteral("Open anyway")};
    m_presenter.onAlert = [&](const LibraryPresenter::Alert &) {
        // The user opens B from the desktop while A's question is shown.
        EXPECT_TRUE(controller->isCurrentlyOpening());
        controller->openDocument(b, false,
                                 [&](QVOrdaloLibrary *, bool, const QVError &) { droppedCompletionRan = true; });
    };
    auto *library = open(a);
    // onAlert is cleared before the later open(b), so that opening does not start yet another
    // request.
    m_presenter.onAlert = {};
    ASSERT_TRUE(library);
    // The dropped request's completion never runs, and the library that opens is still A.
    EXPECT_FALSE(droppedCompletionRan);
    EXPECT_EQ(library->packagePath(), packagePath(QStringLiteral("A.ordalo")));
    EXPECT_FALSE(controller->isCurrentlyOpening());
    EXPECT_TRUE(open(b)) << "once the first has completed a new opening is accepted";
}

TEST_F(LibraryControllerTest, WhenTheOpenLibraryRefusesToCloseNothingOpens)
{
    LibraryWindowHooks::setWindowFactory(
        [](QVLibrary *, const QString &) { return std::make_unique<RefusingWindow>(); });
    const QUrl a = create(QStringLiteral("A.ordalo"));
    const QUrl b = create(QStringLiteral("B.ordalo"));
    auto *library = open(a, true);
    ASSERT_TRUE(library);
    ASSERT_EQ(library->windowControllers().size(), 1u);
    EXPECT_EQ(static_cast<RefusingWindow *>(library->windowControllers().front().get())->represented, library);

    s_refuseClose = true;
    bool completionRan = false;
    auto *controller = QVLibraryController::sharedController();
    // The refused close ends the request without running its completion; A stays the only document
    // and the controller no longer counts as opening.
    controller->openDocument(b, false, [&](QVOrdaloLibrary *, bool, const QVError &) { completionRan = true; });
    EXPECT_FALSE(completionRan);
    EXPECT_EQ(controller->documents(), QList<QVOrdaloLibrary *>{library});
    EXPECT_FALSE(controller->isCurrentlyOpening());

    s_refuseClose = false;
    EXPECT_TRUE(open(b));
}

TEST_F(LibraryControllerTest, NoUntitledLibraryAndItsRefusalIsNeverShown)
{
    auto *controller = QVLibraryController::sharedController();
    QVError error;
    // No untitled library is made; the error is code 1 in the program's own domain, so
    // presentError declines it and no alert appears.
    EXPECT_EQ(controller->openUntitledDocument(&error), nullptr);
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.domain(), QStringLiteral("com.morvask.error"));
    EXPECT_FALSE(controller->presentError(error));
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
    // Other errors are presented and report true, and the messages arrive in the order they were
    // shown.
    EXPECT_TRUE(controller->presentError(QVError::make(0, QStringLiteral("Disk full"))));
    // Code 1 of another domain is a real failure (a store's I/O error, for one) and is shown.
    EXPECT_TRUE(controller->presentError(QVError(QStringLiteral("com.morvask.store"), 1, QStringLiteral("Locked"))));
    EXPECT_EQ(m_presenter.messages(), (QStringList{QStringLiteral("Disk full"), QStringLiteral("Locked")}));
}

TEST_F(LibraryControllerTest, AMissingLibraryFailsWithAnErrorAndIsStillRemembered)
{
    const QUrl missing = QUrl::fromLocalFile(packagePath(QStringLiteral("Gone.ordalo")));
    // The opening fails and records an error, yet the missing URL is already stored as the
    // last-opened location.
    EXPECT_FALSE(open(missing));
    EXPECT_TRUE(m_lastError.isValid());
    EXPECT_EQ(QVUserDefaults::standardUserDefaults().stringForKey(QVLibraryController::kLastOpenDocumentKey),
              missing.toString(QUrl::FullyEncoded));
}

} // namespace
