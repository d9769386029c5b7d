// The mnemonic check finds a letter planted twice in a small window, whichever kinds of owner share it, and leaves
// alone what Qt does not register: a hidden widget, a label without buddy, an escaped "&&".
#include "MnemonicCheck.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A main window with the menu bar's "&File" and "&Edit", and a content to plant owners in.
struct PlantedWindow {
    QMainWindow window;
    // Once setCentralWidget runs, the window owns the content and the layout with it.
    QWidget *content = new QWidget;
    QVBoxLayout *layout = new QVBoxLayout(content);
    PlantedWindow()
    {
        window.menuBar()->addMenu(QStringLiteral("&File"));
        window.menuBar()->addMenu(QStringLiteral("&Edit"));
        window.setCentralWidget(content);
    }
    // The label gets a line edit as buddy, because mnemonicsOf counts a label only when it has
    // one.
    QLabel *labelFor(const QString &text)
    {
        auto *label = new QLabel(text);
        auto *field = new QLineEdit;
        label->setBuddy(field);
        layout->addWidget(label);
        layout->addWidget(field);
        return label;
    }
};

TEST(MnemonicCheck, FindsALetterTakenTwiceAndOnlyWhatQtRegisters)
{
    struct Case {
        const char *name;
        std::function<void(PlantedWindow &)> plant;
        QStringList clashingKeys; // empty: no clash
    };
    const QList<Case> cases{
        {"a field's label takes the File menu's letter",
         [](PlantedWindow &w) { w.labelFor(QStringLiteral("&Feed")); },
         {QStringLiteral("Alt+F")}},
        {"two labels of one letter, in other cases",
         [](PlantedWindow &w) {
             // "&Net" and "&notes" clash as Alt+N because the mnemonic key ignores the letter's
             // case. "A&mount" takes Alt+M alone.
             w.labelFor(QStringLiteral("&Net"));
             w.labelFor(QStringLiteral("A&mount"));
             w.labelFor(QStringLiteral("&notes"));
         },
         {QStringLiteral("Alt+N")}},
        {"a button, a check box, a group box and a tab",
         [](PlantedWindow &w) {
             // "&Tax" and "&Total" share Alt+T, and "&Income" and "&Items" share Alt+I. The
             // expected list is in key order because mnemonicClashes collects them in a QMap.
             w.layout->addWidget(new QPushButton(QStringLiteral("&Tax")));
             w.layout->addWidget(new QCheckBox(QStringLiteral("&Income")));
             w.layout->addWidget(new QGroupBox(QStringLiteral("&Total")));
             auto *tabs = new QTabWidget;
             tabs->addTab(new QWidget, QStringLiteral("&Items"));
             w.layout->addWidget(tabs);
         },
         {QStringLiteral("Alt+I"), QStringLiteral("Alt+T")}},
        {"each letter once",
         [](PlantedWindow &w) {
             w.labelFor(QStringLiteral("&Date"));
             w.layout->addWidget(new QPushButton(QStringLiteral("&Pay")));
         },
         {}},
        {"a hidden label, a label without buddy and an escaped ampersand",
         [](PlantedWindow &w) {
             // "&Fee" would clash with "&File", but the hidden label is skipped. "&Free" has no
             // buddy, and "Fish && &Chips" registers only Alt+C.
             w.labelFor(QStringLiteral("&Fee"))->hide();
             w.layout->addWidget(new QLabel(QStringLiteral("&Free")));
             w.layout->addWidget(new QPushButton(QStringLiteral("Fish && &Chips")));
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh window, so owners planted by one case never reach the next.
        PlantedWindow planted;
        c.plant(planted);
        planted.window.show();
        const QStringList clashes = testsupport::mnemonicClashes(&planted.window);
        QStringList keys;
        // Only the key before the colon is compared, e.g. "Alt+F". The full clash lines are
        // printed only when the keys differ.
        for (const QString &clash : clashes)
            keys.append(clash.section(u':', 0, 0));
        EXPECT_EQ(keys, c.clashingKeys) << qPrintable(clashes.join(u'\n'));
    }
}

} // namespace
