#include "app/QVAppDelegate.h"

#include "app/FirstLaunchWindow.h"
#include "app/MailRule.h"
#include "app/QVCrashReporting.h"
#include "app/QVGlobal.h"
#include "app/QVUpdater.h"
#include "app/QVWorkspace.h"
#include "app/RecentLibraries.h"
#include "app/ReminderScheduler.h"

#include "import/OutsideAddress.h"
#include "import/QVImport.h"
#include "import/QVImportGrandTotal.h"
#include "import/QVImportSession.h"
#include "import/QVPasteboardHelper.h"

#include "model/LibraryPresenter.h"
#include "model/LibraryWindowHooks.h"
#include "model/QVCoreData.h"
#include "model/QVOrdaloLibrary.h"
#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/plist/QVPropertyList.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/types/QVTypeIdentifier.h"
#include "platform/usernotify/QVUserNotificationCenter.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/RegularFile.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <utility>

QVariantMap QVAppDelegate::registeredDefaults(const QString &shortVersion)
{
    return {
        {QStringLiteral("Beta"), shortVersion.contains(QLatin1Char('b'))},
        {QStringLiteral("showReference"), false},
        {QStringLiteral("showTitle"), false},
        {QStringLiteral("showTax"), true},
        {QStringLiteral("showSender"), true},
        {QStringLiteral("showCategory"), true},
        {QStringLiteral("showTags"), true},
        {QStringLiteral("showNotes"), true},
        {QStringLiteral("showPayment"), true},
        {QStringLiteral("showBank"), true},
        {QStringLiteral("ShowUnconfirmed"), false},
        {QStringLiteral("showWindowTitle"), true},
        {QStringLiteral("ExportPDF"), true},
        {QStringLiteral("ExportXLS"), true},
        {QStringLiteral("ExportJSON"), false},
        {QStringLiteral("ExportCSV"), false},
        {QStringLiteral("ExportPDFFormatted"), true},
        {QStringLiteral("ReminderActive"), true},
        {QStringLiteral("ReminderEndOf"), qlonglong(1)},
        {QStringLiteral("ReminderPeriod"), qlonglong(1)},
        {QStringLiteral("PaymentDateSignificant"), false},
        {QStringLiteral("QVPDFAutoScales"), true},
        {QStringLiteral("QVPDFDisplayMode"), qlonglong(1)},
    };
}

void QVAppDelegate::initialize()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    auto &defaults = QVUserDefaults::standardUserDefaults();
    defaults.registerDefaults(registeredDefaults(QCoreApplication::applicationVersion()));
    QVUpdater::registerDefaults();
    defaults.synchronize();
    QVCrashReporting::setupLogging();
}

QVAppDelegate::QVAppDelegate(QObject *parent) : QObject(parent)
{
    initialize();
    documentController();
    // URL events addressed to the program are accepted and ignored: there is nothing to register on Linux.
    LibraryWindowHooks::setCloseChooseLibraryWindow([this] { closeChooseLibraryWindow(); });
    LibraryWindowHooks::setOpenURL(&QVWorkspace::openURL);
}

QVAppDelegate::~QVAppDelegate()
{
    QVNotificationCenter::defaultCenter().removeObserver(this);
    LibraryWindowHooks::setCloseChooseLibraryWindow({});
    delete m_fleWindow.data();
}

QVLibraryController *QVAppDelegate::documentController()
{
    if (!m_libraryController)
        m_libraryController = QVLibraryController::sharedController();
    return m_libraryController;
}

void QVAppDelegate::applicationWillFinishLaunching()
{
    // Files reach the program through its command line and D-Bus; there is no services provider to install.
}

void QVAppDelegate::applicationDidFinishLaunching()
{
    m_updater = std::make_unique<QVUpdater>();
    m_updater->awakeFromNib();
    // After a crash a fixed version may be out; the check speaks up only for an update, so that it never stacks
    // a second question on the crash report's.
    if (QVCrashReporting::didCrashLastTime()) {
        QVLogInfo(QStringLiteral("Checking for updates after a crash"));
        m_updater->checkInBackground();
    }
    QVCrashReporting::crashReportingWithDelegate([this] { continueAppLaunch(); });
}

void QVAppDelegate::continueAppLaunch()
{
    QVAssertMainThread();
    QVNotificationCenter::defaultCenter().addObserver(
        static_cast<const void *>(this), NOTIFICATION_shouldTrackEvent,
        [this](const QVNotification &notification) { handleTrackEvent(notification.object); });
    setupApplication();
    QVLogInfo(QStringLiteral("applicationDidFinishLaunching"));
    if (!m_pendingFiles.isEmpty())
        openFiles(std::exchange(m_pendingFiles, {}));
    emit launchFinished();
}

void QVAppDelegate::setupApplication()
{
    QVLogInfo(QStringLiteral("setupApplication"));
    m_setupDone = true;
    if (QVUserNotificationCenter *center = QVUserNotificationCenter::defaultCenter())
        connect(center, &QVUserNotificationCenter::activated, this, &QVAppDelegate::userNotificationActivated,
                Qt::UniqueConnection);
    // Every library opened joins the desktop's recently used files (connected once: set-up may run again).
    if (!m_notesRecentLibraries) {
        m_notesRecentLibraries = true;
        connect(documentController(), &QVLibraryController::libraryOpened, this, [](QVOrdaloLibrary *library) {
            if (library)
                RecentLibraries::noteLibrary(library->fileURL());
        });
        // Opened again, it is offered for repair as a library whose damage was found before it opened.
        connect(documentController(), &QVLibraryController::libraryFoundDamaged, this,
                [this](const QUrl &url) { openRecentDocument(url); });
    }
    const Qt::KeyboardModifiers modifiers =
        m_modifierReader ? m_modifierReader() : QGuiApplication::queryKeyboardModifiers();
    if (modifiers & Qt::AltModifier)
        doOpenDocument();
    else
        openDefaultDocument();
    // The installers (mail script, reminders) come from the global state; a failure of one must not stop the
    // start.
    try {
        QVGlobal::sharedObject()->installMailRule();
        ReminderScheduler::shared()->installRemindersAtLaunch();
    } catch (...) {
        QVLogError(QStringLiteral("Installers failed"));
    }
}

QString QVAppDelegate::defaultLibraryPath()
{
    return QDir(qv::qvDocumentFolder()).filePath(kDefaultLibraryName);
}

bool QVAppDelegate::createAndOpenLibrary(const QString &path, bool display)
{
    QVError error;
    if (!QVOrdaloLibrary::createDocumentAtURL(QUrl::fromLocalFile(path), &error)) {
        QVLogError(QStringLiteral("Cannot create the library %1: %2").arg(path, error.toString()));
        return false;
    }
    bool opened = false;
    documentController()->openDocument(
        QUrl::fromLocalFile(path), display,
        [&opened](QVOrdaloLibrary *library, bool, const QVError &) { opened = library != nullptr; });
    return opened;
}

void QVAppDelegate::openDefaultDocumentAndDisplay(bool display, const std::function<void()> &block)
{
    QVLogInfo(QStringLiteral("openDefaultDocumentAndDisplay"));
    if (documentController()->currentLibrary()) {
        if (block)
            block();
        return;
    }
    const QString stored =
        m_libraryPath.isEmpty()
            ? QVUserDefaults::standardUserDefaults().stringForKey(QVLibraryController::kLastOpenDocumentKey)
            : QUrl::fromLocalFile(m_libraryPath).toString();
    if (stored.isEmpty()) {
        // First launch: the library at the default place, opened when one is there already (a lost user default
        // must not replace it), else made new with its samples.
        const QString path = defaultLibraryPath();
        bool stopped = false;
        if (!QFileInfo::exists(path))
            createAndOpenLibrary(path, display);
        else if (QFileInfo(path).isDir())
            documentController()->openDocument(QUrl::fromLocalFile(path), display,
                                               [&stopped](QVOrdaloLibrary *, bool, const QVError &error) {
                                                   stopped = !QVCoreData::isErrorPresentable(error);
                                               });
        if (documentController()->currentLibrary()) {
            closeChooseLibraryWindow();
            if (block)
                block();
        } else if (!stopped) {
            openFLEWindow();
        }
        return;
    }
    if (documentController()->isCurrentlyOpening())
        return;
    documentController()->openDocument(
        QUrl(stored), display, [this, block, stored](QVOrdaloLibrary *library, bool, const QVError &error) {
            if (library) {
                closeChooseLibraryWindow();
                if (block)
                    block();
            } else if (QVCoreData::isErrorPresentable(error)) { // else stopped by a quit
                m_openFailure = QStringLiteral("%1: %2").arg(QUrl(stored).toLocalFile(), error.localizedDescription());
                openFLEWindow();
            }
        });
}

void QVAppDelegate::openFLEWindow()
{
    if (!m_fleWindow) {
        m_fleWindow = new FirstLaunchWindow;
        // On the next turn of the event loop, once the window's button or list has left its event handler: each
        // request runs a dialog or opens a library, which closes the window.
        connect(
            m_fleWindow, &FirstLaunchWindow::newLibraryRequested, this, [this] { doCreateNewDocument(); },
            Qt::QueuedConnection);
        connect(
            m_fleWindow, &FirstLaunchWindow::openLibraryRequested, this, [this] { doOpenDocument(); },
            Qt::QueuedConnection);
        connect(
            m_fleWindow, &FirstLaunchWindow::recentLibraryRequested, this,
            [this](const QUrl &url) { openRecentDocument(url); }, Qt::QueuedConnection);
    }
    m_fleWindow->showRecent(recentDocuments(), m_openFailure);
    m_fleWindow->show();
    m_fleWindow->raise();
    m_fleWindow->activateWindow();
}

void QVAppDelegate::closeChooseLibraryWindow()
{
    if (m_fleWindow)
        m_fleWindow->hide();
}

QVariantList QVAppDelegate::recentDocuments() const
{
    // The desktop's recent files first; the library used last joins them when the list lost it.
    QList<QUrl> urls = RecentLibraries::libraries();
    const QString stored =
        QVUserDefaults::standardUserDefaults().stringForKey(QVLibraryController::kLastOpenDocumentKey);
    if (const QUrl last(stored); !stored.isEmpty() && last.isLocalFile() && !urls.contains(last))
        urls.prepend(last);
    QVariantList entries;
    for (const QUrl &url : std::as_const(urls))
        entries.append(QVariantMap{{QStringLiteral("title"), QFileInfo(url.path()).fileName()},
                                   {QStringLiteral("path"), url.path()},
                                   {QStringLiteral("url"), url}});
    return entries;
}

void QVAppDelegate::openRecentDocument(const QUrl &url)
{
    if (documentController()->isCurrentlyOpening())
        return;
    documentController()->openDocument(url, true, chooserOnFailure(url));
}

QVLibraryController::Completion QVAppDelegate::chooserOnFailure(const QUrl &url)
{
    // An open closes the library that was open before it tries: when it fails (or is stopped) and none is open
    // again, the first-launch window comes back with why, or the program would be left without a window.
    return [this, url](QVOrdaloLibrary *library, bool, const QVError &error) {
        if (library || documentController()->currentLibrary()) {
            closeChooseLibraryWindow();
            return;
        }
        if (!QVCoreData::isErrorPresentable(error))
            return; // stopped by a quit
        m_openFailure = QStringLiteral("%1: %2").arg(url.toLocalFile(), error.localizedDescription());
        openFLEWindow();
    };
}

void QVAppDelegate::doOpenDocument()
{
    QFileDialog dialog(m_fleWindow && m_fleWindow->isVisible() ? static_cast<QWidget *>(m_fleWindow) : nullptr);
    dialog.setWindowTitle(qv::localize(QStringLiteral("Open Library")));
    dialog.setDirectory(qv::qvDocumentFolder());
    // A library is a folder package: choose folders, show those named like a library.
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(qv::localize(QStringLiteral("Ordalo Library (*.ordalo)")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    closeChooseLibraryWindow();
    const QUrl url = QUrl::fromLocalFile(dialog.selectedFiles().constFirst());
    documentController()->openDocument(url, true, chooserOnFailure(url));
}

void QVAppDelegate::doCreateNewDocument()
{
    QFileDialog dialog(m_fleWindow && m_fleWindow->isVisible() ? static_cast<QWidget *>(m_fleWindow) : nullptr);
    dialog.setWindowTitle(qv::localize(QStringLiteral("New Library")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(qv::qvDocumentFolder());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(qv::localize(QStringLiteral("Ordalo Library (*.ordalo)")));
    dialog.setDefaultSuffix(QStringLiteral("ordalo"));
    dialog.setLabelText(QFileDialog::Accept, qv::localize(QStringLiteral("Create")));
    // A name no library has yet: the one there already (the default library) was chosen as typed, the button
    // turned to Open and went into that library's folder.
    const QString suggested = qv::qvUnusedFileName(
        QDir(qv::qvDocumentFolder())
            .filePath(qv::localize(QStringLiteral(ORDALO_PRODUCT_NAME)) + QStringLiteral(".ordalo")));
    dialog.selectFile(suggested.isEmpty() ? qv::localize(QStringLiteral(ORDALO_PRODUCT_NAME))
                                          : QFileInfo(suggested).completeBaseName());
    // A library is one item here, never a folder to go into.
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog](const QString &folder) {
        if (folder.endsWith(QStringLiteral(".ordalo")))
            dialog.setDirectory(QFileInfo(folder).absolutePath());
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QUrl url = QUrl::fromLocalFile(dialog.selectedFiles().constFirst());
    QVError error;
    if (!QVOrdaloLibrary::createDocumentAtURL(url, &error)) {
        documentController()->presentError(error);
        return;
    }
    documentController()->openDocument(url, true, chooserOnFailure(url));
}

namespace {
bool isOfType(const QString &path, const QString &type)
{
    return qv::qvIsFileOfUTITypes(path, QStringList{type});
}

// The package the share program writes: "Info.plist" with "note" and "urls", and the shared files in "Files".
// Only web addresses and regular files directly in "Files" are taken: a link or folder there could reach
// anything on the disk. What of "Files" is left out goes to `leftOut`, in words for the user.
void readImportPackage(const QString &package, QVImportSession &session, QVariantList &items, QStringList &leftOut)
{
    const QDir folder(package);
    // Every entry is taken as it stands in the package: a link could lead anywhere, a FIFO would hang the program.
    QString why;
    const auto bytes = qv::readRegularFile(folder.filePath(QStringLiteral("Info.plist")), QVPropertyList::kMaxFileBytes,
                                           qv::Links::Refuse, &why);
    const QVariant info = bytes ? QVPropertyList::parse(*bytes) : QVariant();
    if (!bytes)
        QVLogError(QStringLiteral("Import package %1: %2").arg(package, why));
    if (info.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = info.toMap();
        session.setNotes(map.value(QStringLiteral("note")).toString());
        const QVariantList urls = map.value(QStringLiteral("urls")).toList();
        if (urls.size() > QVAppDelegate::kMaxPackageAddresses) {
            QVLogError(QStringLiteral("Import package %1: %2 addresses, only the first %3 are taken")
                           .arg(package)
                           .arg(urls.size())
                           .arg(QVAppDelegate::kMaxPackageAddresses));
            leftOut.append(qv::localizeCount(QStringLiteral("%n web address after the first 100 is left out."),
                                             QStringLiteral("%n web addresses after the first 100 are left out."),
                                             urls.size() - QVAppDelegate::kMaxPackageAddresses));
        }
        for (const QVariant &entry : urls.mid(0, QVAppDelegate::kMaxPackageAddresses)) {
            const QUrl url(entry.toString(), QUrl::StrictMode);
            // Told by its spelling here; the download resolves the name and checks again, for every redirect too.
            QString why;
            if (OutsideAddress::spellsOutside(url, OutsideAddress::Policy::outsideOnly(), &why)) {
                items.append(url);
            } else {
                QVLogError(QStringLiteral("Import package %1: the address is left out: %2").arg(package, why));
                // Without the user name and password an address may carry: the alert is no place for them.
                leftOut.append(qv::localize(QStringLiteral("“%1” is left out: a package brings only web addresses of "
                                                           "other machines, without a user name."))
                                   .arg(QUrl(entry.toString(), QUrl::TolerantMode)
                                            .toDisplayString(QUrl::RemoveUserInfo)
                                            .left(200)));
            }
        }
    } else if (QFileInfo::exists(folder.filePath(QStringLiteral("Info.plist"))) ||
               QFileInfo(folder.filePath(QStringLiteral("Info.plist"))).isSymLink()) {
        // A package may come without it (files alone); one that is there and cannot be read loses its note and
        // addresses, which the user is told.
        QVLogError(QStringLiteral("Import package %1 has no readable Info.plist").arg(package));
        leftOut.append(qv::localize(QStringLiteral(
            "Its “Info.plist” could not be read: the note and the web addresses it holds are left out.")));
    }
    const QString files = folder.filePath(QStringLiteral("Files"));
    if (QFileInfo(files).isSymLink()) {
        QVLogError(QStringLiteral("Import package %1: Files is a link and is left out").arg(package));
        leftOut.append(qv::localize(QStringLiteral("“Files” is a link, which is not followed: the files it leads to "
                                                   "are left out.")));
        return;
    }
    for (const QString &name : qv::qvListDir(files).value_or(QStringList())) {
        const QFileInfo file(QDir(files).filePath(name));
        if (file.isSymLink() || !file.isFile()) {
            QVLogError(
                QStringLiteral("Import package %1: %2 is not a regular file and is left out").arg(package, name));
            leftOut.append(qv::localize(QStringLiteral("“%1” is not a regular file and is left out.")).arg(name));
        } else {
            items.append(file.absoluteFilePath());
        }
    }
}
} // namespace

bool QVAppDelegate::isHandOffFile(const QFileInfo &file)
{
    // Only the program's own hand-off folder holds files it may move away once imported: a file of that name
    // anywhere else is the user's.
    if (!file.fileName().startsWith(kMovePrefix) || file.isSymLink() || !file.isFile())
        return false;
    const QString folder = QFileInfo(MailRule::handOffFolder()).canonicalFilePath();
    return !folder.isEmpty() && QFileInfo(file.absolutePath()).canonicalFilePath() == folder;
}

void QVAppDelegate::openFiles(const QStringList &paths)
{
    QVAssertMainThread();
    if (!m_setupDone) {
        m_pendingFiles += paths;
        return;
    }
    if (documentController()->isCurrentlyOpening()) {
        // An open for a window serves the main loop while it backs up or updates its store: what is handed over
        // meanwhile waits for it, rather than being dropped by the open under way.
        m_pendingFiles += paths;
        QTimer::singleShot(100, this, [this] {
            if (!m_pendingFiles.isEmpty())
                openFiles(std::exchange(m_pendingFiles, {}));
        });
        return;
    }
    auto session = std::make_shared<QVImportSession>();
    QStringList libraries;
    QStringList importLists;
    QVariantList items;
    QList<std::pair<QString, QStringList>> leftOutOfPackages;
    bool display = true;
    for (const QString &given : paths) {
        // One path that fails must not cost the others.
        try {
            const QString path = QFileInfo(given).absoluteFilePath();
            QVLogInfo(QStringLiteral("Open file %1").arg(path));
            if (isOfType(path, QVTypeIdentifier::Library)) {
                libraries.append(path);
            } else if (isOfType(path, QVTypeIdentifier::ImportList)) {
                importLists.append(path);
            } else if (isOfType(path, QVTypeIdentifier::ImportPackage)) {
                QStringList leftOut;
                readImportPackage(path, *session, items, leftOut);
                if (!leftOut.isEmpty())
                    leftOutOfPackages.append({path, leftOut});
            } else {
                items.append(path);
                const QFileInfo file(path);
                if (isHandOffFile(file)) {
                    session->addFileToMoveAfterImport(path);
                    display = false;
                }
            }
        } catch (const std::exception &exception) {
            QVLogError(QStringLiteral("Opening %1 failed: %2").arg(given, QString::fromUtf8(exception.what())));
        } catch (...) {
            QVLogError(QStringLiteral("Opening %1 failed").arg(given));
        }
    }
    // Only the last library of one request opens; the open completes before this returns, so the items below
    // go to it.
    if (!libraries.isEmpty())
        documentController()->openDocument(QUrl::fromLocalFile(libraries.constLast()), display, {});
    // Import lists go to the library open now, after the library of the same request has opened (never into one
    // that is closing); a list that cannot be imported is shown once everything else is handed over.
    QList<QVError> failedLists;
    for (const QString &list : std::as_const(importLists)) {
        try {
            if (const QVError error = importListIntoCurrentLibrary(list))
                failedLists.append(error);
        } catch (const std::exception &exception) {
            QVLogError(QStringLiteral("Opening %1 failed: %2").arg(list, QString::fromUtf8(exception.what())));
        }
    }
    if (!items.isEmpty())
        openDefaultDocumentAndDisplay(true, [this, items, session] {
            QPointer<QVAppDelegate> weak(this);
            QVMainQueue::async([weak, items, session] {
                if (weak)
                    weak->importIntoCurrentLibrary(items, session);
            });
        });
    for (const QVError &error : std::as_const(failedLists)) {
        LibraryPresenter::Alert alert = LibraryPresenter::alertWithError(error);
        LibraryPresenter::setEntries(
            alert, error.userInfo().value(QVImportGrandTotal::kErrorDetailsKey).toString().split(QLatin1Char('\n')));
        LibraryPresenter::ask(alert);
    }
    // On the window the import goes to, once it is shown: an alert of its own at the start lay under the window.
    for (const auto &[package, leftOut] : std::as_const(leftOutOfPackages)) {
        LibraryPresenter::Alert alert;
        alert.message = qv::localize(QStringLiteral("Not everything in the import package “%1” could be taken."))
                            .arg(QFileInfo(package).fileName());
        LibraryPresenter::setEntries(alert, leftOut);
        alert.buttons = {qv::localize(QStringLiteral("OK"))};
        QTimer::singleShot(0, this, [this, alert] {
            showLibraryWindows();
            LibraryPresenter::askAsSheet(alert, [](const QString &) {});
        });
    }
}

QVError QVAppDelegate::importListIntoCurrentLibrary(const QString &path)
{
    QVOrdaloLibrary *library = documentController()->currentLibrary();
    auto *import = library ? qobject_cast<QVImport *>(library->importService()) : nullptr;
    if (!import) {
        const QString title =
            qv::localize(QStringLiteral("The import list “%1” could not be imported.")).arg(QFileInfo(path).fileName());
        const QString reason = qv::localize(QStringLiteral("No library is open."));
        QVLogError(QStringLiteral("%1 %2").arg(title, reason));
        return QVError::make(QVError::Ordinary, title, {{QVImportGrandTotal::kErrorDetailsKey, reason}});
    }
    QVError error;
    if (!import->importList(path, &error))
        return error;
    startHeadlessImport(library, import);
    return {};
}

void QVAppDelegate::startHeadlessImport(QVOrdaloLibrary *library, QVImport *import)
{
    // A library opened without its window: its queue starts as the window would start it.
    if (library->windowControllers().empty() && m_headlessImportLibrary != library) {
        m_headlessImportLibrary = library;
        import->configure();
        import->kickOffImports();
    }
}

void QVAppDelegate::importIntoCurrentLibrary(const QVariantList &items, const std::shared_ptr<QVImportSession> &session)
{
    QVOrdaloLibrary *library = documentController()->currentLibrary();
    auto *import = library ? qobject_cast<QVImport *>(library->importService()) : nullptr;
    if (!import) {
        QVLogError(QStringLiteral("No library takes the %1 items handed to the program").arg(items.size()));
        return;
    }
    import->importFiles(items, session);
    startHeadlessImport(library, import);
}

bool QVAppDelegate::showLibraryWindows()
{
    QVOrdaloLibrary *library = documentController()->currentLibrary();
    if (!library || library->windowControllers().empty())
        return false;
    for (const auto &controller : library->windowControllers())
        controller->showWindow();
    return true;
}

void QVAppDelegate::activate()
{
    if (showLibraryWindows())
        return;
    if (m_fleWindow && m_fleWindow->isVisible()) {
        openFLEWindow();
        return;
    }
    applicationShouldOpenUntitledFile();
}

void QVAppDelegate::openService(const QMimeData &mime)
{
    // The offer is copied: the clipboard may change before a library has opened.
    auto offer = std::make_shared<QMimeData>();
    for (const QString &format : mime.formats())
        offer->setData(format, mime.data(format));
    QVLogInfo(QStringLiteral("Service request: %1").arg(offer->formats().join(QStringLiteral(", "))));
    QPointer<QVAppDelegate> self(this);
    openDefaultDocumentAndDisplay(true, [self, offer] {
        QVOrdaloLibrary *library = self ? self->documentController()->currentLibrary() : nullptr;
        if (!library)
            return;
        if (QVPasteboardHelper::handlePasteboard(*offer, library)) {
            if (auto *import = qobject_cast<QVImport *>(library->importService()))
                self->startHeadlessImport(library, import);
            return;
        }
        QVLogError(QStringLiteral("Service request: nothing to import"));
        LibraryPresenter::Alert alert;
        alert.message = qv::localize(QStringLiteral("Nothing to import"));
        alert.informativeText = qv::localize(
            QStringLiteral("The clipboard holds no documents, invoices, transactions, files or web addresses."));
        alert.buttons = {qv::localize(QStringLiteral("OK"))};
        LibraryPresenter::ask(alert);
    });
}

void QVAppDelegate::userNotificationActivated(const QVariantMap &userInfo)
{
    // A finished export: its folder (or the folder holding its archive) is shown.
    if (const QString shown = userInfo.value(QStringLiteral("showFile")).toString(); !shown.isEmpty()) {
        const QFileInfo info(shown);
        const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
        if (QFileInfo(folder).isDir())
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        return;
    }
    const QVariant value = userInfo.value(QStringLiteral("uid"));
    const QString uid = value.typeId() == QMetaType::QString ? value.toString() : QString();
    QVLogInfo(QStringLiteral("Notification clicked: %1").arg(uid.isEmpty() ? QStringLiteral("recent imports") : uid));
    QPointer<QVAppDelegate> self(this);
    openDefaultDocumentAndDisplay(true, [self, uid] {
        if (self)
            self->showLibraryWindows();
        // One pass later: a window that has just opened has its list listening by then.
        QVMainQueue::async([uid] {
            if (uid.isEmpty())
                QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectTreeNode,
                                                           QStringLiteral("filter/recent"));
            else
                QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentEntity, uid);
        });
    });
}

namespace {
const QMimeData &clipboardOffer()
{
    static const QMimeData s_empty;
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    return mime ? *mime : s_empty;
}
} // namespace

bool QVAppDelegate::activateAction(const QString &name)
{
    if (name == QLatin1String("open-default-library"))
        doOpenDefaultDocument();
    else if (name == QLatin1String("open-library"))
        doOpenDocument();
    else if (name == QLatin1String("new-library"))
        doCreateNewDocument();
    else if (name == QLatin1String("import-clipboard"))
        openService(clipboardOffer());
    else if (name == QLatin1String("quit"))
        QCoreApplication::quit();
    else
        return false;
    return true;
}

bool QVAppDelegate::applicationShouldOpenUntitledFile()
{
    if (!m_setupDone)
        return false;
    openDefaultDocument();
    return true;
}

void QVAppDelegate::handleTrackEvent(const QVariant &event)
{
    QString text;
    if (event.isValid() && event.typeId() != QMetaType::QString) {
        QVAssertMsg(false, QStringLiteral("Can only track NSString"));
        text = event.toString();
    } else {
        text = event.toString();
    }
    QVLogInfo(QStringLiteral(">> EVENT = %1").arg(text));
}

void QVAppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // Work in flight ends before its library closes, so that its save still reaches the store and nothing of it is
    // left to hop to a main thread that no longer listens.
    for (QVOrdaloLibrary *library : documentController()->documents())
        if (auto *import = library->importService())
            import->stopAllAndWait();
    // The library saves as it closes; done first so that "session_end" stays the run's last usage event.
    documentController()->closeAllDocuments();
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("session_end"));
    QVNotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
    QVUserDefaults::standardUserDefaults().synchronize();
    qv::qvDestroyPrivateTempFolder();
}

FirstLaunchWindow *QVAppDelegate::firstLaunchWindow() const
{
    return m_fleWindow;
}
