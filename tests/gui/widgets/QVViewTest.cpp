// The base view's colours, layout attributes and drawing, hosting of view controllers, and the window's commit
// on close and sheet confirmation.

#include "gui/widgets/QVView.h"
#include "gui/widgets/Layout.h"
#include "gui/widgets/QVTextField.h"
#include "gui/widgets/QVViewController.h"
#include "gui/widgets/QVWindow.h"

#include "kit/Color.h"
#include "kit/LookupTranslator.h"
#include "kit/QVLocalize.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

TEST(QVView, HexColours)
{
    struct Case {
        const char *name;
        QString text;
        QColor expected; // invalid: no colour
    } const cases[] = {
        {"short with hash", QStringLiteral("#FFF"), Qt::white},
        {"short lower case", QStringLiteral("fff"), Qt::white},
        {"six digits", QStringLiteral("ffffff"), Qt::white},
        {"blanks around, mixed case", QStringLiteral("  #0a0B0c \n"),
         QColor::fromRgbF(10 / 255.f, 11 / 255.f, 12 / 255.f)},
        {"not a hex digit", QStringLiteral("#12345g"), QColor()},
        {"empty", QString(), QColor()},
        {"four digits", QStringLiteral("#abcd"), QColor()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the alpha given to the colour. Parsing trims blanks, allows an
        // optional '#', ignores case and takes three or six hex digits; anything else gives an
        // invalid colour.
        const QColor colour = QVView::colorFromHexString(c.text, 1.0);
        EXPECT_EQ(colour.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            // Comparing rgba checks alpha too, which must be the full 1.0 passed in.
            EXPECT_EQ(colour.rgba(), c.expected.rgba());
        }
    }
    // The three-digit form is normalised by doubling each digit, and the '#' is dropped.
    EXPECT_EQ(QVView::normalizeColorHexString(QStringLiteral("#abc")), QStringLiteral("aabbcc"));
    EXPECT_NEAR(QVView::colorFromHexString(QStringLiteral("000"), 0.25).alphaF(), 0.25, 1e-4);
}

// Loads a QVView with the given attribute properties at 40 x 20.
std::unique_ptr<QVView> viewWith(const QByteArray &properties, const char *viewClass = "QVView")
{
    // The class name and the property elements are spliced into a .ui document with a 40 by 20
    // geometry. qobject_cast yields null when the root is no QVView, while a subclass such as
    // QVViewFlipped passes.
    const QByteArray ui = QByteArray(R"(<ui version="4.0"><widget class=")") + viewClass +
                          R"(" name="view"><property name="geometry"><rect><x>0</x><y>0</y><width>40</width>
        <height>20</height></rect></property>)" +
                          properties + "</widget></ui>";
    return std::unique_ptr<QVView>(qobject_cast<QVView *>(qv::loadLayoutData(ui)));
}

QImage drawn(QWidget *view)
{
    // Only the view's own painting lands on a transparent image, so unpainted pixels read alpha 0.
    QImage image(view->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(QVView, LayoutAttributesInTheirOrder)
{
    // Attributes are applied in document order: the colour is set before alpha 0.5, so it keeps
    // alpha 1. The prefixed keys IBBgColor and $border are taken, and an unknown key does not stop
    // the load.
    auto view = viewWith(R"(<property name="IBBgColor" stdset="0"><string>#ff0000</string></property>
        <property name="alpha" stdset="0"><double>0.5</double></property>
        <property name="$border" stdset="0"><string>top, bottom</string></property>
        <property name="corner" stdset="0"><number>6</number></property>
        <property name="prefix" stdset="0"><string>QVSample</string></property>
        <property name="unknownKey" stdset="0"><string>x</string></property>)");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->backgroundColor().alphaF(), 1.0f) << "the colour took the alpha of its moment";
    EXPECT_EQ(view->alphaValue(), 0.5);
    EXPECT_TRUE(view->borderTop());
    EXPECT_TRUE(view->borderBottom());
    EXPECT_EQ(view->cornerRadius(), 6);
    EXPECT_EQ(view->localizationPrefix(), QStringLiteral("QVSample"));

    // With alpha first, the colour set after it takes alpha 0.5.
    auto later = viewWith(R"(<property name="alpha" stdset="0"><double>0.5</double></property>
        <property name="color" stdset="0"><string>fff</string></property>)");
    EXPECT_NEAR(later->backgroundColor().alphaF(), 0.5, 1e-4);

    // Keys spelled like the view's accessors set cornerRadius and backgroundColor; the double 4
    // reads as radius 4, and a color element gives the colour.
    auto direct = viewWith(R"(<property name="cornerRadius"><double>4</double></property>
        <property name="backgroundColor"><color><red>0</red><green>0</green><blue>255</blue></color></property>)");
    EXPECT_EQ(direct->cornerRadius(), 4);
    EXPECT_EQ(direct->backgroundColor(), QColor(Qt::blue));
}

TEST(QVView, BordersAndCorners)
{
    // A border is a line in the divider colour along the chosen edge of the 40 by 20 view: row 0
    // for top and row 19 for bottom. The middle row is never drawn on.
    const QRgb divider = qv::ordaloDividerColor().rgba();
    struct Case {
        const char *name;
        QByteArray border;
        const char *viewClass;
        bool top, bottom; // a line along the top, the bottom edge
    } const cases[] = {
        {"top and bottom", "top, bottom", "QVView", true, true},
        {"capitals draw nothing", "TOP", "QVView", false, false},
        {"left and right draw nothing", "left,right", "QVView", false, false},
        {"flipped: top lies along the bottom", "top", "QVViewFlipped", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Border names match only in lower case, and in the flipped view top is drawn on the last
        // row.
        auto view =
            viewWith(R"(<property name="border" stdset="0"><string>)" + c.border + "</string></property>", c.viewClass);
        const QImage image = drawn(view.get());
        EXPECT_EQ(image.pixel(20, 0) == divider, c.top);
        EXPECT_EQ(image.pixel(20, 19) == divider, c.bottom);
        EXPECT_NE(image.pixel(20, 10), divider);
    }

    auto square = viewWith(R"(<property name="bg" stdset="0"><string>#00ff00</string></property>)");
    // Without a corner radius the background reaches the corner pixel; with radius 6, that pixel
    // stays transparent while the centre is filled.
    EXPECT_EQ(drawn(square.get()).pixel(0, 0), qRgb(0, 255, 0));
    auto rounded = viewWith(R"(<property name="bg" stdset="0"><string>#00ff00</string></property>
        <property name="cornerradius" stdset="0"><number>6</number></property>)");
    const QImage image = drawn(rounded.get());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the corner is clipped";
    EXPECT_EQ(image.pixel(20, 10), qRgb(0, 255, 0));

    // An unreadable colour leaves backgroundColor invalid, and nothing is drawn in its place.
    auto bad = viewWith(R"(<property name="bg" stdset="0"><string>#12345g</string></property>)");
    EXPECT_FALSE(bad->backgroundColor().isValid());
    EXPECT_EQ(qAlpha(drawn(bad.get()).pixel(20, 10)), 0);
}

TEST(QVView, HostsOneViewControllerAtTheFullSize)
{
    QVView host;
    // The host is shown off screen, so its later resize reaches the hosted view.
    host.resize(300, 200);
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.show();
    auto stray = new QLabel(&host);
    QVViewController first;
    QVViewController second;
    first.setRepresentedObject(QStringLiteral("doc"));
    // Hosting parents the controller's view to the host and sizes it to the host's full 300 by
    // 200.
    host.setViewController(&first);
    EXPECT_EQ(first.view()->parentWidget(), &host);
    EXPECT_EQ(first.view()->geometry(), QRect(0, 0, 300, 200));
    Q_UNUSED(stray) // destroyed with the other subviews

    const QList<QWidget *> before = host.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Setting the same controller again leaves the children and the represented object as they
    // were.
    host.setViewController(&first);
    EXPECT_EQ(host.findChildren<QWidget *>(Qt::FindDirectChildrenOnly), before) << "the same again changes nothing";
    EXPECT_EQ(first.representedObject(), QVariant(QStringLiteral("doc")));

    // Switching to another controller clears the first one's represented object and takes its view
    // out of the host without deleting it. The new view is left as the host's only direct child.
    host.setViewController(&second);
    EXPECT_FALSE(first.representedObject().isValid());
    EXPECT_EQ(first.view()->parentWidget(), nullptr) << "taken out, still its controller's";
    EXPECT_EQ(host.findChildren<QWidget *>(Qt::FindDirectChildrenOnly), QList<QWidget *>{second.view()});
    // The hosted view follows the host's size.
    host.resize(320, 240);
    EXPECT_EQ(second.view()->geometry(), QRect(0, 0, 320, 240));
}

// A controller whose view is gone with it; its layout-less view is an empty QVView.
TEST(QVView, AHostOutlivedByItsControllerGivesTheViewBack)
{
    // The controller is declared before the host, so the host is destroyed first and must hand the
    // view back unparented for it to survive with its controller.
    QVViewController controller;
    {
        QVView host;
        host.setViewController(&controller);
    }
    ASSERT_NE(controller.viewIfLoaded(), nullptr);
    EXPECT_EQ(controller.viewIfLoaded()->parentWidget(), nullptr);
}

TEST(QVWindow, ClosingCommitsTheEditAndSheetsConfirmWithZero)
{
    QVWindow window;
    auto *field = new QVTextField();
    window.setCentralWidget(field);
    QString committed;
    // The lambda records the text when editing ends, which closing the window must trigger while
    // the focus is still on the field.
    QObject::connect(field, &QLineEdit::editingFinished, [&] { committed = field->text(); });
    field->setFocus();
    field->setText(QStringLiteral("typed"));
    window.show();
    window.close();
    EXPECT_EQ(committed, QStringLiteral("typed"));
    EXPECT_EQ(window.focusWidget(), field) << "the focus stays where it was";

    QVWindow parent;
    auto *sheet = new QVWindow();
    // −1 marks that the handler has not run yet, telling it apart from the 0 that a confirmed
    // sheet returns.
    int code = -1;
    // Beginning a sheet makes it modal and attached to the parent; confirming calls the handler
    // with 0, hides the sheet and detaches it.
    parent.beginSheet(sheet, [&code](int returnCode) { code = returnCode; });
    EXPECT_TRUE(sheet->isModal());
    EXPECT_EQ(parent.attachedSheet(), sheet);
    sheet->doConfirmSheet(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(parent.attachedSheet(), nullptr);
    // The description names the class and the title, which is empty here.
    EXPECT_EQ(parent.description(), QStringLiteral("<QVWindow: title=>"));
}

TEST(QVView, MenusAskingForItAndToolbarItemsAreLocalised)
{
    // Loading runs in German, and the language goes back to English right after, before any
    // assertion can end the test early and leave German in place for later tests.
    ASSERT_TRUE(qv::setLocalizationLanguage(QStringLiteral("de")));
    // The menu with an IBPREFIX attribute is translated, the one with localize false keeps its
    // title, and the toolbar action, which has no attribute, is translated.
    const QByteArray ui = R"(<ui version="4.0"><widget class="QMainWindow" name="window">
        <widget class="QWidget" name="central"/>
        <widget class="QMenuBar" name="bar">
          <widget class="QMenu" name="asked"><property name="title"><string>Cancel</string></property>
            <property name="IBPREFIX" stdset="0"><string>QVSample</string></property></widget>
          <widget class="QMenu" name="plain"><property name="title"><string>Cancel</string></property>
            <property name="localize" stdset="0"><bool>false</bool></property></widget>
          <addaction name="asked"/><addaction name="plain"/>
        </widget>
        <widget class="QToolBar" name="tools"><addaction name="item"/></widget>
        <action name="item"><property name="text"><string>Cancel</string></property></action>
      </widget></ui>)";
    std::unique_ptr<QWidget> window(qv::loadLayoutData(ui));
    qv::setLocalizationLanguage(QStringLiteral("en"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->findChild<QMenu *>(QStringLiteral("asked"))->title(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(window->findChild<QMenu *>(QStringLiteral("plain"))->title(), QStringLiteral("Cancel"));
    EXPECT_EQ(window->findChild<QAction *>(QStringLiteral("item"))->text(), QStringLiteral("Abbrechen"));
}

TEST(QVView, LoadedViewsAndWindowsAreLocalised)
{
    ASSERT_TRUE(qv::setLocalizationLanguage(QStringLiteral("de")));
    // In a QVWindow loaded with a QVView inside, both the window title and the label's text are
    // translated.
    const QByteArray ui = R"(<ui version="4.0"><widget class="QVWindow" name="window">
        <property name="windowTitle"><string>Cancel</string></property>
        <widget class="QVView" name="content">
          <widget class="QLabel" name="label"><property name="text"><string>Cancel</string></property>
            <property name="toolTip"><string>OK</string></property></widget>
        </widget></widget></ui>)";
    std::unique_ptr<QWidget> window(qv::loadLayoutData(ui));
    qv::setLocalizationLanguage(QStringLiteral("en"));
    ASSERT_NE(window, nullptr);
    const auto *label = window->findChild<QLabel *>(QStringLiteral("label"));
    EXPECT_EQ(label->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Abbrechen"));
}

} // namespace

// A sheet's or window's contents whose root is a plain widget are localised whole by the walk, combo box items
// too; their attributes are never translated, though Qt's loader translates every text with the translators
// installed (even when told not to), and their menus still follow their own attributes.
TEST(QVView, APlainRootIsLocalisedWholeAndItsAttributesAreNot)
{
    ASSERT_TRUE(qv::setLocalizationLanguage(QStringLiteral("de")));
    // LookupTranslator goes onto the application, so Qt's loader translates the texts while it
    // loads.
    ASSERT_TRUE(LookupTranslator::installForApplication());
    const QByteArray ui = R"(<ui version="4.0"><widget class="QWidget" name="QVSampleController">
        <property name="windowTitle"><string>Cancel</string></property>
        <widget class="QLabel" name="label"><property name="text"><string>Cancel</string></property>
          <property name="defaultsKey" stdset="0"><string>Cancel</string></property></widget>
        <widget class="QComboBox" name="choice"><item><property name="text"><string>Export…</string></property></item></widget>
        <widget class="QMenu" name="plain"><property name="title"><string>Cancel</string></property>
          <property name="localize" stdset="0"><bool>false</bool></property></widget>
      </widget></ui>)";
    std::unique_ptr<QWidget> root(qv::loadLayoutData(ui));
    qv::setLocalizationLanguage(QStringLiteral("en"));
    // Every QTranslator under the application is removed and deleted before the first assertion,
    // so no translator outlasts the test, even when the load fails.
    for (QTranslator *installed : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->windowTitle(), QStringLiteral("Abbrechen"));
    const auto *label = root->findChild<QLabel *>(QStringLiteral("label"));
    EXPECT_EQ(label->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(label->property("defaultsKey").toString(), QStringLiteral("Cancel"));
    EXPECT_EQ(root->findChild<QComboBox *>(QStringLiteral("choice"))->itemText(0), QStringLiteral("Exportieren…"));
    EXPECT_EQ(root->findChild<QMenu *>(QStringLiteral("plain"))->title(), QStringLiteral("Cancel"));
}
