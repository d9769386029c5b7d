#include "gui/widgets/KeptLayout.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/Coercion.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Moves and if need be shrinks a window whose frame is not within the available part of its screen (no further than
// its least size allows): a geometry kept on a larger screen, or one the window manager shifted by its title bar.
void fitOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen || window->isMaximized() || window->isFullScreen())
        return;
    const QRect room = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (room.contains(frame))
        return;
    const QSize decoration = frame.size() - window->size();
    const QSize size = window->size().boundedTo(room.size() - decoration).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    const QSize outer = size + decoration;
    const int x = std::clamp(frame.x(), room.left(), std::max(room.left(), room.right() + 1 - outer.width()));
    const int y = std::clamp(frame.y(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height()));
    // A top-level window is moved by its frame.
    if (QPoint(x, y) != frame.topLeft())
        window->move(x, y);
}

// Stores the window's geometry as it changes; a child of the window, so it goes with it. A window whose kept
// geometry places it partly off the screen is brought within it as it is shown.
class GeometryKeeper : public QObject {
public:
    GeometryKeeper(QWidget *window, const QString &key) : QObject(window), m_window(window), m_key(key)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            if (!m_fitted) {
                m_fitted = true;
                fitOnScreen(m_window);
                // Again once the window manager has framed and placed it.
                QTimer::singleShot(kFrameDelayMs, m_window, [window = QPointer<QWidget>(m_window)] {
                    if (window && window->isVisible())
                        fitOnScreen(window);
                });
            }
            break;
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::WindowStateChange:
            // A hidden window has not been placed by the desktop yet: its geometry says nothing.
            if (m_window->isVisible())
                store(false);
            break;
        case QEvent::Close:
            store(true);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void store(bool write)
    {
        auto &defaults = QVUserDefaults::standardUserDefaults();
        const QByteArray geometry = m_window->saveGeometry();
        if (defaults.dataForKey(m_key) != geometry)
            defaults.setObjectForKey(geometry, m_key);
        if (write)
            defaults.synchronize();
    }

    static constexpr int kFrameDelayMs = 250;
    QWidget *m_window;
    const QString m_key;
    bool m_fitted = false;
};

// Gives a splitter its stored sizes when it is first shown (its size is the window's then, not the layout's) and
// stores them as the user moves a handle.
class SplitterKeeper : public QObject {
public:
    SplitterKeeper(QSplitter *splitter, const QString &key, int restPane,
                   std::function<QList<int>(int length)> firstSizes)
        : QObject(splitter), m_splitter(splitter), m_key(key), m_restPane(restPane), m_firstSizes(std::move(firstSizes))
    {
        splitter->installEventFilter(this);
        connect(splitter, &QSplitter::splitterMoved, this, [this] {
            QVariantList sizes;
            for (int size : m_splitter->sizes())
                sizes.append(size);
            QVUserDefaults::standardUserDefaults().setObjectForKey(sizes, m_key);
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_splitter && event->type() == QEvent::Show && !m_restored) {
            m_restored = true;
            restore();
        }
        return false;
    }

private:
    void restore()
    {
        const QVariantList stored = QVUserDefaults::standardUserDefaults().arrayForKey(m_key);
        const int length = m_splitter->orientation() == Qt::Horizontal ? m_splitter->width() : m_splitter->height();
        if (stored.isEmpty() && m_firstSizes) {
            m_splitter->setSizes(m_firstSizes(length));
            return;
        }
        if (stored.size() != m_splitter->count() || m_restPane < 0 || m_restPane >= stored.size())
            return;
        QList<int> sizes;
        int others = 0;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            const int size = int(std::max<qint64>(qv::toInt(stored.at(i)), 0));
            sizes.append(size);
            if (i != m_restPane)
                others += size;
        }
        const int handles = m_splitter->handleWidth() * (m_splitter->count() - 1);
        // The splitter takes from the panes what the rest pane's least size needs.
        sizes[m_restPane] = std::max(length - handles - others, 0);
        m_splitter->setSizes(sizes);
    }

    QSplitter *m_splitter;
    const QString m_key;
    const int m_restPane;
    const std::function<QList<int>(int length)> m_firstSizes;
    bool m_restored = false;
};

} // namespace

void KeptLayout::keepSplitter(QSplitter *splitter, const QString &key, int restPane,
                              std::function<QList<int>(int length)> firstSizes)
{
    if (!splitter)
        return;
    new SplitterKeeper(splitter, key, restPane, std::move(firstSizes));
}

bool KeptLayout::keepWindowGeometry(QWidget *window, const QString &key)
{
    if (!window)
        return false;
    const QByteArray geometry = QVUserDefaults::standardUserDefaults().dataForKey(key);
    const bool restored = !geometry.isEmpty() && window->restoreGeometry(geometry);
    new GeometryKeeper(window, key);
    return restored;
}
