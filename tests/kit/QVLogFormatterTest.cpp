// The log line format, the rotating log files in the user's log folder and the log excerpt.

#include "kit/QVLogFormatter.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Matches the local time text yyyy/MM/dd hh:mm:ss:zzz, with the milliseconds after a colon, which
// begins every message line in a file.
const QString s_timePattern = QStringLiteral("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3}");

QString readLog(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty string, which fails the content checks instead of
    // aborting.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeLog(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // ASSERT_TRUE in a void helper returns only from the helper; the calling test goes on but is
    // marked failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The line a message logged on another thread gets.
QString lineFromThread(const QString &threadName, const QString &queueLabel)
{
    QString line;
    // The lambda captures line by reference; wait() keeps the caller here until the thread has
    // written it, and only then is the thread deleted.
    QThread *thread = QThread::create([&] {
        // The label is set inside the worker; an empty label leaves the thread name to show.
        qv::log::QueueLabelScope scope(queueLabel);
        line = QVLogFormatter().formatMessage(qv::log::Level::Info, "work", QStringLiteral("m"),
                                              QDateTime::currentDateTime());
    });
    // The object name set before start is the name the formatter shows when no label is set.
    thread->setObjectName(threadName);
    thread->start();
    thread->wait();
    delete thread;
    return line;
}

void logFromNamedFunction()
{
    // The error macro records the enclosing function's name, which appears before the message in
    // the written line.
    QVLogError(QStringLiteral("could not open"));
}

// Points XDG_STATE_HOME at a fresh temporary directory so that file loggers write there. TearDown
// drops all loggers and the variable before the directory member is destroyed.
class LogFormatterFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_state.isValid());
        qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
    }
    void TearDown() override
    {
        QVLogFormatter::removeAllLoggers();
        qunsetenv("XDG_STATE_HOME");
    }
    QTemporaryDir m_state;
};

} // namespace

TEST(QVLogFormatter, LevelMarksAndDate)
{
    const QVLogFormatter formatter;
    // 1704164645123 ms is 2024-01-02 03:04:05.123 UTC; the formatter shows it in local time, so
    // the expected text comes from outside it.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(1704164645123LL, QTimeZone::utc());
    // GNU date in the pinned zone is the oracle for the local time text.
    const QString expectedTime = QString::fromUtf8(
        testsupport::runCommand(QStringLiteral("date"), {QStringLiteral("-d"), QStringLiteral("@1704164645.123"),
                                                         QStringLiteral("+%Y/%m/%d %H:%M:%S:%3N")})
            .trimmed());
    EXPECT_EQ(formatter.stringFromDate(time), expectedTime);

    struct Row {
        qv::log::Level level;
        const char *expected;
    };
    // Each level has a letter and a star bar padded to the same width, from three stars for errors
    // down to none for debug and verbose. Only errors print the function argument, here open,
    // before the text.
    const Row rows[] = {
        {qv::log::Level::Error, " E|***  [MAIN] open text"}, {qv::log::Level::Warning, " W|**   [MAIN] text"},
        {qv::log::Level::Info, " I|*    [MAIN] text"},       {qv::log::Level::Debug, " D|     [MAIN] text"},
        {qv::log::Level::Verbose, " V|     [MAIN] text"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(formatter.formatMessage(row.level, "open", QStringLiteral("text"), time).toStdString(),
                  (expectedTime + QString::fromUtf8(row.expected)).toStdString());
    }
}

TEST(QVLogFormatter, QueueLabelThenThreadNameThenMain)
{
    {
        // A queue label takes precedence and is shown in brackets; outside its scope the main
        // thread shows MAIN.
        qv::log::QueueLabelScope scope(QStringLiteral("Safe Database"));
        EXPECT_EQ(QVLogFormatter::queueField(), QStringLiteral("[Safe Database]"));
    }
    EXPECT_EQ(QVLogFormatter::queueField(), QStringLiteral("[MAIN]"));
    // On another thread the thread name is used, a label set there wins over it, and an unnamed
    // thread falls back to MAIN.
    EXPECT_TRUE(lineFromThread(QStringLiteral("scanner"), QString()).endsWith(QStringLiteral(" [scanner] m")));
    EXPECT_TRUE(
        lineFromThread(QStringLiteral("scanner"), QStringLiteral("import")).endsWith(QStringLiteral(" [import] m")));
    EXPECT_TRUE(lineFromThread(QString(), QString()).endsWith(QStringLiteral(" [MAIN] m")));
}

TEST(QVLogFormatter, EmptyMessageIsTheStartBanner)
{
    // The counter appears in parentheses in the banner; it is reset to 0 so that later banners do
    // not carry 42.
    QVLogFormatter::setAppStartCounter(42);
    const QString banner =
        QVLogFormatter().formatMessage(qv::log::Level::Info, "main", QStringLiteral(""), QDateTime::currentDateTime());
    QVLogFormatter::setAppStartCounter(0);
    // Five lines beginning with a colon; the middle one holds the start time in UTC (+0000) and
    // the counter.
    const QRegularExpression shape(QStringLiteral("^:\\n:\\n: <---------------------------------- \\d{4}-\\d{2}-\\d{2} "
                                                  "\\d{2}:\\d{2}:\\d{2} \\+0000 \\(42\\)\\n:\\n:$"));
    EXPECT_TRUE(shape.match(banner).hasMatch()) << banner.toStdString();
}

TEST(QVLogFormatter, ConsoleMode)
{
    const QVLogFormatter console(QVLogFormatter::ConsoleMode);
    // Only console mode records a start date; the default formatter's is invalid.
    ASSERT_TRUE(console.startDate().isValid());
    EXPECT_FALSE(QVLogFormatter().startDate().isValid());
    // Console lines carry a level symbol and the seconds since the start date with three decimals,
    // so 1500 ms prints as 1.500, and no date.
    const QString line = console.formatMessage(qv::log::Level::Warning, "scan", QStringLiteral("slow"),
                                               console.startDate().addMSecs(1500));
    EXPECT_EQ(line, QStringLiteral("🔶 W|**   1.500 [MAIN] scan slow"));
    EXPECT_TRUE(console.formatMessage(qv::log::Level::Error, "f", QStringLiteral("x"), console.startDate())
                    .startsWith(QStringLiteral("❌ E|***  0.000 ")));
}

TEST_F(LogFormatterFiles, FileLoggerWritesTheUserLogFolder)
{
    // Without a folder argument, the logger uses the state directory from XDG_STATE_HOME plus the
    // application's log subfolder.
    const QVLogFormatter::FileLogger logger = QVLogFormatter::addFileLogger();
    ASSERT_TRUE(logger.isValid());
    EXPECT_EQ(logger.folder, m_state.path() + QStringLiteral("/Ordalo/log"));
    // The folder must not be readable by group or others.
    EXPECT_EQ(QFile::permissions(logger.folder) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // An empty message writes the five-line start banner, list entries 0 to 4 below.
    QVLogInfo(QString());
    logFromNamedFunction();
    QVLogWarn(QStringLiteral("Zoë's receipt"));
    // Debug is below the file logger's level and must not reach the file.
    QVLogDebug(QStringLiteral("never written"));
    {
        qv::log::QueueLabelScope scope(QStringLiteral("import"));
        QVLogInfo(QStringLiteral("from the queue"));
    }

    // Lines are on disk as soon as the calls return.
    const QString text = readLog(logger.folder + QStringLiteral("/Ordalo.log"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Five banner lines, three messages and the empty piece after the final newline make nine
    // entries.
    ASSERT_GE(lines.size(), 9) << text.toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral(":"));
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral(": <---------------------------------- ")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + s_timePattern +
                                   QStringLiteral(" E\\|\\*\\*\\*  \\[MAIN\\] logFromNamedFunction could not open$"))
                    .match(lines.at(5))
                    .hasMatch())
        << lines.at(5).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + s_timePattern +
                                   QStringLiteral(" W\\|\\*\\*   \\[MAIN\\] Zoë's receipt$"))
                    .match(lines.at(6))
                    .hasMatch())
        << lines.at(6).toStdString();
    EXPECT_TRUE(lines.at(7).endsWith(QStringLiteral(" I|*    [import] from the queue")));
    EXPECT_FALSE(text.contains(QStringLiteral("never written")));
    // With a cap larger than the file, the excerpt is the whole log.
    EXPECT_EQ(QVLogFormatter::getLogFilesContentWithMaxSize(100000), text);
}

TEST_F(LogFormatterFiles, LogFolderFallsBackToHome)
{
    // A relative XDG_STATE_HOME is ignored like an unset one, and the fallback is .local/state
    // under the home directory.
    qputenv("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(QVLogFormatter::logFolder(), QDir::homePath() + QStringLiteral("/.local/state/Ordalo/log"));
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(QVLogFormatter::logFolder(), QDir::homePath() + QStringLiteral("/.local/state/Ordalo/log"));
}

TEST_F(LogFormatterFiles, EachLaunchStartsAFileAndThreeAreKept)
{
    const QString folder = m_state.path() + QStringLiteral("/launches");
    // Each call opens a new file in the same folder and shifts the older ones, so after four
    // launches the first launch's file is gone.
    for (int launch = 1; launch <= 4; ++launch) {
        ASSERT_TRUE(QVLogFormatter::addFileLogger(folder).isValid());
        QVLogInfo(QStringLiteral("launch %1").arg(launch));
    }
    const QVLogFormatter::FileLogger logger = QVLogFormatter::fileLogger();
    const QStringList files = logger.logFilePaths();
    // logFilePaths lists the newest first, so entry 0 ends with launch 4 and entry 2 with launch
    // 2.
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(readLog(files.at(0)).endsWith(QStringLiteral("launch 4\n")));
    EXPECT_TRUE(readLog(files.at(2)).endsWith(QStringLiteral("launch 2\n")));
    const QString excerpt = QVLogFormatter::getLogFilesContentWithMaxSize(100000);
    EXPECT_FALSE(excerpt.contains(QStringLiteral("launch 1")));
    // The excerpt runs oldest first, the reverse of logFilePaths.
    EXPECT_LT(excerpt.indexOf(QStringLiteral("launch 2")), excerpt.indexOf(QStringLiteral("launch 3")));
    EXPECT_LT(excerpt.indexOf(QStringLiteral("launch 3")), excerpt.indexOf(QStringLiteral("launch 4")));
}

TEST_F(LogFormatterFiles, FilesStayBelowTheSizeCap)
{
    const QString folder = m_state.path() + QStringLiteral("/full");
    ASSERT_TRUE(QVLogFormatter::addFileLogger(folder).isValid());
    const QString filler(1000, QLatin1Char('x'));
    for (int i = 0; i < 1000; ++i) // about 1 MB: more than three files hold
        QVLogInfo(QStringLiteral("%1 %2").arg(i, 4, 10, QLatin1Char('0')).arg(filler));
    const QStringList files = QVLogFormatter::fileLogger().logFilePaths();
    ASSERT_EQ(files.size(), 3);
    for (const QString &file : files)
        EXPECT_LE(QFileInfo(file).size(), QVLogFormatter::kMaximumFileSize) << file.toStdString();
    // The newest file holds the last message, index 0999.
    EXPECT_TRUE(readLog(files.at(0)).contains(QStringLiteral("] 0999 x")));
}

TEST_F(LogFormatterFiles, ExcerptIsTheTailOfTheFilesOldestFirst)
{
    // A logger on the bare temporary directory, with no files yet, gives an empty excerpt.
    const QVLogFormatter::FileLogger logger{m_state.path(), QStringLiteral("Ordalo.log")};
    EXPECT_EQ(QVLogFormatter::getLogFilesContentWithMaxSize(logger, 5000), QString());

    // 12,000 characters over three files, newest in Ordalo.log; one empty file on the way is skipped.
    const QByteArray oldest = QByteArray(4000, 'a');
    // Each part is 4000 bytes, so a 5000-character excerpt covers the last 1000 of the middle file
    // and all of the newest.
    const QByteArray middle = QByteArray(3999, 'b') + '\n';
    const QByteArray newest = QByteArray(3990, 'c') + "last line\n";
    writeLog(m_state.path() + QStringLiteral("/Ordalo.2.log"), oldest);
    writeLog(m_state.path() + QStringLiteral("/Ordalo.1.log"), middle);
    writeLog(m_state.path() + QStringLiteral("/Ordalo.log"), newest);
    // Latin-1 decoding keeps one character per byte, matching the 12,000-byte total.
    const QString all = QString::fromLatin1(oldest + middle + newest);
    ASSERT_EQ(all.size(), 12000);
    const QString excerpt = QVLogFormatter::getLogFilesContentWithMaxSize(logger, 5000);
    EXPECT_EQ(excerpt, all.right(5000));
    EXPECT_TRUE(excerpt.endsWith(QStringLiteral("last line\n")));
    // A cap above the total returns all three files joined oldest first.
    EXPECT_EQ(QVLogFormatter::getLogFilesContentWithMaxSize(logger, 20000), all);

    // Bytes that are not UTF-8 are replaced, the rest of the excerpt stays.
    writeLog(m_state.path() + QStringLiteral("/Ordalo.1.log"), QByteArray("bad \xff\xfe bytes\n"));
    writeLog(m_state.path() + QStringLiteral("/Ordalo.log"), QByteArray());
    // Each invalid byte becomes one U+FFFD, and the empty newest file adds nothing.
    EXPECT_EQ(QVLogFormatter::getLogFilesContentWithMaxSize(logger, 100000),
              QString::fromLatin1(oldest) + QStringLiteral("bad \uFFFD\uFFFD bytes\n"));
}
