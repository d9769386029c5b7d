// Tint buttons: field and outline colours at rest, pressed and disabled, and the menu button's plain behaviour.

#include "gui/widgets/QVTintButton.h"
#include "gui/widgets/QVButton.h"

#include "kit/Color.h"

#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Only the button is rendered, onto a transparent ARGB image, so any pixel it does not paint keeps
// alpha 0.
QImage drawnButton(QWidget *button)
{
    QImage image(button->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(QVTintButton, FieldAndOutlineColours)
{
    QVConfirmTintButton confirm;
    QVTintButton plain;
    // The confirm button goes in through a cast, so that both buttons fit one initializer list of
    // QVTintButton pointers.
    for (QVTintButton *button : {static_cast<QVTintButton *>(&confirm), &plain})
        button->resize(80, 30);
    // The confirm button is inverted: its field shows the product colour at rest and white when
    // pressed, the reverse of the plain button with its tint.
    const QRgb product = qv::ordaloColor().rgb();
    const QRgb tint = plain.tintColor().rgb();
    // (6, 6): inside the field, clear of the title and the outline. (2, 15): on the outline.
    struct Case {
        const char *name;
        QVTintButton *button;
        bool down;
        bool enabled;
        QRgb field;
        QRgb outline;
    } const cases[] = {
        {"confirm at rest: product colour field", &confirm, false, true, product, product},
        {"confirm pressed: white field", &confirm, true, true, qRgb(255, 255, 255), product},
        {"plain at rest: white field", &plain, false, true, qRgb(255, 255, 255), tint},
        {"plain pressed: tint field", &plain, true, true, tint, tint},
        {"disabled: grey outline", &plain, false, false, qRgb(255, 255, 255),
         plain.palette().color(QPalette::Disabled, QPalette::WindowText).rgb()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.button->setDown(c.down);
        c.button->setEnabled(c.enabled);
        const QImage image = drawnButton(c.button);
        // Masking with 0xffffff compares only red, green and blue, leaving alpha aside.
        EXPECT_EQ(image.pixel(6, 6) & 0xffffff, c.field & 0xffffff);
        EXPECT_EQ(image.pixel(2, 15) & 0xffffff, c.outline & 0xffffff);
        // Each case puts the button back at rest and enabled, so the next case starts from the
        // same state.
        c.button->setDown(false);
        c.button->setEnabled(true);
    }
    EXPECT_TRUE(confirm.isInverted());
    EXPECT_FALSE(plain.isInverted());
}

TEST(QVMenuButton, WithoutMenuOrDisabledItIsAPlainButton)
{
    QVMenuButton button;
    button.resize(60, 24);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 1);

    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    button.setPopUpMenu(&menu);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(menu.isVisible());

    button.setEnabled(true);
    // Once enabled with a menu set, a press alone opens the menu 6 points below the button's
    // bottom-left corner and holds the button down until the menu hides. The clicked count staying
    // at 1 shows that the menu press emits no click.
    button.show();
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(button.isDown()) << "pressed while the menu is open";
    EXPECT_EQ(menu.pos(), button.mapToGlobal(QPoint(0, button.height() + 6)));
    menu.hide();
    EXPECT_FALSE(button.isDown());
    EXPECT_EQ(clicked.size(), 1);
}

} // namespace
