// Frame setters and their rounding, packing, tree searches and copies.

#include "gui/widgets/ViewKit.h"
#include "gui/widgets/QVView.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

TEST(ViewKit, SettersRoundOrRaise)
{
    QWidget view;
    view.setGeometry(0, 0, 50, 20);
    qv::setWidth(&view, 10.2);
    EXPECT_EQ(view.width(), 11) << "raised to the next whole point";
    qv::setX(&view, 10.5);
    EXPECT_EQ(view.x(), 11) << "halves away from zero";
    qv::setY(&view, -2.5);
    EXPECT_EQ(view.y(), -3);
    qv::setRight(&view, 100.4);
    EXPECT_EQ(view.x(), 89);
    EXPECT_EQ(qv::right(&view), 100);
    qv::setSize(&view, QSizeF(3.1, 4.9));
    EXPECT_EQ(view.size(), QSize(4, 5));
    qv::setCenterX(&view, 50);
    EXPECT_EQ(qv::centerX(&view), 50);
    qv::setStretch(&view, true);
    EXPECT_EQ(qv::autoresizingMask(&view), 18);
    qv::setStretch(&view, false);
    EXPECT_EQ(qv::autoresizingMask(&view), 0);
}

// A hidden child takes no space and gets no position. With no extra arguments the two visible
// heights simply add: 20 + 30 = 50.
TEST(ViewKit, PackingSkipsHiddenChildren)
{
    QWidget view;
    auto *first = new QWidget(&view);
    auto *hidden = new QWidget(&view);
    auto *second = new QWidget(&view);
    first->resize(10, 20);
    hidden->resize(10, 100);
    hidden->hide();
    second->resize(10, 30);
    EXPECT_EQ(qv::packVertically(&view), 50);
    EXPECT_EQ(first->y(), 0);
    EXPECT_EQ(second->y(), 20);

    // With arguments 5, 3 and 2 the first child sits at 2 and the second at 2 + 20 + 5 = 27. The
    // returned total also counts the 3 after the last child.
    EXPECT_EQ(qv::packVertically(&view, 5, 3, 2), 2 + 20 + 5 + 30 + 3);
    EXPECT_EQ(first->y(), 2);
    EXPECT_EQ(second->y(), 27);

    // Across, the second child lands at 1 + 10 + 4 = 15, and the view is set to 25 wide.
    EXPECT_EQ(qv::packHorizontally(&view, 4, 1), 1 + 14 + 14);
    EXPECT_EQ(second->x(), 15);
    EXPECT_EQ(view.width(), 25);
}

// The class searches walk both up and down the tree. The cloned QVView keeps its background colour
// and the nested label, along with its text and its dynamic "tag" property.
TEST(ViewKit, SearchesAndCopies)
{
    QVView cell;
    auto *middle = new QWidget(&cell);
    auto *label = new QLabel(QStringLiteral("deep"), middle);
    label->setProperty("tag", 7);
    EXPECT_EQ(qv::ancestorOrSelfWithClass<QVView>(label), &cell);
    QWidget loose;
    EXPECT_EQ(qv::ancestorOrSelfWithClass<QVView>(&loose), nullptr);
    EXPECT_EQ(qv::descendantOrSelfWithClass<QLabel>(&cell), label) << "two levels down";
    EXPECT_EQ(qv::findSubViewByClassName(&cell, QStringLiteral("QLabel")), label);
    EXPECT_EQ(qv::findSubViewByClassName(&cell, QStringLiteral("QLineEdit")), nullptr);

    cell.setBackgroundColor(Qt::red);
    std::unique_ptr<QWidget> copy(qv::cloneView(&cell));
    ASSERT_NE(qobject_cast<QVView *>(copy.get()), nullptr);
    EXPECT_EQ(qobject_cast<QVView *>(copy.get())->backgroundColor(), QColor(Qt::red));
    const auto *copiedLabel = copy->findChild<QLabel *>();
    ASSERT_NE(copiedLabel, nullptr);
    EXPECT_EQ(copiedLabel->text(), QStringLiteral("deep"));
    EXPECT_EQ(copiedLabel->property("tag").toInt(), 7);

    // Each level of depth adds one tab of indent and each line ends in a newline.
    EXPECT_EQ(qv::showSubviews(&cell), QStringLiteral("QVView\n\tQWidget\n\t\tQLabel\n"));
    label->hide();
    QString dump;
    // The dump starts at the given level 1, and the hidden label is listed one level deeper with
    // its own marker.
    qv::dumpView(middle, 1, dump);
    EXPECT_TRUE(dump.startsWith(QStringLiteral("--[ 1] QWidget"))) << qPrintable(dump);
    EXPECT_TRUE(dump.contains(QStringLiteral("\n****[ 2] QLabel"))) << qPrintable(dump);
}

} // namespace
