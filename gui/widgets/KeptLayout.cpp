#include "gui/widgets/KeptLayout.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/Coercion.h"

#include <QEvent>
#include <QSplitter>
#include <QWidget>

#include <algorithm>

namespace {

// Stores the window's geometry as it changes; a child of the window, so it goes with it.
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

    QWidget *m_window;
    const QString m_key;
};

// Gives a splitter its stored sizes when it is first shown (its size is the window's then, not the layout's) and
// stores them as the user moves a handle.
class SplitterKeeper : public QObject {
public:
    SplitterKeeper(QSplitter *splitter, const QString &key, int restPane)
        : QObject(splitter), m_splitter(splitter), m_key(key), m_restPane(restPane)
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
        const int total = m_splitter->orientation() == Qt::Horizontal ? m_splitter->width() : m_splitter->height();
        // The splitter takes from the panes what the rest pane's least size needs.
        sizes[m_restPane] = std::max(total - handles - others, 0);
        m_splitter->setSizes(sizes);
    }

    QSplitter *m_splitter;
    const QString m_key;
    const int m_restPane;
    bool m_restored = false;
};

} // namespace

void KeptLayout::keepSplitter(QSplitter *splitter, const QString &key, int restPane)
{
    if (!splitter)
        return;
    new SplitterKeeper(splitter, key, restPane);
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
