/*
 * Shapes log lines and installs an spdlog rotating file sink that writes them. SpdlogFormatter
 * turns each spdlog message back into a level, function, text and time and hands it to
 * QVLogFormatter::formatMessage. addFileLogger opens the sink under s_setupLock. rebuildLogger
 * then publishes a new logger through an atomic shared pointer and points qv::log's sink at
 * spdlogSink, so QVLog calls reach spdlog. removeAllLoggers reverses this, and
 * getLogFilesContentWithMaxSize reads the rotated files back.
 */
#include "kit/QVLogFormatter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <spdlog/formatter.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// Indexed by int(level), clamped to 0..4 in formatMessage, so the order must follow the Level
// values from Error to Verbose.
const char *const s_fileMarks[] = {"E|*** ", "W|**  ", "I|*   ", "D|    ", "V|    "};
const char *const s_consoleMarks[] = {"❌ E|*** ", "🔶 W|**  ", "🔷 I|*   ", "◾️ D|    ", "◽️ V|    "};

// Atomic because setAppStartCounter and the formatting of the banner may run on different threads.
std::atomic<qint64> s_appStartCounter{0};

// critical folds into Error, and trace, off and anything else into Verbose, so only the five
// levels reach formatMessage.
qv::log::Level fromSpdlog(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::critical:
    case spdlog::level::err:
        return qv::log::Level::Error;
    case spdlog::level::warn:
        return qv::log::Level::Warning;
    case spdlog::level::info:
        return qv::log::Level::Info;
    case spdlog::level::debug:
        return qv::log::Level::Debug;
    default:
        return qv::log::Level::Verbose;
    }
}

spdlog::level::level_enum toSpdlog(qv::log::Level level)
{
    switch (level) {
    case qv::log::Level::Error:
        return spdlog::level::err;
    case qv::log::Level::Warning:
        return spdlog::level::warn;
    case qv::log::Level::Info:
        return spdlog::level::info;
    case qv::log::Level::Debug:
        return spdlog::level::debug;
    case qv::log::Level::Verbose:
        return spdlog::level::trace;
    }
    // Reached only for a value outside the enumerators.
    return spdlog::level::trace;
}

// spdlog's side of our formatter. Each sink owns a clone; all clones share one QVLogFormatter, whose
// logger count follows them. Lines are formatted on the logging thread (the logger is synchronous),
// so the thread-local queue label is the caller's.
class SpdlogFormatter final : public spdlog::formatter {
public:
    explicit SpdlogFormatter(std::shared_ptr<QVLogFormatter> formatter) : m_formatter(std::move(formatter))
    {
        // Every instance, clones included, counts once on the shared formatter and uncounts in its
        // destructor.
        m_formatter->didAddToLogger();
    }
    ~SpdlogFormatter() override { m_formatter->willRemoveFromLogger(); }

    void format(const spdlog::details::log_msg &msg, spdlog::memory_buf_t &dest) override
    {
        // spdlog's time point becomes milliseconds since the epoch; anything finer is dropped
        // before QDateTime is built.
        const qint64 millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(msg.time.time_since_epoch()).count();
        const QString message = QString::fromUtf8(msg.payload.data(), qsizetype(msg.payload.size()));
        const QByteArray line = m_formatter
                                    ->formatMessage(fromSpdlog(msg.level), msg.source.funcname, message,
                                                    QDateTime::fromMSecsSinceEpoch(millis))
                                    .toUtf8();
        // formatMessage gives the line without its break, so the newline is added here.
        dest.append(line.constData(), line.constData() + line.size());
        dest.push_back('\n');
    }

    // The clone shares the same QVLogFormatter rather than a copy, so its logger count grows with
    // each clone.
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<SpdlogFormatter>(m_formatter); }

private:
    std::shared_ptr<QVLogFormatter> m_formatter;
};

// The installed loggers. A new logger replaces the old one as a whole, so a line being written on
// another thread keeps its logger alive and never sees a half-changed sink list.
std::mutex s_setupLock;
std::shared_ptr<spdlog::logger> s_logger;
std::shared_ptr<spdlog::sinks::sink> s_fileSink;
QVLogFormatter::FileLogger s_fileLogger;

void spdlogSink(qv::log::Level level, const char *function, const QString &message)
{
    // With no logger installed, the line is dropped here.
    const std::shared_ptr<spdlog::logger> logger = std::atomic_load(&s_logger);
    if (!logger)
        return;
    const QByteArray text = message.toUtf8();
    logger->log(spdlog::source_loc{nullptr, 0, function}, toSpdlog(level),
                spdlog::string_view_t(text.constData(), size_t(text.size())));
}

// Called with s_setupLock held.
void rebuildLogger()
{
    // The file sink is the only sink; with none, the logger is cleared and qv::log falls back to
    // standard error.
    std::vector<spdlog::sink_ptr> sinks;
    if (s_fileSink)
        sinks.push_back(s_fileSink);
    if (sinks.empty()) {
        qv::log::setSink(nullptr);
        std::atomic_store(&s_logger, std::shared_ptr<spdlog::logger>());
        return;
    }
    auto logger = std::make_shared<spdlog::logger>("ordalo", sinks.begin(), sinks.end());
    // Lines below info (debug, trace) are dropped by the logger itself.
    logger->set_level(spdlog::level::info);
    // Every line reaches the file before the call returns: a crash right after an error loses nothing.
    logger->flush_on(spdlog::level::info);
    std::atomic_store(&s_logger, logger);
    // The sink is switched only after the new logger is stored, so the first line routed to
    // spdlogSink already finds it.
    qv::log::setSink(&spdlogSink);
}

QString applicationFolderName()
{
    const QString name = QCoreApplication::applicationName();
    // Without an application name set, the product name compiled in is used for both folder and
    // file name.
    return name.isEmpty() ? QStringLiteral(ORDALO_PRODUCT_NAME) : name;
}

} // namespace

// With baseName "Ordalo.log", stem is "Ordalo" and suffix ".log": index 0 is "Ordalo.log", 1 is
// "Ordalo.1.log", 2 is "Ordalo.2.log". The order is current file first; absent files are left out.
QStringList QVLogFormatter::FileLogger::logFilePaths() const
{
    QStringList paths;
    if (!isValid())
        return paths;
    const QFileInfo base(baseName);
    const QString stem = base.completeBaseName();
    // A base name without a suffix gives "Ordalo.1", with no trailing dot.
    const QString suffix = base.suffix().isEmpty() ? QString() : QLatin1Char('.') + base.suffix();
    for (int index = 0; index < kMaximumFileCount; ++index) {
        const QString name = index == 0 ? baseName : QStringLiteral("%1.%2%3").arg(stem).arg(index).arg(suffix);
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isFile())
            paths.append(path);
    }
    return paths;
}

QVLogFormatter::QVLogFormatter(int mode) : m_mode(mode)
{
    // Only the console form measures from a start; in file mode m_startDate stays invalid and is
    // never read.
    if (m_mode == ConsoleMode)
        m_startDate = QDateTime::currentDateTime();
}

QString QVLogFormatter::stringFromDate(const QDateTime &date) const
{
    return date.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss:zzz"));
}

QString QVLogFormatter::queueField()
{
    // Order of choice: the thread's queue label, then its QThread object name, then "MAIN".
    QString name = qv::log::queueLabel();
    if (name.isEmpty()) {
        if (const QThread *thread = QThread::currentThread())
            name = thread->objectName();
    }
    if (name.isEmpty())
        name = QStringLiteral("MAIN");
    return QLatin1Char('[') + name + QLatin1Char(']');
}

QString QVLogFormatter::formatMessage(qv::log::Level level, const char *function, const QString &message,
                                      const QDateTime &time) const
{
    // The banner ignores level, function and `time`: it takes the current UTC time and the launch
    // counter.
    if (message.isEmpty()) {
        // The start banner: five lines that stand out between launches. The date in the platform's
        // default text form, in UTC.
        return QStringLiteral(":\n:\n: <---------------------------------- %1 (%2)\n:\n:")
            .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss '+0000'")))
            .arg(s_appStartCounter.load());
    }
    // A level outside 0..4 takes the nearest mark instead of reading past the tables.
    const int index = qBound(0, int(level), 4);
    const QString functionName = QString::fromUtf8(function ? function : "");
    if (m_mode == ConsoleMode) {
        // Started at 10:00:00.000 and logged at 10:00:01.234, this gives 1.234, printed as
        // "1.234".
        const double seconds = m_startDate.msecsTo(time) / 1000.0;
        return QStringLiteral("%1 %2 %3 %4 %5")
            .arg(QString::fromUtf8(s_consoleMarks[index]), QString::asprintf("%.3f", seconds), queueField(),
                 functionName, message);
    }
    // Only error lines name their function in the file form; the console form always includes it.
    const QString text = level == qv::log::Level::Error ? functionName + QLatin1Char(' ') + message : message;
    return stringFromDate(time) + QLatin1Char(' ') + QLatin1String(s_fileMarks[index]) + QLatin1Char(' ') +
           queueField() + QLatin1Char(' ') + text;
}

void QVLogFormatter::setAppStartCounter(qint64 counter)
{
    s_appStartCounter.store(counter);
}

QString QVLogFormatter::logFolder()
{
    // XDG: a relative XDG_STATE_HOME is invalid and must be ignored.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A missing, empty or relative XDG_STATE_HOME gives ~/.local/state.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QLatin1Char('/') + applicationFolderName() + QStringLiteral("/log"));
}

QVLogFormatter::FileLogger QVLogFormatter::addFileLogger()
{
    return addFileLogger(logFolder());
}

QVLogFormatter::FileLogger QVLogFormatter::addFileLogger(const QString &folder)
{
    FileLogger logger{folder, applicationFolderName() + QStringLiteral(".log")};
    // On failure the previous sink and file logger stay as they were; only an invalid FileLogger
    // comes back.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "Cannot create the log folder %s\n", folder.toLocal8Bit().constData());
        return {};
    }
    // Log lines name documents and senders: the folder is the user's alone.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The lock is taken only after the folder work and covers sink creation, the stored file
    // logger and the rebuild together.
    std::lock_guard<std::mutex> lock(s_setupLock);
    try {
        // max_files counts the files besides the current one; rotating on open starts a new file at each
        // launch (only when the current file is not empty).
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            QDir(folder).filePath(logger.baseName).toStdString(), size_t(kMaximumFileSize),
            size_t(kMaximumFileCount - 1), true);
        // Each file sink gets its own FileMode formatter, kept alive by the SpdlogFormatter and
        // its clones.
        sink->set_formatter(std::make_unique<SpdlogFormatter>(std::make_shared<QVLogFormatter>(FileMode)));
        // The old sink is replaced only once the new file is open; if opening throws, the old one
        // keeps working.
        s_fileSink = sink;
    } catch (const spdlog::spdlog_ex &error) {
        std::fprintf(stderr, "Cannot open the log file in %s: %s\n", folder.toLocal8Bit().constData(), error.what());
        return {};
    }
    s_fileLogger = logger;
    // Rebuilt after s_fileLogger is set, so a fileLogger caller never sees the new logger without
    // its files.
    rebuildLogger();
    return logger;
}

QVLogFormatter::FileLogger QVLogFormatter::fileLogger()
{
    std::lock_guard<std::mutex> lock(s_setupLock);
    return s_fileLogger;
}

void QVLogFormatter::removeAllLoggers()
{
    std::lock_guard<std::mutex> lock(s_setupLock);
    // With the sink gone, rebuildLogger clears the logger and points qv::log back at standard
    // error.
    s_fileSink.reset();
    s_fileLogger = {};
    rebuildLogger();
}

QString QVLogFormatter::getLogFilesContentWithMaxSize(qsizetype maxSize)
{
    // The file logger is copied under the lock; the files are then read without holding it.
    return getLogFilesContentWithMaxSize(fileLogger(), maxSize);
}

QString QVLogFormatter::getLogFilesContentWithMaxSize(const FileLogger &logger, qsizetype maxSize)
{
    // A zero or negative size gives an empty text without touching the files.
    if (maxSize <= 0)
        return {};
    const QStringList newestFirst = logger.logFilePaths();
    QString text;
    // Walking the newest-first list backwards joins oldest first (Ordalo.2.log, Ordalo.1.log,
    // Ordalo.log), so the newest lines come last and survive the cut.
    for (qsizetype i = newestFirst.size() - 1; i >= 0; --i) {
        QFile file(newestFirst.at(i));
        if (!file.open(QIODevice::ReadOnly))
            continue; // an unreadable file must not stop the excerpt
        const QByteArray bytes = file.readAll();
        if (!bytes.isEmpty())
            text += QString::fromUtf8(bytes);
    }
    if (text.size() <= maxSize)
        return text;
    // The size counts UTF-16 units: with 10 units and maxSize 4, the last 4 are kept.
    return text.right(maxSize);
}
