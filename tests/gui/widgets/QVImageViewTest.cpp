// Image views in and out of table rows, and the label's raised attribute.

#include "gui/widgets/QVImageView.h"
#include "gui/widgets/Layout.h"
#include "gui/widgets/QVLabel.h"

#include <QGraphicsEffect>
#include <gtest/gtest.h>

namespace {

// 8×8 opaque black pixels. The centre pixel shows whether the view whitened the image.
QVImage blackSquare()
{
    QImage pixels(8, 8, QImage::Format_ARGB32);
    pixels.fill(Qt::black);
    return QVImage(pixels);
}

TEST(QVImageView, WhiteOnSelectedAndDropTargetRows)
{
    struct Case {
        const char *name;
        bool inRow;
        int style;
        bool dropTarget;
        QRgb expected;
    } const cases[] = {
        {"outside a table: as it is", false, 1, false, qRgb(0, 0, 0)},
        {"unselected row: as it is", true, 0, false, qRgb(0, 0, 0)},
        {"selected row: white", true, 1, false, qRgb(255, 255, 255)},
        {"drop target row: white", true, 0, true, qRgb(255, 255, 255)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget row;
        if (c.inRow) {
            row.setProperty("backgroundStyle", c.style);
            row.setProperty("dropTarget", c.dropTarget);
        }
        auto *view = new QVImageView(&row);
        view->setImage(blackSquare());
        // The first case sets style 1 outside a row and stays black, so the style by itself does
        // not whiten the image.
        view->setBackgroundStyle(c.style);
        EXPECT_EQ(view->tableRowView() != nullptr, c.inRow);
        // The & 0xffffff mask drops alpha, so only the colour of pixel (4,4) is compared.
        EXPECT_EQ(view->imageToDraw().image().pixel(4, 4) & 0xffffff, c.expected & 0xffffff);
        EXPECT_FALSE(view->acceptDrops());
    }
}

TEST(QVLabel, RaisedOnlyWhenTrue)
{
    // "IBraised" set to true makes a label raised. A "shadow" property set to false leaves it
    // plain.
    const QByteArray ui = R"(<ui version="4.0"><widget class="QWidget" name="root">
        <widget class="QVLabel" name="yes"><property name="IBraised" stdset="0"><bool>true</bool></property></widget>
        <widget class="QVLabel" name="no"><property name="shadow" stdset="0"><bool>false</bool></property></widget>
      </widget></ui>)";
    std::unique_ptr<QWidget> root(qv::loadLayoutData(ui));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->findChild<QVLabel *>(QStringLiteral("yes"))->isRaised());
    EXPECT_FALSE(root->findChild<QVLabel *>(QStringLiteral("no"))->isRaised());
    // A label that is not raised gets no graphics effect.
    EXPECT_EQ(root->findChild<QVLabel *>(QStringLiteral("no"))->graphicsEffect(), nullptr);
    QVLabel label;
    label.setStringValue(QString());
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_TRUE(label.testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks pass through";
}

} // namespace
