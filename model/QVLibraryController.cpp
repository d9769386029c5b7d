/*
 * Keeps one shared controller and the list of open libraries, of which the first is the current
 * one. openDocument remembers the URL for the next launch, closes what is open, builds a
 * QVOrdaloLibrary and reads it. A read that works is listed, given the settings access and, when
 * asked, its window. A read that fails deletes the library, and an open the user stopped reopens
 * the library they had. m_isCurrentlyOpening drops any open that starts while another runs.
 * closeAllDocuments asks every library before it closes any of them.
 */
#include "model/QVLibraryController.h"

#include "model/LibraryPresenter.h"
#include "model/LibraryWindowHooks.h"
#include "model/QVCoreData.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/Assert.h"
#include "kit/LibrarySettingsAccess.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

QVLibraryController *QVLibraryController::sharedController()
{
    // A function-local static, made on the first call (its initialization is thread-safe in C++11)
    // and never deleted here, so it lives until the process ends.
    static QVLibraryController *s_controller = new QVLibraryController;
    return s_controller;
}

QList<QVOrdaloLibrary *> QVLibraryController::documents() const
{
    return m_documents;
}

QVOrdaloLibrary *QVLibraryController::currentLibrary() const
{
    return m_documents.isEmpty() ? nullptr : m_documents.first();
}

void QVLibraryController::openDocument(const QUrl &url, bool display, const Completion &completion)
{
    QVAssertMainThread();
    QVLogInfo(QStringLiteral("Open document %1").arg(url.toString()));
    // The read can turn the main loop (notes with a Stop button), so another open can arrive
    // meanwhile; it is dropped without running its completion.
    if (m_isCurrentlyOpening) {
        QVLogError(QStringLiteral("Cannot open %1 because another opening process is currently happening.")
                       .arg(url.toString()));
        return;
    }
    m_isCurrentlyOpening = true;
    auto &defaults = QVUserDefaults::standardUserDefaults();
    // Both are taken before anything changes, so a stopped open can put back the remembered key
    // and reopen the library it came from.
    const QVariant remembered = defaults.objectForKey(kLastOpenDocumentKey);
    const QUrl hadURL = currentLibrary() ? currentLibrary()->fileURL() : QUrl();
    // Written before the opening is tried, so a library that fails to open is still the one remembered.
    defaults.setObjectForKey(url.toString(QUrl::FullyEncoded), kLastOpenDocumentKey);
    defaults.synchronize();
    LibraryWindowHooks::closeChooseLibraryWindow();
    if (!closeAllDocuments()) {
        // Cleared so later opens are not blocked; the completion does not run.
        m_isCurrentlyOpening = false;
        return;
    }

    const QUrl fileURL = url.adjusted(QUrl::StripTrailingSlash);
    auto *library = new QVOrdaloLibrary(this);
    library->setFileURL(fileURL);
    // Only an open that shows a window lets the store check run beside it; headless opens check
    // before the read returns.
    library->setChecksStoreInBackground(display);
    // Queued, so libraryFoundDamaged is emitted after the library's own storeFoundDamaged handling
    // has returned.
    connect(
        library, &QVLibrary::storeFoundDamaged, this, [this, fileURL] { emit libraryFoundDamaged(fileURL); },
        Qt::QueuedConnection);
    QVOrdaloLibrary *opened = nullptr;
    QVError error;
    bool stopped = false;
    if (library->readFromURL(fileURL)) {
        opened = library;
        m_documents.append(library);
        installLibraryAccess(library);
        if (display)
            library->makeWindowControllers();
    } else {
        // The library's own reason (such as a lock held by another process) is preferred;
        // otherwise a generic sentence names the path.
        error =
            library->readError().isValid()
                ? library->readError()
                : QVError::make(
                      QVError::Ordinary,
                      qv::localize(QStringLiteral("The library %1 could not be opened.")).arg(fileURL.toLocalFile()));
        stopped = library->wasStoppedByUser();
        // Never listed, so only this deletion owns it.
        delete library;
    }
    if (stopped) {
        // The user stopped the open: they are taken back to where it came from, the library they had (opened
        // again; the stop needs no word then) or, without one, where the caller goes with the error.
        QVLogInfo(QStringLiteral("The open of %1 was stopped by the user").arg(fileURL.toString()));
        defaults.setObjectForKey(remembered, kLastOpenDocumentKey);
        defaults.synchronize();
        if (hadURL.isValid()) {
            // The guard is lowered for the nested open and raised again, so the rest of this call
            // still runs as part of the first open.
            m_isCurrentlyOpening = false;
            openDocument(hadURL, true, {});
            m_isCurrentlyOpening = true;
            // Code 1 is the quiet kind that presentError is meant to keep from the user: the
            // reopened library is the answer.
            error = QVError::make(1, qv::localize(QStringLiteral("The open of the library was stopped.")));
        }
    }
    // alreadyOpen is always false: every open makes a new library.
    if (completion)
        completion(opened, false, error);
    // Cleared before libraryOpened, so its handlers may start another open.
    m_isCurrentlyOpening = false;
    if (opened)
        emit libraryOpened(opened);
}

bool QVLibraryController::closeAllDocuments()
{
    for (auto *library : std::as_const(m_documents)) {
        if (!library->canCloseDocument())
            return false;
    }
    // Settings access is removed before any library closes.
    installLibraryAccess(nullptr);
    // Still the current library while it closes: its windows ask for it as they let go of it.
    const QList<QVOrdaloLibrary *> closing = m_documents;
    for (auto *library : closing)
        library->close();
    m_documents.clear();
    // Deleted only after the list is empty, so currentLibrary no longer hands them out.
    qDeleteAll(closing);
    // Emitted only when something was actually closed.
    if (!closing.isEmpty())
        emit libraryClosed();
    return true;
}

void QVLibraryController::installLibraryAccess(QVOrdaloLibrary *library)
{
    if (!library) {
        LibrarySettingsAccess::remove();
        return;
    }
    // The QPointer makes the installed getter return an empty QVariant and the setter do nothing
    // once the library is gone.
    QPointer<QVOrdaloLibrary> weak(library);
    LibrarySettingsAccess::install([weak](const QString &key) { return weak ? weak->settingForKey(key) : QVariant(); },
                                   [weak](const QString &key, const QVariant &value) {
                                       if (weak && weak->settings())
                                           weak->settings()->setObjectForKey(value, key);
                                   });
}

QVOrdaloLibrary *QVLibraryController::openUntitledDocument(QVError *error)
{
    if (error)
        *error = QVError::make(1, qv::localize(QStringLiteral("Message")));
    return nullptr;
}

bool QVLibraryController::presentError(const QVError &error)
{
    // Only the quiet refusal of the program's own domain is hidden; code 1 of another domain is a real failure.
    if (!QVCoreData::isErrorPresentable(error))
        return false;
    QVLogError(QStringLiteral("Library Error %1").arg(error.toString()));
    LibraryPresenter::ask(LibraryPresenter::alertWithError(error));
    return true;
}
