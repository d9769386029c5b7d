// The split view's limits, resizing rule, divider drag, layout keys and collapsing.

#include "gui/widgets/QVSplitView.h"
#include "gui/widgets/Layout.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// A vertical split view of `total` points with a first pane of `first`; the second takes the rest.
struct Split {
    // The default argument makes a plain QVSplitView, while a caller can pass a subclass such as
    // QVSplitViewCollapsable. Both panes are parented to the view, and the second starts one point
    // past the first, leaving that point for the divider: at 1000 and 300 the second sits at x 301
    // with width 1000 − 301 = 699.
    explicit Split(int total, int first, QVSplitView *view = new QVSplitView())
        : split(view), left(new QWidget(split)), right(new QWidget(split))
    {
        split->resize(total, 200);
        left->setGeometry(0, 0, first, 200);
        right->setGeometry(first + 1, 0, total - first - 1, 200);
    }
    // Deleting the view also deletes both panes, since they are its children, and a view passed in
    // is owned here as well.
    ~Split() { delete split; }
    // A hidden widget gets its resize events only when shown: show it once its limits are set.
    void show()
    {
        // Drawing off screen still lets show() run, so later resizes reach the view as events
        // without a window appearing.
        split->setAttribute(Qt::WA_DontShowOnScreen);
        split->show();
    }
    QVSplitView *split;
    QWidget *left;
    QWidget *right;
};

TEST(QVSplitView, EffectiveLimitsFollowFromTheOtherPane)
{
    Split s(1000, 300);
    s.split->setMinLeft(200);
    s.split->setMaxLeft(400);
    // Each pane's effective limit is the whole width less the other pane's opposite limit, with
    // nothing taken off for the divider: minRight = 1000 − maxLeft 400 = 600 and maxRight = 1000 −
    // minLeft 200 = 800.
    EXPECT_EQ(s.split->minRight(), 600);
    EXPECT_EQ(s.split->maxRight(), 800);

    Split none(1000, 300);
    // An unset limit counts as 0, so every effective limit reads 1000 − 0 = 1000.
    EXPECT_EQ(none.split->minLeft(), 1000);
    EXPECT_EQ(none.split->maxLeft(), 1000);
    EXPECT_EQ(none.split->minRight(), 1000);

    Split over(1000, 300);
    // A maximum wider than the view makes the derived minimum negative: 1000 − 1500 = −500.
    over.split->setMaxRight(1500);
    EXPECT_EQ(over.split->minLeft(), 0) << "a negative limit becomes 0";
}

TEST(QVSplitView, ResizingKeepsPanesWithinTheirLimits)
{
    struct Case {
        const char *name;
        double minLeft, maxLeft, minRight, maxRight;
        bool fixRight;
        int first;    // first pane before the resize, at 1000
        int newTotal; // the split view's width after it
        // The first pane's width, the second pane's x and the second pane's width expected after
        // the resize.
        int expectFirst, expectSecondX, expectSecond;
    };
    // In the first row the 700-point first pane is held to its maximum 400, and the second takes
    // the rest past the divider, 1000 − 401 = 599; with fixRight the second keeps its 300 and the
    // first gets 1100 − 300 − 1 = 799.
    const Case cases[] = {
        {"first pane within 200-400 shrinks to its maximum", 200, 400, 0, 0, false, 700, 1000, 400, 401, 599},
        {"first pane grows to its minimum", 200, 400, 0, 0, false, 100, 1000, 200, 201, 799},
        {"fixRight: second pane keeps 300 at x 800", 0, 0, 200, 400, true, 699, 1100, 799, 800, 300},
        {"without fixRight the first keeps its width", 0, 0, 200, 400, false, 699, 1100, 700, 701, 399},
        {"no limits with fixRight: first pane 0", 0, 0, 0, 0, true, 500, 1000, 0, 1, 999},
        {"first pane wider than W - 1 is cut", 0, 0, 0, 0, false, 1500, 1000, 999, 1000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Split s(1000, c.first);
        s.split->setMinLeft(c.minLeft);
        s.split->setMaxLeft(c.maxLeft);
        s.split->setMinRight(c.minRight);
        s.split->setMaxRight(c.maxRight);
        s.split->setFixRight(c.fixRight);
        s.left->resize(c.first, 200);
        // std::max keeps the second pane's width at 0 in the row whose first pane is 1500, where
        // 1000 − 1500 − 1 would be negative.
        s.right->resize(std::max(0, 1000 - c.first - 1), 200);
        // The view is shown after this row's limits and sizes are set and before the resize, so
        // the resize arrives as an event.
        s.show();
        s.split->resize(c.newTotal, 200);
        EXPECT_EQ(s.left->width(), c.expectFirst);
        EXPECT_EQ(s.right->x(), c.expectSecondX);
        EXPECT_EQ(s.right->width(), c.expectSecond);
        EXPECT_EQ(s.left->height(), 200);
    }
}

TEST(QVSplitView, AWindowAt1100IsFirst799DividerAndSecond300)
{
    Split s(1000, 699);
    s.split->setMinRight(200);
    s.split->setMaxRight(400);
    s.split->setFixRight(true);
    s.show();
    s.split->resize(1100, 200);
    EXPECT_EQ(s.left->geometry(), QRect(0, 0, 799, 200));
    // The divider is the one-point strip between the panes, at x 799, just after the 799-point
    // first pane.
    EXPECT_EQ(s.split->dividerRect(), QRect(799, 0, 1, 200));
    EXPECT_EQ(s.right->geometry(), QRect(800, 0, 300, 200));
}

TEST(QVSplitView, TheDividerCannotBeDraggedOutsideTheFirstPanesLimits)
{
    Split s(1000, 300);
    s.split->setMinLeft(200);
    s.split->setMaxLeft(400);
    // constrainedPosition clamps a proposed divider position into minLeft..maxLeft: 50 rises to
    // 200, 900 falls to 400 and 333 stays.
    EXPECT_EQ(s.split->constrainedPosition(50), 200);
    EXPECT_EQ(s.split->constrainedPosition(900), 400);
    EXPECT_EQ(s.split->constrainedPosition(333), 333);
    s.split->setMinLeft(500);
    EXPECT_EQ(s.split->constrainedPosition(450), 500) << "the minimum wins over the maximum";
}

TEST(QVSplitView, HorizontalSplitsStackThePanes)
{
    Split s(400, 100);
    s.split->setVertical(false);
    s.split->resize(400, 300);
    s.left->setGeometry(0, 0, 400, 100);
    s.right->setGeometry(0, 101, 400, 100);
    // After updateSplitview the panes are measured along y. The first keeps its 100-point height,
    // and the second keeps y 101 and takes the rest, 300 − 101 = 199, at the full width of 400.
    s.split->updateSplitview();
    EXPECT_EQ(s.left->geometry(), QRect(0, 0, 400, 100));
    EXPECT_EQ(s.right->geometry(), QRect(0, 101, 400, 199));
}

TEST(QVSplitView, LayoutKeysSetTheLimits)
{
    // The keys show the spellings the loader takes: any letter case, an IB prefix, and top and
    // bottom for left and right. A number, a double and a string all set a limit.
    const QByteArray ui = R"(<ui version="4.0"><widget class="QVSplitView" name="split">
        <property name="geometry"><rect><x>0</x><y>0</y><width>1000</width><height>100</height></rect></property>
        <property name="IBminleft" stdset="0"><number>120</number></property>
        <property name="maxtop" stdset="0"><double>480.5</double></property>
        <property name="MinBottom" stdset="0"><string>90</string></property>
        <property name="fixBottom" stdset="0"><bool>true</bool></property>
        <property name="maxRight"><double>700</double></property>
        <widget class="QWidget" name="one"/><widget class="QWidget" name="two"/>
      </widget></ui>)";
    std::unique_ptr<QWidget> root(qv::loadLayoutData(ui));
    auto *split = qobject_cast<QVSplitView *>(root.get());
    ASSERT_NE(split, nullptr);
    // The stored values are the limits as set, not the effective ones derived from the other pane.
    EXPECT_EQ(split->storedMinLeft(), 120);
    EXPECT_EQ(split->storedMaxLeft(), 480.5);
    EXPECT_EQ(split->storedMinRight(), 90);
    EXPECT_EQ(split->storedMaxRight(), 700);
    EXPECT_TRUE(split->fixRight());
    EXPECT_EQ(split->pane(0)->objectName(), QStringLiteral("one"));
    EXPECT_EQ(split->pane(1)->objectName(), QStringLiteral("two"));

    const QByteArray ib = R"(<ui version="4.0"><widget class="QVSplitView" name="split">
        <property name="IBfixright" stdset="0"><bool>true</bool></property>
        <widget class="QWidget" name="one"/><widget class="QWidget" name="two"/></widget></ui>)";
    std::unique_ptr<QWidget> second(qv::loadLayoutData(ib));
    EXPECT_TRUE(qobject_cast<QVSplitView *>(second.get())->fixRight());
}

TEST(QVSplitViewCollapsable, TogglingRemembersWhereTheDividerStood)
{
    // Split takes the collapsable view, parents the panes to it and deletes it at the end.
    auto *view = new QVSplitViewCollapsable();
    Split s(1000, 700, view);
    view->setMinRight(200);
    QWidget group;
    QPushButton toggle;
    view->setToggleButton(&toggle);
    view->setToggleGroupView(&group);
    // updateToggle brings the button and group in line with the present state; while the view is
    // open, the group stays hidden.
    view->updateToggle();
    EXPECT_FALSE(view->isCollapsed());
    EXPECT_TRUE(group.isHidden());

    // A click on the button collapses or opens the view and checks or unchecks the button. The
    // group is shown while the view is collapsed.
    toggle.click();
    EXPECT_TRUE(view->isCollapsed());
    EXPECT_EQ(view->lastDividerPosition(), 700);
    EXPECT_EQ(s.left->width(), 1000);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_FALSE(group.isHidden());

    toggle.click();
    EXPECT_FALSE(view->isCollapsed());
    EXPECT_EQ(s.left->width(), 700);
    // Reopening puts the divider back at 700, so the second pane starts at 701 with 1000 − 701 =
    // 299.
    EXPECT_EQ(s.right->geometry(), QRect(701, 0, 299, 200));
    EXPECT_FALSE(toggle.isChecked());

    // Remembered 900, but the second pane needs 200: back to 800.
    view->setPosition(900);
    view->doToggleCollapse();
    view->setMinRight(200);
    view->doToggleCollapse();
    EXPECT_EQ(s.left->width(), 800);
}

TEST(QVSplitViewCollapsable, OpeningOneNeverCollapsedGoesToTotalLessMinRight)
{
    auto *view = new QVSplitViewCollapsable();
    Split s(1000, 500, view);
    view->setMinRight(250);
    view->setPosition(1000); // collapsed other than through the toggle
    ASSERT_TRUE(view->isCollapsed());
    // Nothing was remembered, so opening puts the divider at 1000 − minRight 250 = 750.
    view->doToggleCollapse();
    EXPECT_EQ(s.left->width(), 750);
}

TEST(QVSplitViewCollapsable, AHorizontalSplitCollapsesAlongItsHeight)
{
    auto *view = new QVSplitViewCollapsable();
    Split s(300, 100, view);
    view->setVertical(false);
    view->resize(300, 600);
    // A horizontal view's collapse is judged by height. The first pane spans the full width of 300
    // but only 200 of the 600 points of height, and collapsing gives it all 600.
    s.left->resize(300, 200);
    view->updateSplitview();
    EXPECT_FALSE(view->isCollapsed()) << "the first pane is as wide as the view, but not as high";
    view->doToggleCollapse();
    EXPECT_TRUE(view->isCollapsed());
    EXPECT_EQ(s.left->height(), 600);
}

} // namespace
