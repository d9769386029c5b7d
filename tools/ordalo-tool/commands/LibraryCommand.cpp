// library: makes and opens library packages without a window.
//   library create PACKAGE                       a new library (settings only; the store comes with the first open)
//   library open PACKAGE [--answer BUTTON]...    opens, prints a summary (JSON) and closes; alerts are answered
//                                                with the given button titles in order, else dismissed
//   library empty-trash PACKAGE                  opens, deletes the documents in the trash with their files, closes
#include "ToolCommand.h"

#include "model/LibraryPresenter.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include "model/BaseEntity.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kLibraryUsage =
    QStringLiteral("library create PACKAGE | library open PACKAGE [--answer BUTTON]... | library "
                   "empty-trash PACKAGE [--answer BUTTON]...");

// Stands in for the alert presenter while a library is opened or its trash emptied, so alerts are
// answered from the command line instead of shown. Answers are used first to last, one per alert;
// once they run out, each alert gets an empty string, logged as "(dismissed)". Example: with
// --answer Open --answer Cancel, the first alert gets "Open", the second "Cancel" and a third is
// dismissed.
class ScriptedPresenter : public LibraryPresenter {
public:
    explicit ScriptedPresenter(QStringList answers) : m_answers(std::move(answers)) {}
    QString runModal(const Alert &alert) override
    {
        QString answer = m_answers.isEmpty() ? QString() : m_answers.takeFirst();
        // The alert and its answer go to stderr, so stdout carries only the command's own output.
        tool::err(QStringLiteral("alert: %1 — %2 [%3] → %4")
                      .arg(alert.message, alert.informativeText, alert.buttons.join(QStringLiteral(", ")),
                           answer.isEmpty() ? QStringLiteral("(dismissed)") : answer));
        return answer;
    }

private:
    QStringList m_answers;
};

// The titles of the given entity's objects, in the order sortedEntities returns them, as a JSON
// array; an entity with no objects gives an empty array.
QJsonArray titles(QVOrdaloLibrary &library, const QString &entity)
{
    QJsonArray list;
    for (auto *object : library.sortedEntities(entity))
        list.append(object->title());
    return list;
}

int runLibrary(const QStringList &args)
{
    // An option where the package goes ("--help") would otherwise be made into a library of that name.
    if (args.size() < 2 || args[1].startsWith(QLatin1String("--")))
        return tool::usageError(kLibraryUsage);
    const QString &command = args[0];
    if (tool::refusesUndecodedLibrary(args[1]))
        return 1;
    const QUrl url = QUrl::fromLocalFile(args[1]);
    QStringList answers;
    // Everything after the package must be --answer pairs; create accepts them too but never uses
    // them.
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--answer") && i + 1 < args.size())
            answers.append(args[++i]);
        else
            return tool::usageError(kLibraryUsage);
    }
    if (command == QLatin1String("create")) {
        QVError error;
        if (!QVOrdaloLibrary::createDocumentAtURL(url, &error)) {
            tool::err(error.localizedDescription());
            return 1;
        }
        tool::out(QStringLiteral("created %1").arg(url.toLocalFile()));
        return 0;
    }
    if (command != QLatin1String("open") && command != QLatin1String("empty-trash"))
        return tool::usageError(kLibraryUsage);

    ScriptedPresenter presenter(answers);
    // Set before opening so alerts raised while opening reach it, and cleared below before the
    // stack-held presenter goes out of scope.
    LibraryPresenter::setCurrent(&presenter);
    auto *controller = QVLibraryController::sharedController();
    // Stays 1 unless the callback gets as far as the summary, so a failed open exits with 1.
    int status = 1;
    controller->openDocument(url, false, [&](QVOrdaloLibrary *library, bool, const QVError &error) {
        if (!library) {
            tool::err(error.localizedDescription());
            return;
        }
        if (command == QLatin1String("empty-trash")) {
            bool deleted = false;
            bool done = false;
            library->doEmptyTrash([&](bool result) {
                deleted = result;
                done = true;
            });
            // Runs the event loop until doEmptyTrash reports, so the summary below is taken after
            // the deletion.
            while (!done)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            tool::out(deleted ? QStringLiteral("emptied") : QStringLiteral("nothing deleted"));
        }
        QJsonObject summary{{QStringLiteral("library"), url.toLocalFile()},
                            {QStringLiteral("description"), library->description()},
                            {QStringLiteral("documents"), library->count()},
                            {QStringLiteral("contacts"), titles(*library, QStringLiteral("SenderEntity"))},
                            {QStringLiteral("categories"), titles(*library, QStringLiteral("CategoryEntity"))},
                            {QStringLiteral("tags"), titles(*library, QStringLiteral("TagEntity"))}};
        // toJson ends with a newline; trimmed drops it because tool::out prints the line.
        tool::out(QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Indented)).trimmed());
        status = 0;
    });
    // Runs whether the open succeeded or not.
    controller->closeAllDocuments();
    LibraryPresenter::setCurrent(nullptr);
    return status;
}

} // namespace

ORDALO_TOOL_COMMAND("library", "library create PACKAGE | library open PACKAGE [--answer BUTTON]...", ToolApp::Core,
                    runLibrary);
