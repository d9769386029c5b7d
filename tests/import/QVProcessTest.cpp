// The blocking runner: the work's answer, work that returns without calling done (also when it calls it later),
// the main thread refused before any work runs, and a time limit that runs out while the work still waits.
#include <gtest/gtest.h>

#include "import/QVProcess.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Runs the call on a thread of its own (the runner refuses the main thread) and answers what it got.
QString runOffMain(const std::function<QVariant()> &call)
{
    QString answer;
    QThread *thread = QThread::create([&] {
        try {
            answer = QStringLiteral("result: ") + call().toString();
        } catch (const ProcessError &error) {
            answer = QStringLiteral("error: ") + error.name() + QStringLiteral(" / ") + error.reason();
        }
    });
    thread->start();
    thread->wait();
    delete thread;
    return answer;
}

TEST(QVProcess, AnswersWhatTheWorkReportsOrFailsByName)
{
    EXPECT_EQ(
        runOffMain([] { return QVProcess::processAsyncOperation([](const QVProcess::Done &done) { done(42); }); }),
        QStringLiteral("result: 42"));
    EXPECT_EQ(runOffMain([] { return QVProcess::processAsyncOperation([](const QVProcess::Done &) {}, 5); }),
              QStringLiteral("error: done_missing / Done needs to be called"));

    // Done called from elsewhere after the work returned does not count.
    QSemaphore returned;
    QThread *late = nullptr;
    EXPECT_EQ(runOffMain([&] {
                  return QVProcess::processAsyncOperation([&](const QVProcess::Done &done) {
                      late = QThread::create([&returned, done] {
                          returned.acquire();
                          done(7);
                      });
                      late->start();
                  });
              }),
              QStringLiteral("error: done_missing / Done needs to be called"));
    returned.release();
    late->wait();
    delete late;

    // The limit runs out while the work waits for a signal that only comes afterwards.
    // The work outlives the call: what it touches is its own, and the test waits for it before its objects go.
    auto release = std::make_shared<QSemaphore>();
    auto finished = std::make_shared<QSemaphore>();
    EXPECT_EQ(runOffMain([&] {
                  return QVProcess::processAsyncOperation(
                      [release, finished](const QVProcess::Done &done) {
                          release->acquire();
                          done(1);
                          finished->release();
                      },
                      1);
              }),
              QStringLiteral("error: timeout / Timeout reached"));
    release->release();
    finished->acquire();

    std::atomic<bool> ran{false};
    try {
        QVProcess::processAsyncOperation([&](const QVProcess::Done &done) {
            ran = true;
            done(0);
        });
        FAIL() << "the main thread was not refused";
    } catch (const ProcessError &error) {
        EXPECT_EQ(error.name(), QStringLiteral("main_thread"));
        EXPECT_EQ(error.reason(), QStringLiteral("Not allowed to run on main thread"));
    }
    EXPECT_FALSE(ran.load());
}

} // namespace
