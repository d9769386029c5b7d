/*
 * Runs scripts and calls to global functions in one QJSEngine, each under a Watchdog that
 * interrupts the engine from its own thread when the run outlasts the time limit or grows the
 * process's resident size past the growth limit. eval, evalFromURL and call first clear the last
 * exception. They then run the engine inside a scope whose end stops and joins the watchdog. A
 * stop, a thrown value or an Error result goes to handleException, which records the exception and
 * a description with its line, logs it and tells the delegate. Console output comes back through
 * consoleMessage.
 */
#include "scripting/QVJavascript.h"

#include "scripting/JavascriptConsole.h"

#include "kit/Log.h"

#include <QFile>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

using Level = qv::log::Level;

namespace {

// The resident size of the process, from /proc/self/statm; 0 when it cannot be read.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm is the resident set in pages; with "2500 1200 …" and 4096-byte
    // pages this gives 1200 × 4096 = 4,915,200 bytes.
    return fields.size() > 1 ? fields[1].toLongLong() * qint64(::sysconf(_SC_PAGESIZE)) : 0;
}

// Watches one evaluation from a thread of its own and interrupts the engine (the one thing the engine allows from
// another thread) when it runs past its time or the process grows past its bound.
class Watchdog {
public:
    Watchdog(QJSEngine &engine, int timeLimitMilliseconds, qint64 growthLimitBytes)
        : m_engine(engine), m_thread([this, timeLimitMilliseconds, growthLimitBytes] {
              // The baseline is read on the watchdog thread as it starts; when it reads 0, the
              // growth check is skipped for the whole run and only the time limit applies.
              const qint64 start = residentBytes();
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMilliseconds);
              // The lock is held while the limits are checked; wait_for releases it during each 50
              // ms pause, so the destructor can set m_done and wake the thread.
              std::unique_lock lock(m_mutex);
              while (!m_done) {
                  if (std::chrono::steady_clock::now() >= deadline) {
                      // With the default 30000 ms this reads "it ran longer than 30 seconds".
                      m_reason = QStringLiteral("it ran longer than %1 seconds").arg(timeLimitMilliseconds / 1000.0);
                      break;
                  }
                  if (start > 0 && residentBytes() - start > growthLimitBytes) {
                      // The shift turns bytes into MB: the default 1024 × 1024 × 1024 gives "more
                      // than 1024 MB".
                      m_reason = QStringLiteral("it used more than %1 MB").arg(growthLimitBytes >> 20);
                      break;
                  }
                  m_wake.wait_for(lock, std::chrono::milliseconds(50));
              }
              // When the loop ended because the destructor set m_done, the run is already over and
              // nothing is interrupted.
              if (!m_done)
                  m_engine.setInterrupted(true);
          })
    {
    }
    // m_done is set under the lock and the thread is woken so it does not sleep out its pause.
    // After the join, the interrupt flag is cleared so the next run on the same engine is not
    // stopped at once.
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
        m_engine.setInterrupted(false);
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    // Why the evaluation was stopped; empty when it was not.
    QString reason()
    {
        // The watchdog thread writes m_reason, so it is read under the same mutex.
        std::lock_guard lock(m_mutex);
        return m_reason;
    }

private:
    QJSEngine &m_engine;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    QString m_reason;
    // Declared last so that the mutex, condition variable and flags already exist when the thread
    // starts using them.
    std::thread m_thread;
};

} // namespace

// m_lastException starts undefined, so hasException is false until something is thrown.
QVJavascript::QVJavascript(QObject *parent)
    : QObject(parent), m_console(std::make_unique<JavascriptConsole>(this)), m_lastException(QJSValue::UndefinedValue)
{
    // Scripts written for other hosts look for these.
    m_engine.evaluate(QStringLiteral("if (typeof global === 'undefined') { this.global = this; }"));
    m_engine.evaluate(QStringLiteral("if (typeof window === 'undefined') { this.window = this; }"));
    m_engine.globalObject().setProperty(QStringLiteral("console"), m_engine.newQObject(m_console.get()));
    // The engine owns what newQObject gives it unless told otherwise; the console is ours.
    QJSEngine::setObjectOwnership(m_console.get(), QJSEngine::CppOwnership);
    // A call from outside reports no exception of a thrown non-Error value: calls go through a catching wrapper.
    m_caller = m_engine.evaluate(QStringLiteral(
        "(function (f, args) { try { return { value: f.apply(this, args) }; } catch (e) { return { error: e }; } })"));
}

QVJavascript::~QVJavascript() = default;

std::unique_ptr<QVJavascript> QVJavascript::javascript()
{
    return std::make_unique<QVJavascript>();
}

std::unique_ptr<QVJavascript> QVJavascript::javascriptFromBundleByName(const QString &name,
                                                                       QVJavascriptProtocol *delegate)
{
    // The delegate is set before the resource is evaluated, so console output and exceptions while
    // loading reach it. The context is answered even when the resource fails; a raised exception
    // stays readable through lastException.
    auto javascript = std::make_unique<QVJavascript>();
    javascript->setDelegate(delegate);
    javascript->evalFromURL(QUrl(QStringLiteral("qrc:/javascript/%1.js").arg(name)));
    return javascript;
}

std::optional<QJSValue> QVJavascript::evalFromURL(const QUrl &url)
{
    m_lastException = QJSValue(QJSValue::UndefinedValue);
    m_lastExceptionDescription.clear();
    // "qrc:/javascript/a.js" becomes the resource path ":/javascript/a.js". Other URLs go through
    // toLocalFile, which gives an empty text for a non-file URL, refused just below.
    const QString path = url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : url.toLocalFile();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString script = QString::fromUtf8(file.readAll());
    // An empty file answers none without recording an exception.
    if (script.isEmpty())
        return std::nullopt;
    return evaluate(script, url.toString());
}

std::optional<QJSValue> QVJavascript::eval(const QString &script, const QString &source)
{
    m_lastException = QJSValue(QJSValue::UndefinedValue);
    m_lastExceptionDescription.clear();
    if (script.isEmpty())
        return std::nullopt;
    return evaluate(script, source);
}

// Does not clear the last exception itself; each caller does that first.
std::optional<QJSValue> QVJavascript::evaluate(const QString &script, const QString &source)
{
    // A non-null trace list is how the engine tells a thrown value (even `throw 42`) from a result.
    QStringList stackTrace;
    QJSValue result;
    QString stopped;
    {
        // The watchdog lives only for this scope. Its reason is read before its destructor joins
        // the thread and clears the interrupt, so the result is examined with the engine usable
        // again.
        Watchdog watchdog(m_engine, m_timeLimitMilliseconds, m_growthLimitBytes);
        result = m_engine.evaluate(script, source, 1, &stackTrace);
        stopped = watchdog.reason();
    }
    // A stop takes precedence over whatever the interrupted engine returned, and is reported with
    // no trace.
    if (!stopped.isEmpty()) {
        handleException(QJSValue(QStringLiteral("The script was stopped: %1").arg(stopped)), {});
        return std::nullopt;
    }
    if (!stackTrace.isEmpty() || result.isError()) {
        handleException(result, stackTrace);
        return std::nullopt;
    }
    return result;
}

QJSValue QVJavascript::call(const QString &name, const QJSValueList &arguments)
{
    m_lastException = QJSValue(QJSValue::UndefinedValue);
    m_lastExceptionDescription.clear();
    // The arguments are copied into a JS array so the wrapper can pass them to apply.
    QJSValue list = m_engine.newArray(uint(arguments.size()));
    for (int i = 0; i < arguments.size(); ++i)
        list.setProperty(quint32(i), arguments[i]);
    QJSValue outcome;
    QString stopped;
    {
        Watchdog watchdog(m_engine, m_timeLimitMilliseconds, m_growthLimitBytes);
        // A name with no global function gives undefined, whose apply throws inside the wrapper's
        // try, so it is reported as an exception.
        outcome = m_caller.call({m_engine.globalObject().property(name), list});
        stopped = watchdog.reason();
    }
    if (!stopped.isEmpty()) {
        handleException(QJSValue(QStringLiteral("The script was stopped: %1").arg(stopped)), {});
        return QJSValue(QJSValue::UndefinedValue);
    }
    // The wrapper adds "error" only when something was thrown, so the key's presence, not its
    // value, marks a throw; even `throw 0` is caught here.
    if (outcome.hasOwnProperty(QStringLiteral("error"))) {
        handleException(outcome.property(QStringLiteral("error")), {});
        return QJSValue(QJSValue::UndefinedValue);
    }
    return outcome.property(QStringLiteral("value"));
}

void QVJavascript::handleException(const QJSValue &exception, const QStringList &stackTrace)
{
    m_lastException = exception;
    // The line: an Error knows its own; a thrown plain value only through the trace ("function:line:column:file").
    QString line = exception.isError() ? exception.property(QStringLiteral("lineNumber")).toString() : QString();
    if ((line.isEmpty() || line == QLatin1String("undefined")) && !stackTrace.isEmpty())
        line = stackTrace.constFirst().section(QLatin1Char(':'), 1, 1);
    m_lastExceptionDescription = exception.toString();
    // "undefined" and "-1" mean the line is unknown, so no "(line …)" is added.
    if (!line.isEmpty() && line != QLatin1String("undefined") && line != QLatin1String("-1"))
        m_lastExceptionDescription += QStringLiteral(" (line %1)").arg(line);
    // The exception and its description are recorded before this check, so lastException works
    // even when error logging is off; only the log and the delegate depend on it.
    if (!qv::log::enabled(Level::Error))
        return;
    QVLogError(QStringLiteral("JS Exception: %1").arg(m_lastExceptionDescription));
    if (m_delegate)
        m_delegate->log(m_lastExceptionDescription, this);
}

void QVJavascript::consoleMessage(int level, const QString &message)
{
    // The console passes the level as an int. Debug, Info and Warning get their own prefix, and
    // any other value logs as an error. The delegate gets the message without the prefix, and only
    // when the log admits the level.
    const auto logLevel = Level(level);
    if (!qv::log::enabled(logLevel))
        return;
    switch (logLevel) {
    case Level::Debug:
        QVLogDebug(QStringLiteral("JS.log:   %1").arg(message));
        break;
    case Level::Info:
        QVLogInfo(QStringLiteral("JS.info:  %1").arg(message));
        break;
    case Level::Warning:
        QVLogWarn(QStringLiteral("JS.warn:  %1").arg(message));
        break;
    default:
        QVLogError(QStringLiteral("JS.error: %1").arg(message));
        break;
    }
    if (m_delegate)
        m_delegate->log(message, this);
}
