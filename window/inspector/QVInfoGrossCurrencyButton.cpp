/*
 * A tool button that shows the documents' currency code and pops up a checkable list of codes.
 * Choosing one emits currencyChosen with that code, and the pane decides what to do with it.
 * setCurrency stores both the code and the library code, and updateMenu reads them each time the
 * menu opens, so the list follows the last setCurrency.
 */
#include "window/inspector/QVInfoGrossCurrencyButton.h"

#include "recognition/QVExchangeRate.h"

#include "kit/QVLocalize.h"

#include <QMenu>

QVInfoGrossCurrencyButton::QVInfoGrossCurrencyButton(QWidget *parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAutoRaise(true);
    setCursor(Qt::ArrowCursor);
    // A click on the button leaves the keyboard focus in the gross field around it.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(qv::localize(QStringLiteral("Currency of the document")));
    setAccessibleName(qv::localize(QStringLiteral("Currency")));
    auto *choices = new QMenu(this);
    // Made when it opens: a choice rebuilds the pane, and with it this menu, while the menu is still closing.
    connect(choices, &QMenu::aboutToShow, this, &QVInfoGrossCurrencyButton::updateMenu);
    setMenu(choices);
}

void QVInfoGrossCurrencyButton::setCurrency(const QString &code, const QString &libraryCode)
{
    m_code = code;
    m_libraryCode = libraryCode;
    setText(code);
}

void QVInfoGrossCurrencyButton::updateMenu()
{
    QMenu *choices = menu();
    choices->clear();
    QStringList codes;
    // The library currency comes first, then the set code unless it is empty or the same. For
    // example, library EUR with code USD gives EUR, USD, while code EUR gives EUR once.
    for (const QString &first : {m_libraryCode, m_code})
        if (!first.isEmpty() && !codes.contains(first))
            codes.append(first);
    // This is the number of leading codes. The separator goes right after them, and the i > 0 test
    // keeps it from opening an otherwise empty head of the list.
    const qsizetype firstOnes = codes.size();
    QStringList others = QVExchangeRate::supportedCurrencyCodes();
    others.sort();
    for (const QString &other : std::as_const(others))
        if (!codes.contains(other))
            codes.append(other);
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (i == firstOnes && i > 0)
            choices->addSeparator();
        const QString choice = codes.at(i);
        // Each item's lambda holds its own copy of the code, so it emits that code even after the
        // loop moves on.
        QAction *item = choices->addAction(choice, this, [this, choice] { emit currencyChosen(choice); });
        item->setCheckable(true);
        item->setChecked(choice == m_code);
    }
}
