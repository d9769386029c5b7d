#pragma once
// The log line format of the program and its log files. Every QVLog… line passes through a formatter of
// this class once the file logger is installed: spdlog writes the lines, this class shapes them.
//
// Line (mode 0): "yyyy/MM/dd HH:mm:ss:SSS", the six-character level mark, "[queue label | thread name |
// MAIN]" and the message (error lines: the function name, a blank, the message). An empty message is
// the start banner. Mode 1 is the console form with a coloured mark and the seconds since start.

#include "kit/Log.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>

class QVLogFormatter {
public:
    enum Mode { FileMode = 0, ConsoleMode = 1 };

    // The rotating log files of one file logger, newest first.
    struct FileLogger {
        QString folder;
        QString baseName; // "Ordalo.log"; older files are "Ordalo.1.log", "Ordalo.2.log"
        bool isValid() const { return !folder.isEmpty(); }
        QStringList logFilePaths() const; // existing files only, newest first
    };

    static constexpr qint64 kMaximumFileSize = 262144; // 256 KiB
    static constexpr int kMaximumFileCount = 3;

    explicit QVLogFormatter(int mode = FileMode);

    int mode() const { return m_mode; }
    // The creation time in mode 1; invalid in mode 0.
    const QDateTime &startDate() const { return m_startDate; }

    // "yyyy/MM/dd HH:mm:ss:SSS" in the local time zone. Safe from any thread: Qt's date formatting keeps
    // no shared state, so no per-thread formatter is needed however many loggers share this formatter.
    QString stringFromDate(const QDateTime &date) const;
    // One line, without its line break, for a message logged at `time` on the calling thread.
    QString formatMessage(qv::log::Level level, const char *function, const QString &message,
                          const QDateTime &time) const;
    // "[…]": the calling thread's queue label, else its QThread name, else "MAIN".
    static QString queueField();

    // How many loggers use this formatter; kept by the loggers as they take it up and let it go.
    void didAddToLogger() { ++m_loggerCount; }
    void willRemoveFromLogger() { --m_loggerCount; }

    // The launch counter shown in the start banner (the user default "AppStartCounter").
    static void setAppStartCounter(qint64 counter);

    // The program's log folder: $XDG_STATE_HOME/<application>/log, else ~/.local/state/<application>/log
    // (the XDG state directory is where logs belong; Qt 6.4 has no StandardLocation for it).
    static QString logFolder();
    // Makes the file logger (at most 3 files of 256 KiB, a new file at once, mode-0 lines, every level
    // the threshold lets through, written and flushed synchronously) and routes the QVLog… calls to it.
    // A second call replaces the first file logger. An invalid answer means the folder or file could not
    // be opened; lines then keep going to standard error.
    static FileLogger addFileLogger();
    static FileLogger addFileLogger(const QString &folder);
    // The current file logger; invalid before addFileLogger.
    static FileLogger fileLogger();
    // Detaches every logger; QVLog… lines go to standard error again.
    static void removeAllLoggers();

    // The log files joined oldest first, decoded as UTF-8 (bad bytes replaced), cut to their last
    // `maxSize` characters; empty without log files.
    static QString getLogFilesContentWithMaxSize(qsizetype maxSize);
    static QString getLogFilesContentWithMaxSize(const FileLogger &logger, qsizetype maxSize);

private:
    int m_mode;
    QDateTime m_startDate;
    std::atomic<int> m_loggerCount{0};
};
