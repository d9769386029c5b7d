/*
 * Shared plumbing for the command-line tool. It keeps a process-wide registry of named commands
 * and finds them by linear search, and it has UTF-8 line writers for stdout and stderr. It also
 * has helpers that hand a command's work function a library, or its documents, and return that
 * function's exit status. withDocuments builds in-memory sample documents when no path is given;
 * otherwise it opens the library through withLibrary and passes the context, the title-sorted
 * documents and the package folder on. writePicture lets pending events run, then saves a widget's
 * grab to a file.
 */
#include "ToolCommand.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"
#include "model/SampleDocuments.h"

#include "kit/NativePath.h"
#include "kit/QVLocalize.h"

#include <QApplication>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstdio>

ToolCommandRegistry &ToolCommandRegistry::instance()
{
    // A function-local static: built on the first call, and initialised once even under concurrent
    // first calls.
    static ToolCommandRegistry registry;
    return registry;
}

void ToolCommandRegistry::add(ToolCommand command)
{
    m_commands.append(std::move(command));
}

const ToolCommand *ToolCommandRegistry::find(const QString &name) const
{
    // The first command with a matching name wins. The returned pointer points into m_commands, so
    // it is valid only until the list changes.
    for (const ToolCommand &command : m_commands) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

namespace tool {
void out(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // stdout is flushed after every line so output shows at once even when piped; err relies on
    // stderr's default lack of buffering.
    std::fflush(stdout);
}

void err(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
}

int usageError(const QString &usage)
{
    err(QStringLiteral("usage: ordalo-tool ") + usage);
    // Usage mistakes exit with 2, while the other failures here return 1.
    return 2;
}

bool refusesUndecodedLibrary(const QString &path)
{
    // Returns true when the caller must stop. A path holding escaped bytes is reported and refused
    // before any open is tried.
    if (!qv::hasEscapedBytes(path))
        return false;
    err(qv::localize(QStringLiteral("The library %1 cannot be opened: %2"))
            .arg(path, QStringLiteral("its path is not UTF-8, and no library is there")));
    return true;
}

int withLibrary(const QString &path, const std::function<int(QVOrdaloLibrary &)> &work)
{
    // Stays 1 if the library fails to open. The status is read after openDocument returns, so only
    // a completion run before then can change it.
    int status = 1;
    auto *controller = QVLibraryController::sharedController();
    controller->openDocument(QUrl::fromLocalFile(path), false,
                             [&](QVOrdaloLibrary *library, bool, const QVError &error) {
                                 if (!library) {
                                     err(error.localizedDescription());
                                     return;
                                 }
                                 status = work(*library);
                             });
    // Every open document is closed whatever the outcome, so the library does not outlive the
    // work.
    controller->closeAllDocuments();
    return status;
}

int withDocuments(const QString &path, const DocumentsWork &work)
{
    auto byTitle = [](QList<DocumentEntity *> documents) {
        // The list is taken by value and sorted by title before it reaches the work.
        std::sort(documents.begin(), documents.end(),
                  [](const DocumentEntity *a, const DocumentEntity *b) { return a->title() < b->title(); });
        return documents;
    };
    if (path.isEmpty()) {
        // An empty path means no library at all: sample documents are built in memory, and their
        // own context and folder are passed on.
        SampleDocuments samples;
        if (!samples.isValid()) {
            err(QStringLiteral("Store not opened: %1").arg(samples.error()));
            return 1;
        }
        samples.fill();
        return work(samples.context(), samples.documents(), samples.packageFolder());
    }
    return withLibrary(path, [&](QVOrdaloLibrary &library) {
        QVManagedObjectContext &context = *library.moc();
        const auto documents = qv::fetchWithMOC<DocumentEntity>(context);
        if (!documents) {
            err(QStringLiteral("The documents of %1 could not be read.").arg(path));
            return 1;
        }
        return work(context, byTitle(*documents), library.packagePath());
    });
}

int writePicture(QWidget *widget, const QString &path)
{
    // Pending events run first so layout and painting are finished before the widget is grabbed.
    QApplication::processEvents();
    if (!widget->grab().save(path)) {
        err(QStringLiteral("cannot write %1").arg(path));
        return 1;
    }
    out(path);
    return 0;
}

} // namespace tool
