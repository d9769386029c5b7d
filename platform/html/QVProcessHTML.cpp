#include "platform/html/QVProcessHTML.h"

#include "platform/html/HtmlRenderJob_p.h"

#include "kit/QVAssert.h"
#include "kit/QVLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <unistd.h>

namespace {
// Printing an already loaded page takes well under a second; this only bounds a stuck renderer.
constexpr int kPrintTimeoutMs = 60000;
} // namespace

struct QVProcessHTML::Shared {
    QSemaphore loaded; // the "waiter": released once when the main frame finished or failed loading
    QSemaphore printed;
    QByteArray pdf;
    QPointer<HtmlRenderJob> job; // touched on the main thread only
};

QVProcessHTML::QVProcessHTML() : m_shared(std::make_shared<Shared>()) {}

QVProcessHTML::~QVProcessHTML() = default;

void QVProcessHTML::prepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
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

QByteArray QVProcessHTML::performWithData(const QVariant &input)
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
    // The main-thread callbacks hold the shared state weakly: a caller that gave up leaves nothing dangling.
    std::weak_ptr<Shared> weak = m_shared;
    QMetaObject::invokeMethod(
        app,
        [weak, input] {
            const std::shared_ptr<Shared> shared = weak.lock();
            if (!shared)
                return;
            auto *job = new HtmlRenderJob([weak] {
                if (const std::shared_ptr<Shared> shared = weak.lock())
                    shared->loaded.release();
            });
            shared->job = job;
            if (!job->load(input))
                shared->loaded.release();
        },
        Qt::QueuedConnection);

    if (!m_shared->loaded.tryAcquire(1, kLoadTimeoutMs))
        QVLogError(QStringLiteral("ProcessHTML: Timeout reached"));

    const QPageLayout layout = defaultPageLayout();
    QMetaObject::invokeMethod(
        app,
        [weak, layout] {
            const std::shared_ptr<Shared> shared = weak.lock();
            if (!shared)
                return;
            if (!shared->job) {
                shared->printed.release();
                return;
            }
            HtmlRenderJob *job = shared->job;
            job->clearLoadHandler();
            job->extractPDF(layout, [weak, job = QPointer<HtmlRenderJob>(job)](const QByteArray &pdf) {
                if (job)
                    job->deleteLater();
                if (const std::shared_ptr<Shared> shared = weak.lock()) {
                    shared->pdf = pdf;
                    shared->printed.release();
                }
            });
        },
        Qt::BlockingQueuedConnection);

    if (!m_shared->printed.tryAcquire(1, kPrintTimeoutMs)) {
        QVLogError(QStringLiteral("ProcessHTML: printing did not finish"));
        QMetaObject::invokeMethod(
            app,
            [weak] {
                if (const std::shared_ptr<Shared> shared = weak.lock(); shared && shared->job)
                    shared->job->deleteLater();
            },
            Qt::BlockingQueuedConnection);
        return {};
    }
    return m_shared->pdf;
}
