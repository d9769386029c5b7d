#include "app/QVAppDelegate.h"

#include "app/QVCrashReporting.h"
#include "app/QVFirstLaunchWindow.h"
#include "app/QVGlobal.h"

#include "model/QVLibraryWindowHooks.h"
#include "model/QVOrdaloLibrary.h"
#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/notify/QVNotificationNames.h"

#include "kit/QVAssert.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/QVLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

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
    defaults.synchronize();
    QVCrashReporting::setupLogging();
}

QVAppDelegate::QVAppDelegate(QObject *parent) : QObject(parent)
{
    initialize();
    documentController();
    // URL events addressed to the program are accepted and ignored: there is nothing to register on Linux.
    QVLibraryWindowHooks::setCloseChooseLibraryWindow([this] { closeChooseLibraryWindow(); });
}

QVAppDelegate::~QVAppDelegate()
{
    QVNotificationCenter::defaultCenter().removeObserver(this);
    QVLibraryWindowHooks::setCloseChooseLibraryWindow({});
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
    if (QVCrashReporting::didCrashLastTime())
        QVLogInfo(QStringLiteral("Checking for updates after a crash"));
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
    emit launchFinished();
}

void QVAppDelegate::setupApplication()
{
    QVLogInfo(QStringLiteral("setupApplication"));
    m_setupDone = true;
    const Qt::KeyboardModifiers modifiers =
        m_modifierReader ? m_modifierReader() : QGuiApplication::queryKeyboardModifiers();
    if (modifiers & Qt::AltModifier)
        doOpenDocument();
    else
        openDefaultDocument();
    // The installers (print alias, mail script, reminders) come from the global state; a failure of one
    // must not stop the start.
    try {
        QVGlobal::sharedObject();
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

void QVAppDelegate::openDefaultDocumentAndDisplay(bool display, std::function<void()> block)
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
        if (!QFileInfo::exists(path))
            createAndOpenLibrary(path, display);
        else if (QFileInfo(path).isDir())
            documentController()->openDocument(QUrl::fromLocalFile(path), display, {});
        if (documentController()->currentLibrary()) {
            closeChooseLibraryWindow();
            if (block)
                block();
        } else {
            openFLEWindow();
        }
        return;
    }
    if (documentController()->isCurrentlyOpening())
        return;
    documentController()->openDocument(QUrl(stored), display,
                                       [this, block](QVOrdaloLibrary *library, bool, const QVError &) {
                                           if (library) {
                                               closeChooseLibraryWindow();
                                               if (block)
                                                   block();
                                           } else {
                                               openFLEWindow();
                                           }
                                       });
}

void QVAppDelegate::openFLEWindow()
{
    if (!m_fleWindow)
        m_fleWindow = new QVFirstLaunchWindow(this);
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
    const QString stored =
        QVUserDefaults::standardUserDefaults().stringForKey(QVLibraryController::kLastOpenDocumentKey);
    if (stored.isEmpty())
        return {};
    const QUrl url(stored);
    return {QVariantMap{{QStringLiteral("title"), QFileInfo(url.path()).fileName()},
                        {QStringLiteral("path"), url.path()},
                        {QStringLiteral("url"), url}}};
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
    documentController()->openDocument(QUrl::fromLocalFile(dialog.selectedFiles().constFirst()), true, {});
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
    dialog.selectFile(qv::localize(QStringLiteral(ORDALO_PRODUCT_NAME)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QUrl url = QUrl::fromLocalFile(dialog.selectedFiles().constFirst());
    QVError error;
    if (!QVOrdaloLibrary::createDocumentAtURL(url, &error)) {
        documentController()->presentError(error);
        return;
    }
    documentController()->openDocument(
        url, true, [this](QVOrdaloLibrary *, bool, const QVError &) { closeChooseLibraryWindow(); });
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
    // The library saves as it closes; done first so that "session_end" stays the run's last usage event.
    documentController()->closeAllDocuments();
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("session_end"));
    QVNotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
    QVUserDefaults::standardUserDefaults().synchronize();
    qv::qvDestroyPrivateTempFolder();
}

QVFirstLaunchWindow *QVAppDelegate::firstLaunchWindow() const
{
    return m_fleWindow;
}
