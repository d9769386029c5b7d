/*
 * Lays the filter bar's visible children out in one row from the left, 6 points apart and centred
 * vertically. Buttons, labels and line edits get their size-hint width; other views keep the width
 * they have. When the row does not fit, updateLayout caps widths by a binary search so the widest
 * views give way first, never below each view's least width. For filter buttons that least width
 * comes from assignLeastLetters and their minimumSizeHint. buttonsWidth sums the same widths, and
 * holdRoomForButtons turns the least sum into the host's minimum width.
 */
#include "window/list/QVFilterView.h"

#include "window/list/QVFilterButton.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <limits>

QVFilterView::QVFilterView(QWidget *parent) : QVView(parent)
{
    setMinimumHeight(30);
}

namespace {
constexpr double kSpacing = 6.0;

bool sizedToContents(const QWidget *view)
{
    return qobject_cast<const QAbstractButton *>(view) || qobject_cast<const QLabel *>(view) ||
           qobject_cast<const QLineEdit *>(view);
}

int wholeWidth(const QWidget *view)
{
    return sizedToContents(view) ? view->sizeHint().width() : view->width();
}

// Each filter button keeps, elided, the first letters that no other button's title starts with (one where its first
// is its own), so that two never read alike.
void assignLeastLetters(const QObjectList &children)
{
    // Hidden buttons are left out, so a hidden button's name never forces extra letters on a
    // visible one.
    QList<QVFilterButton *> buttons;
    for (QObject *child : children)
        if (auto *button = qobject_cast<QVFilterButton *>(child); button && !button->isHidden())
            buttons.append(button);
    for (QVFilterButton *button : std::as_const(buttons)) {
        const QString name = button->name();
        int letters = 1;
        const auto shared = [&](int count) {
            return std::any_of(buttons.cbegin(), buttons.cend(), [&](const QVFilterButton *other) {
                return other != button && other->name().startsWith(name.left(count), Qt::CaseInsensitive);
            });
        };
        // For "Kategorie" beside "Kontakt", "K" is shared and "Ka" is not, so both keep two
        // letters. A name that is a prefix of another, such as "Tag" beside "Tags", keeps all its
        // letters.
        while (letters < name.size() && shared(letters))
            ++letters;
        button->setLeastLetters(letters);
    }
}

// A filter button elides its name; other views keep their width.
int leastWidth(const QWidget *view)
{
    if (qobject_cast<const QVFilterButton *>(view))
        return view->minimumSizeHint().width();
    return wholeWidth(view);
}
} // namespace

void QVFilterView::updateLayout()
{
    // The letters are set first because the least widths read below come from minimumSizeHint,
    // which depends on them.
    assignLeastLetters(children());
    QList<QWidget *> views;
    QList<int> widths;
    QList<int> least;
    for (QObject *child : children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (!view || view->isHidden())
            continue;
        views.append(view);
        widths.append(wholeWidth(view));
        least.append(leastWidth(view));
    }
    // Too narrow for every button whole: the widest give way first, down to their least width, so each button
    // stays in the bar with as much of its name as fits.
    const int room = width() - int(kSpacing) * int(std::max<qsizetype>(views.size() - 1, 0));
    const auto fitted = [&](int cap) {
        int total = 0;
        for (qsizetype i = 0; i < views.size(); ++i)
            total += std::max(least[i], std::min(widths[i], cap));
        return total;
    };
    // With no cap, fitted is the natural total; widths are capped only when that total overflows
    // the room.
    if (!views.isEmpty() && fitted(std::numeric_limits<int>::max()) > room) {
        int low = 0;
        int high = *std::max_element(widths.cbegin(), widths.cend());
        while (low < high) {
            // Rounding the midpoint up lets low = cap always advance, so the loop ends with low as
            // the largest cap that fits, or 0 when even the least widths overflow. Example: widths
            // 100, 80, 40, least 50, 40, 40, room 170. Cap 65 gives 65+65+40 = 170 and cap 66
            // gives 172, so the widths become 65, 65 and 40.
            const int cap = (low + high + 1) / 2;
            if (fitted(cap) <= room)
                low = cap;
            else
                high = cap - 1;
        }
        for (qsizetype i = 0; i < views.size(); ++i)
            widths[i] = std::max(least[i], std::min(widths[i], low));
    }
    int x = 0;
    for (qsizetype i = 0; i < views.size(); ++i) {
        QWidget *view = views[i];
        // Only views sized to their contents are resized; the others keep their width and are just
        // moved.
        if (sizedToContents(view))
            view->resize(widths[i], view->sizeHint().height());
        view->move(x, (height() - view->height()) / 2);
        x += int(std::lround(view->width() + kSpacing));
    }
}

int QVFilterView::buttonsWidth(bool least) const
{
    assignLeastLetters(children());
    int x = 0;
    for (QObject *child : children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (!view || view->isHidden())
            continue;
        x += int(std::lround((least ? leastWidth(view) : wholeWidth(view)) + kSpacing));
    }
    // The spacing added after the last view is taken back; with no visible views the result is 0.
    return x > 0 ? x - int(kSpacing) : 0;
}

void QVFilterView::holdRoomForButtons()
{
    if (QWidget *host = parentWidget())
        host->setMinimumWidth(buttonsWidth(true));
}

QSize QVFilterView::sizeHint() const
{
    return {300, 30};
}

void QVFilterView::resizeEvent(QResizeEvent *event)
{
    QVView::resizeEvent(event);
    updateLayout();
}
