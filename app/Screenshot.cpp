#include "app/Screenshot.h"
#include "kit/AtomicSaveFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {
// Polls for two minutes at most: a report preview lays its pages out on a background queue first, slowly on a
// busy machine.
constexpr int kTickMs = 100;
constexpr int kMaxTicks = 1200;
// A quit after launch measures the start: its checks are asked often, so the run ends close to the moment.
constexpr int kQuitTickMs = 5;

QList<std::function<bool()>> &readyChecks()
{
    static QList<std::function<bool()>> checks;
    return checks;
}

QList<std::function<bool()>> &launchChecks()
{
    static QList<std::function<bool()>> checks;
    return checks;
}

bool isShootable(const QWidget *widget)
{
    if (!widget || !widget->isVisible() || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}
} // namespace

void Screenshot::addReadyCheck(std::function<bool()> ready)
{
    readyChecks().append(std::move(ready));
}

void Screenshot::addLaunchCheck(std::function<bool()> ready)
{
    launchChecks().append(ready);
    readyChecks().append(std::move(ready));
}

QWidget *Screenshot::frontWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget(); isShootable(modal))
        return modal;
    if (QWidget *active = QApplication::activeWindow(); isShootable(active))
        return active;
    QWidget *last = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // A sheet shown on a window comes before it.
        if (isShootable(widget) && (!last || widget->windowModality() != Qt::NonModal))
            last = widget;
    }
    return last;
}

Screenshot::Screenshot(QString path, QObject *parent) : QObject(parent), m_path(std::move(path))
{
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &Screenshot::tick);
}

void Screenshot::start()
{
    if (m_done || m_timer.isActive())
        return;
    m_ticks = 0;
    m_timer.start();
}

void Screenshot::quitWhenReady()
{
    if (m_done || m_timer.isActive())
        return;
    m_quitOnly = true;
    m_ticks = 0;
    m_timer.setInterval(kQuitTickMs);
    m_timer.start();
}

void Screenshot::tick()
{
    if (m_quitOnly) {
        const bool late = ++m_ticks > kMaxTicks * kTickMs / kQuitTickMs;
        for (const auto &ready : launchChecks())
            if (!ready() && !late)
                return;
        if (late)
            std::fprintf(stderr, "%s: --quit-after-launch: the window did not get ready\n",
                         qPrintable(QCoreApplication::applicationName()));
        m_timer.stop();
        m_done = true;
        QCoreApplication::exit(0);
        return;
    }
    if (++m_ticks > kMaxTicks) {
        finish(kFailureStatus, m_candidate ? QStringLiteral("the front window did not get ready")
                                           : QStringLiteral("no window is shown"));
        return;
    }
    QWidget *front = frontWindow();
    const bool exposed = front && front->windowHandle() && front->windowHandle()->isExposed();
    // The same window in front on two ticks in a row: the launch has stopped changing what is shown.
    const bool settled = exposed && front == m_candidate;
    m_candidate = exposed ? front : nullptr;
    if (!settled)
        return;
    for (const auto &ready : readyChecks())
        if (!ready())
            return;
    m_timer.stop();
    const QImage picture = front->grab().toImage();
    AtomicSaveFile file(m_path);
    if (picture.isNull() || !file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
        finish(kFailureStatus, QStringLiteral("cannot write the picture to %1").arg(m_path));
        return;
    }
    // A sheet runs its own loop until it is closed; closing it lets the run end.
    if (front->windowModality() != Qt::NonModal)
        front->close();
    finish(0);
}

void Screenshot::finish(int status, const QString &problem)
{
    m_timer.stop();
    m_done = true;
    if (!problem.isEmpty())
        std::fprintf(stderr, "%s: --screenshot: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(problem));
    QCoreApplication::exit(status);
}
