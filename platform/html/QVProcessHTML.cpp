#include "platform/html/QVProcessHTML.h"

#include "platform/html/HtmlRenderJob_p.h"

#include "kit/Assert.h"
#include "kit/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <algorithm>
#include <mutex>
#include <unistd.h>

namespace {
// Printing an already loaded page takes well under a second; this bounds a stuck renderer or a main thread that
// never gets back to its event loop, so the caller cannot hang for good.
constexpr int kPrintTimeoutMs = 60000;
// How often a waiting caller asks whether it is to stop.
constexpr int kStopCheckMs = 50;

enum class Wait { Done, TimedOut, Stopped };

// Takes the semaphore within the time, in short slices when the caller may stop meanwhile.
Wait acquire(QSemaphore &semaphore, int timeoutMs, const std::function<bool()> &stopped)
{
    if (!stopped)
        return semaphore.tryAcquire(1, timeoutMs) ? Wait::Done : Wait::TimedOut;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (stopped())
            return Wait::Stopped;
        if (semaphore.tryAcquire(1, int(std::min<qint64>(kStopCheckMs, deadline.remainingTime()))))
            return Wait::Done;
        if (deadline.hasExpired())
            return Wait::TimedOut;
    }
}
} // namespace

struct QVProcessHTML::Shared {
    QSemaphore loaded; // the "waiter": released once when the main frame finished or failed loading
    QSemaphore printed;
    QByteArray pdf;
};

QVProcessHTML::QVProcessHTML() : m_shared(std::make_shared<Shared>()) {}

QVProcessHTML::~QVProcessHTML() = default;

namespace {
bool s_sandboxTurnedOff = false;
} // namespace

void QVProcessHTML::prepareApplication()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        HtmlRenderJob::registerContentScheme();
        if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
            s_sandboxTurnedOff = true;
        }
    });
}

bool QVProcessHTML::sandboxTurnedOffByUs()
{
    return s_sandboxTurnedOff;
}

void QVProcessHTML::noteEngineStart()
{
    static bool s_logged = false;
    if (s_logged || qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    s_logged = true;
    QVLogWarn(sandboxTurnedOffByUs()
                  ? QStringLiteral("ProcessHTML: WebEngine sandbox turned off (running as root)")
                  : QStringLiteral("ProcessHTML: WebEngine sandbox turned off by QTWEBENGINE_DISABLE_SANDBOX"));
}

QPageSize QVProcessHTML::userPaperSize()
{
    QByteArray name = qgetenv("PAPERSIZE").trimmed().toLower();
    if (name.isEmpty()) {
        QFile file(QStringLiteral("/etc/papersize"));
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            for (const QByteArray &line : lines) {
                const QByteArray trimmed = line.trimmed().toLower();
                if (!trimmed.isEmpty() && !trimmed.startsWith('#')) {
                    name = trimmed;
                    break;
                }
            }
        }
    }
    if (name == "letter")
        return QPageSize(QPageSize::Letter);
    if (name == "legal")
        return QPageSize(QPageSize::Legal);
    if (name == "a5")
        return QPageSize(QPageSize::A5);
    if (name == "a3")
        return QPageSize(QPageSize::A3);
    return QPageSize(QPageSize::A4);
}

QPageLayout QVProcessHTML::defaultPageLayout()
{
    // 1 cm top, right and bottom, 2 cm on the left, in points.
    return QPageLayout(userPaperSize(), QPageLayout::Portrait, QMarginsF(56.7, 28.35, 28.35, 28.35),
                       QPageLayout::Point);
}

QByteArray QVProcessHTML::performWithData(const QVariant &input, PageMode mode, const std::function<bool()> &stopped)
{
    // Waiting on the main thread would block the very thread that renders: refuse instead of hanging.
    if (qv::isMainThread()) {
        QVAssertNotMainThread();
        return {};
    }
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QVLogError(QStringLiteral("ProcessHTML: rendering needs a QGuiApplication"));
        return {};
    }
    // One processor renders one item.
    QVAssertMsg(!m_used, QStringLiteral("ProcessHTML: processor reused"));
    if (m_used)
        return {};
    m_used = true;

    QObject *app = QCoreApplication::instance();
    // The main-thread steps hold the shared state weakly: a caller that gave up leaves nothing dangling. The job
    // itself is reachable from every step, so whichever step runs last can release it.
    std::weak_ptr<Shared> weak = m_shared;
    auto job = std::make_shared<QPointer<HtmlRenderJob>>();
    QMetaObject::invokeMethod(
        app,
        [weak, job, input, charset = m_headerCharset] {
            *job = new HtmlRenderJob([weak] {
                if (const std::shared_ptr<Shared> shared = weak.lock())
                    shared->loaded.release();
            });
            if (!(*job)->load(input, charset)) {
                if (const std::shared_ptr<Shared> shared = weak.lock())
                    shared->loaded.release();
            }
        },
        Qt::QueuedConnection);

    const auto dropJob = [app, job] {
        QMetaObject::invokeMethod(
            app,
            [job] {
                if (*job)
                    (*job)->deleteLater();
            },
            Qt::QueuedConnection);
    };
    const Wait load = acquire(m_shared->loaded, kLoadTimeoutMs, stopped);
    if (load == Wait::TimedOut)
        QVLogError(QStringLiteral("ProcessHTML: Timeout reached"));
    if (load == Wait::Stopped) {
        dropJob();
        return {};
    }

    const QPageLayout layout = defaultPageLayout();
    QMetaObject::invokeMethod(
        app,
        [weak, job, layout, mode] {
            const std::shared_ptr<Shared> shared = weak.lock();
            if (!shared || !*job) {
                if (*job)
                    (*job)->deleteLater();
                if (shared)
                    shared->printed.release();
                return;
            }
            auto done = [weak, job](const QByteArray &pdf) {
                if (*job)
                    (*job)->deleteLater();
                if (const std::shared_ptr<Shared> shared = weak.lock()) {
                    shared->pdf = pdf;
                    shared->printed.release();
                }
            };
            if (mode == PageMode::OnePage)
                (*job)->extractPDFAsOnePage(std::move(done));
            else
                (*job)->extractPDF(layout, std::move(done));
        },
        Qt::QueuedConnection);

    const Wait print = acquire(m_shared->printed, kPrintTimeoutMs, stopped);
    if (print != Wait::Done) {
        if (print == Wait::TimedOut)
            QVLogError(QStringLiteral("ProcessHTML: printing did not finish"));
        dropJob();
        return {};
    }
    return m_shared->pdf;
}
