// Colours that must read on a dark desktop as on a light one: the outline of check boxes and radio buttons drawn
// by the program's style over Fusion, and the text colours a layout asks for by meaning.

#include "gui/widgets/IndicatorStyle.h"
#include "gui/widgets/Layout.h"
#include "gui/widgets/WidgetPalette.h"
#include "tests/support/ColourContrast.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

using testsupport::contrast;

// A dark scheme with a deep selection colour and a mid-dark field.
QPalette deepDarkPalette()
{
    QPalette palette = qv::darkDesktopPalette();
    palette.setColor(QPalette::Window, QColor(0x22, 0x20, 0x20));
    palette.setColor(QPalette::Base, QColor(0x3d, 0x3d, 0x3d));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0x12, 0x60, 0x8a));
    return palette;
}

// One indicator, unchecked, drawn on the palette's field; the image keeps what the style painted.
QImage drawnIndicator(const QStyle &style, QStyle::PrimitiveElement element, const QPalette &palette,
                      QStyle::State extra = {})
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(palette.color(QPalette::Base));
    QPainter painter(&image);
    std::unique_ptr<QStyleOption> option;
    if (element == QStyle::PE_IndicatorItemViewItemCheck) {
        auto view = std::make_unique<QStyleOptionViewItem>();
        view->checkState = Qt::Unchecked;
        option = std::move(view);
    } else {
        option = std::make_unique<QStyleOptionButton>();
    }
    option->rect = QRect(3, 3, 14, 14);
    option->palette = palette;
    option->state = QStyle::State_Enabled | QStyle::State_Off | extra;
    style.drawPrimitive(element, option.get(), &painter);
    return image;
}

// How far the indicator stands out from its field: the contrast of its strongest pixel.
double standsOut(const QImage &image, const QColor &field)
{
    double best = 1.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), field));
    return best;
}

TEST(IndicatorStyle, IndicatorsKeepAPlainOutlineOnADarkField)
{
    const QPalette dark = qv::darkDesktopPalette();
    const QColor field = dark.color(QPalette::Base);
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const IndicatorStyle ours(QStyleFactory::create(QStringLiteral("Fusion")));
    const struct {
        const char *name;
        QStyle::PrimitiveElement element;
    } cases[] = {
        {"check box", QStyle::PE_IndicatorCheckBox},
        {"radio button", QStyle::PE_IndicatorRadioButton},
        {"check box of an item view (the export sheet's columns)", QStyle::PE_IndicatorItemViewItemCheck},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(standsOut(drawnIndicator(*fusion, c.element, dark), field), 1.5) << "Fusion's own all but vanishes";
        EXPECT_GE(standsOut(drawnIndicator(ours, c.element, dark), field), 3.0);
    }
    // With the keyboard focus the outline is the selection colour's, which a deep one took into the field.
    const QPalette deep = deepDarkPalette();
    const QStyle::State focus = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    EXPECT_LT(standsOut(drawnIndicator(*fusion, QStyle::PE_IndicatorCheckBox, deep, focus), deep.color(QPalette::Base)),
              1.5);
    EXPECT_GE(standsOut(drawnIndicator(ours, QStyle::PE_IndicatorCheckBox, deep, focus), deep.color(QPalette::Base)),
              3.0);
}

TEST(IndicatorStyle, LightPalettesAndOtherStylesDrawAsTheirStyleDoes)
{
    const QPalette light = std::unique_ptr<QStyle>(QStyleFactory::create(QStringLiteral("Fusion")))->standardPalette();
    const QPalette dark = qv::darkDesktopPalette();
    for (const char *name : {"Fusion", "Windows"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<QStyle> plain(QStyleFactory::create(QString::fromLatin1(name)));
        const IndicatorStyle ours(QStyleFactory::create(QString::fromLatin1(name)));
        const bool fusion = QLatin1String(name) == QLatin1String("Fusion");
        // Fusion on the dark palette is the case above.
        for (const QPalette &palette : fusion ? QList<QPalette>{light} : QList<QPalette>{light, dark}) {
            EXPECT_EQ(drawnIndicator(ours, QStyle::PE_IndicatorCheckBox, palette),
                      drawnIndicator(*plain, QStyle::PE_IndicatorCheckBox, palette));
        }
    }
}

TEST(IndicatorStyle, LayoutTextColoursByMeaningFollowThePalette)
{
    const QByteArray ui = R"(<ui version="4.0"><widget class="QWidget" name="pane">
        <widget class="QLabel" name="hint"><property name="secondaryText" stdset="0"><bool>true</bool></property>
        </widget>
        <widget class="QLabel" name="problem"><property name="errorText" stdset="0"><bool>true</bool></property>
        </widget>
        <widget class="QLabel" name="plain"/></widget></ui>)";
    for (const QPalette &palette : {QPalette(), qv::darkDesktopPalette()}) {
        QWidget host;
        host.setPalette(palette);
        QWidget *pane = qv::loadLayoutData(ui, &host);
        ASSERT_NE(pane, nullptr);
        auto *hint = pane->findChild<QLabel *>(QStringLiteral("hint"));
        auto *problem = pane->findChild<QLabel *>(QStringLiteral("problem"));
        auto *plain = pane->findChild<QLabel *>(QStringLiteral("plain"));
        EXPECT_EQ(hint->foregroundRole(), QPalette::PlaceholderText);
        EXPECT_EQ(plain->foregroundRole(), QPalette::WindowText);
        EXPECT_EQ(problem->palette().color(QPalette::WindowText), qv::errorTextColor(palette));
        EXPECT_GE(contrast(problem->palette().color(QPalette::WindowText), palette.color(QPalette::Window)), 4.0);
    }
}

// The pixels of a widget's outer two-pixel border: its frame, without the caret inside.
QList<QRgb> border(const QImage &image)
{
    QList<QRgb> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (x < 2 || y < 2 || x >= image.width() - 2 || y >= image.height() - 2)
                pixels.append(image.pixel(x, y));
    return pixels;
}

// A text view one types into (the notes, the tags) shows the keyboard focus as a field does: Fusion frames it the
// same with the focus as without. Read-only text keeps its plain panel.
TEST(IndicatorStyle, ATextViewShowsTheKeyboardFocusAsAFieldDoes)
{
    for (const QPalette &palette : {QPalette(), qv::darkDesktopPalette()}) {
        for (const bool ours : {false, true}) {
            SCOPED_TRACE(ours ? "ours" : "Fusion");
            std::unique_ptr<QStyle> style(
                ours ? static_cast<QStyle *>(new IndicatorStyle(QStyleFactory::create(QStringLiteral("Fusion"))))
                     : QStyleFactory::create(QStringLiteral("Fusion")));
            QWidget window;
            window.setPalette(palette);
            auto *layout = new QVBoxLayout(&window);
            auto *notes = new QPlainTextEdit(&window);
            auto *other = new QLineEdit(&window);
            for (QWidget *widget : {static_cast<QWidget *>(notes), static_cast<QWidget *>(other)})
                widget->setStyle(style.get());
            layout->addWidget(notes);
            layout->addWidget(other);
            window.show();
            QApplication::setActiveWindow(&window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            other->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
            const QList<QRgb> without = border(notes->grab().toImage());
            QTest::keyClick(other, Qt::Key_Backtab);
            ASSERT_TRUE(notes->hasFocus());
            EXPECT_EQ(border(notes->grab().toImage()) != without, ours);
            notes->setReadOnly(true);
            other->setFocus();
            const QList<QRgb> readOnly = border(notes->grab().toImage());
            notes->setFocus();
            EXPECT_EQ(border(notes->grab().toImage()), readOnly);
        }
    }
}

} // namespace
