// The library window fits the screen it opens on: a window kept from a larger screen opens within this one.

#include "ProgramFixture.h"

#include <QScreen>

namespace {

using namespace programtest;

class ProgramFitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_program = new Program;
        // Kept on a larger screen, at its top edge: on this one its lower part was out of reach.
        QWidget larger;
        larger.setGeometry(0, 20, 1600, 1000);
        QVUserDefaults::standardUserDefaults().setObjectForKey(larger.saveGeometry(),
                                                               QVOrdaloWindowController::kGeometryKey);
        ASSERT_TRUE(s_program->start(homePath(QStringLiteral("Documents/Fit.ordalo"))));
    }
    static void TearDownTestSuite()
    {
        delete s_program;
        s_program = nullptr;
    }

    static QRect globalRect(const QWidget *widget) { return {widget->mapToGlobal(QPoint(0, 0)), widget->size()}; }

    static inline Program *s_program = nullptr;
};

// The window kept at 1600 x 1000 opens within the 800 x 600 screen it is on now, its toolbar and its panes' lower
// edge in view.
TEST_F(ProgramFitTest, AWindowKeptOnALargerScreenOpensWithinThisOne)
{
    QMainWindow *window = Program::window();
    ASSERT_TRUE(window);
    const QRect room = window->screen()->availableGeometry();
    ASSERT_TRUE(testsupport::waitUntil([&] { return room.contains(window->frameGeometry()); }))
        << window->frameGeometry().y() << " + " << window->frameGeometry().height() << " on " << room.height();
    const QWidget *central = window->centralWidget();
    EXPECT_TRUE(room.contains(globalRect(central)));
}

} // namespace
