/*
 * Runs the export and import commands from the command line. prepareApplication picks a headless
 * platform before the application exists. addOptions and readArguments turn the options into a
 * method name and an argument table keyed as the scripting commands read them. run sends that to a
 * running instance through ScriptingService, or, when none is running, opens a library itself
 * through runHeadless. runOnLibrary streams an export to stdout, or queues an import, waits for
 * the import queue to go idle and saves. The exit status is 0 on success, 1 for a failed command
 * and 2 for unreadable arguments.
 */
#include "scripting/ScriptingCommandLine.h"

#include "scripting/NSImportCommand.h"
#include "scripting/QVExportCommand.h"
#include "scripting/ScriptArguments.h"
#include "scripting/ScriptingService.h"

#include "import/QVImport.h"

#include "model/LibraryPresenter.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/html/QVProcessHTML.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Function-local statics, so addOptions, isRequested and readArguments share one definition of
// each option.
const QCommandLineOption &exportOption()
{
    static const QCommandLineOption option(QStringLiteral("export"),
                                           QStringLiteral("Print the library's data (see --entity, --format)."));
    return option;
}

const QCommandLineOption &importOption()
{
    static const QCommandLineOption option(QStringLiteral("import"),
                                           QStringLiteral("Import VALUE into the library (see --type); - reads stdin."),
                                           QStringLiteral("VALUE"));
    return option;
}

QCommandLineOption valueOption(const char *name, const char *help, const char *value)
{
    // The texts are this file's UTF-8 literals; the help holds a "…".
    return QCommandLineOption(QString::fromUtf8(name), QString::fromUtf8(help), QString::fromUtf8(value));
}

const QList<QCommandLineOption> &exportValueOptions()
{
    static const QList<QCommandLineOption> options{
        valueOption("entity", "Export: the entity (DocumentEntity, CategoryEntity, SenderEntity, TagEntity…).", "NAME"),
        valueOption("format", "Export: json, ejson or plist (the default).", "FORMAT"),
        valueOption("date-type", "Export: the documents' date --from and --to compare (default: date).", "KEY"),
        valueOption("from", "Export: documents whose date is on or after DATE (yyyy-MM-dd or ISO 8601).", "DATE"),
        valueOption("to", "Export: documents whose date is on or before DATE.", "DATE"),
        valueOption("file", "Export: also write the result to FILE.", "FILE"),
    };
    return options;
}

const QList<QCommandLineOption> &exportFlags()
{
    static const QList<QCommandLineOption> options{
        QCommandLineOption(QStringLiteral("paid"), QStringLiteral("Export: only paid documents.")),
        QCommandLineOption(QStringLiteral("confirmed"), QStringLiteral("Export: only confirmed documents.")),
        QCommandLineOption(QStringLiteral("mark"), QStringLiteral("Export: only documents in the inbox.")),
    };
    return options;
}

const QCommandLineOption &typeOption()
{
    static const QCommandLineOption option(QStringLiteral("type"),
                                           QStringLiteral("Import: url (the default), path, json, mail or html."),
                                           QStringLiteral("TYPE"));
    return option;
}

// The argument key of each option that carries one.
QString keyOf(const QString &option)
{
    // Maps to the keys QVExportCommand reads: "entity" becomes the direct parameter (the empty
    // key), "date-type" becomes "dateType", and from, to, format and file keep their names.
    if (option == QLatin1String("entity"))
        return ScriptArguments::kDirect;
    if (option == QLatin1String("date-type"))
        return QStringLiteral("dateType");
    return option;
}

void writeOut(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // A newline is added only when missing, so each answer ends one line. The flush keeps it in
    // order with the other stream.
    if (!bytes.endsWith('\n'))
        std::fputc('\n', stream);
    std::fflush(stream);
}

void printAnswer(const QString &text)
{
    writeOut(stdout, text.toUtf8());
}

void printError(const QString &text)
{
    writeOut(stderr, text.toUtf8());
}

// Alerts of a headless run go to stderr, answered with the default button.
class ConsolePresenter : public LibraryPresenter {
public:
    // Makes itself the current presenter and restores the previous one when destroyed, so it acts
    // only for the life of one headless run.
    ConsolePresenter() : m_previous(current()) { setCurrent(this); }
    ~ConsolePresenter() override { setCurrent(m_previous); }
    QString runModal(const Alert &alert) override
    {
        // trimmed drops the joining space when the informative text is empty.
        printError(QStringLiteral("%1 %2").arg(alert.message, alert.informativeText).trimmed());
        return {};
    }

private:
    LibraryPresenter *m_previous;
};

// Waits until the import queue reports that it is idle.
void waitUntilIdle(QVImport &service, const std::function<void()> &start)
{
    QEventLoop loop;
    // The observer is added before start runs. A notification whose "max" is 0 means the queue has
    // nothing left.
    const quint64 token = QVNotificationCenter::defaultCenter().addObserver(
        &loop, NOTIFICATION_shouldUpdateProgressUI, [&loop](const QVNotification &notification) {
            if (notification.object.toMap().value(QStringLiteral("max")).toLongLong() == 0)
                loop.quit();
        });
    start();
    // The loop is entered only while operations remain queued; when start queued nothing, there is
    // nothing to wait for.
    if (service.importQueue().operationCount() > 0)
        loop.exec();
    QVNotificationCenter::defaultCenter().removeObserver(token);
}

int runHeadless(const QString &path, const QString &method, const QVariantMap &arguments)
{
    // A path that is not a folder ends with status 1 before anything is opened.
    if (!QFileInfo(path).isDir()) {
        printError(QStringLiteral("There is no library at %1.").arg(path));
        return 1;
    }
    ConsolePresenter presenter;
    if (method == QLatin1String("Import"))
        QVImport::registerService();
    // Stays 1 unless the completion receives a library and runs the command.
    int status = 1;
    auto *controller = QVLibraryController::sharedController();
    controller->openDocument(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), false,
                             [&](QVOrdaloLibrary *library, bool, const QVError &error) {
                                 if (!library) {
                                     printError(error.localizedDescription());
                                     return;
                                 }
                                 status = ScriptingCommandLine::runOnLibrary(*library, method, arguments);
                             });
    // The libraries are closed after the command, whether it succeeded or not.
    controller->closeAllDocuments();
    return status;
}

} // namespace

void ScriptingCommandLine::prepareApplication(int argc, char **argv)
{
    bool requested = false;
    // Scans the raw argv because this runs before any parser exists. "--export" takes no value, so
    // only an exact match counts, while "--import" may carry its value attached, as in
    // "--import=-".
    for (int i = 1; i < argc; ++i)
        requested = requested || qstrcmp(argv[i], "--export") == 0 || qstrcmp(argv[i], "--import") == 0 ||
                    qstrncmp(argv[i], "--import=", 9) == 0;
    if (!requested)
        return;
    // offscreen is set only when the caller set no platform, so an explicit QT_QPA_PLATFORM wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QVProcessHTML::prepareApplication();
}

void ScriptingCommandLine::addOptions(QCommandLineParser &parser)
{
    parser.addOption(exportOption());
    parser.addOption(importOption());
    for (const QCommandLineOption &option : exportValueOptions())
        parser.addOption(option);
    for (const QCommandLineOption &option : exportFlags())
        parser.addOption(option);
    parser.addOption(typeOption());
}

bool ScriptingCommandLine::isRequested(const QCommandLineParser &parser)
{
    return parser.isSet(exportOption()) || parser.isSet(importOption());
}

bool ScriptingCommandLine::readArguments(const QCommandLineParser &parser, QString *method, QVariantMap *arguments,
                                         QString *error)
{
    arguments->clear();
    // Equal answers mean both were given or neither was; either way it is refused.
    if (parser.isSet(exportOption()) == parser.isSet(importOption())) {
        *error = QStringLiteral("Give either --export or --import.");
        return false;
    }
    if (parser.isSet(exportOption())) {
        *method = QStringLiteral("Export");
        for (const QCommandLineOption &option : exportValueOptions()) {
            if (!parser.isSet(option))
                continue;
            QString value = parser.value(option);
            // Made absolute here against this process's working folder: "out.json" run in /work
            // becomes "/work/out.json". ScriptArguments::absolutePath refuses relative paths.
            if (option.names().constFirst() == QLatin1String("file"))
                value = QFileInfo(value).absoluteFilePath();
            arguments->insert(keyOf(option.names().constFirst()), value);
        }
        // Flags are stored as true under their own names. Absent flags are not inserted, so the
        // command's defaults apply.
        for (const QCommandLineOption &option : exportFlags())
            if (parser.isSet(option))
                arguments->insert(option.names().constFirst(), true);
        return true;
    }
    *method = QStringLiteral("Import");
    const QString type = parser.isSet(typeOption()) ? parser.value(typeOption()) : QStringLiteral("url");
    arguments->insert(QStringLiteral("type"), type);
    const QString value = parser.value(importOption());
    if (value == QLatin1String("-")) {
        // "-" reads stdin up to kMaxStandardInputBytes. mail and html keep the raw bytes, and
        // every other type is decoded as UTF-8 text.
        const auto read = readAtMost(STDIN_FILENO, kMaxStandardInputBytes, error);
        if (!read)
            return false;
        const QByteArray &bytes = *read;
        if (type == QLatin1String("mail") || type == QLatin1String("html"))
            arguments->insert(ScriptArguments::kDirect, bytes);
        else
            arguments->insert(ScriptArguments::kDirect, QString::fromUtf8(bytes));
    } else if (type == QLatin1String("path")) {
        // A path type is made absolute for the same reason as the export's file.
        arguments->insert(ScriptArguments::kDirect, QFileInfo(value).absoluteFilePath());
    } else {
        arguments->insert(ScriptArguments::kDirect, value);
    }
    return true;
}

std::optional<QByteArray> ScriptingCommandLine::readAtMost(int fd, qint64 maxBytes, QString *error)
{
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        // EINTR is retried, 0 ends the input, and the limit is checked before appending, so the
        // buffer never passes maxBytes. With 64 KiB reads and a 100 KiB limit, the second full
        // read would reach 128 KiB and fails.
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = QStringLiteral("Could not read standard input: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return std::nullopt;
        }
        if (n == 0)
            return bytes;
        if (bytes.size() + n > maxBytes) {
            *error = QStringLiteral("Standard input holds more than %1 MB.").arg(maxBytes >> 20);
            return std::nullopt;
        }
        bytes.append(chunk, qsizetype(n));
    }
}

int ScriptingCommandLine::run(const QCommandLineParser &parser, const QString &libraryPath)
{
    QString method;
    QVariantMap arguments;
    QString error;
    // Unreadable arguments exit with 2, apart from a failed command's 1.
    if (!readArguments(parser, &method, &arguments, &error)) {
        printError(error);
        return 2;
    }
    // A given library path skips the running instance entirely.
    if (!libraryPath.isEmpty())
        return runHeadless(libraryPath, method, arguments);

    QString answer;
    switch (ScriptingService::call(method, arguments, &answer)) {
    case ScriptingService::CallOutcome::Answered:
        printAnswer(answer);
        return 0;
    case ScriptingService::CallOutcome::Refused:
        printError(answer);
        return 1;
    case ScriptingService::CallOutcome::NotRunning:
        break;
    }
    // With no instance running, the library open at the end of the last run is used; a stored
    // value that is not a file URL gives an error.
    const QUrl last(QVUserDefaults::standardUserDefaults().stringForKey(QVLibraryController::kLastOpenDocumentKey));
    if (!last.isLocalFile()) {
        printError(QStringLiteral("Ordalo is not running and has no library of a last run: give one with --library."));
        return 1;
    }
    return runHeadless(last.toLocalFile(), method, arguments);
}

int ScriptingCommandLine::runOnLibrary(QVOrdaloLibrary &library, const QString &method, const QVariantMap &arguments)
{
    if (method == QLatin1String("Export")) {
        // Written as it is made: a large export never has to be held whole.
        char last = 0;
        const QVExportCommand::Result result =
            QVExportCommand(arguments).performOnLibrary(&library, [&last](const QByteArray &bytes) {
                if (bytes.isEmpty())
                    return true;
                last = bytes.back();
                // A short write answers false, which ends the export.
                return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
            });
        if (!result.ok) {
            // stdout is flushed first, so the part already written comes out before the error
            // text.
            std::fflush(stdout);
            printError(result.text);
            return 1;
        }
        if (last != '\n')
            std::fputc('\n', stdout);
        std::fflush(stdout);
        return 0;
    }
    // Null when the library has no import service or it is not a QVImport.
    auto *service = qobject_cast<QVImport *>(library.importService());
    if (!service) {
        printError(QStringLiteral("The library has no import service."));
        return 1;
    }
    // As the window does when it first shows: the one-time migrations and the start-up step run first.
    waitUntilIdle(*service, [service] {
        service->configure();
        service->kickOffImports();
    });
    QString answer;
    // The command's import is queued only after the start-up work is idle. Saving comes after this
    // second wait, so the imported objects are saved.
    waitUntilIdle(*service, [&] { answer = NSImportCommand(arguments).performWithService(service); });
    library.saveDocument();
    // Whatever text the import command answered is printed, with status 0.
    printAnswer(answer);
    return 0;
}
