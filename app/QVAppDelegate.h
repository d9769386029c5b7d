#pragma once
// The spine of the program: registers the user defaults and starts logging, makes the library controller first,
// runs the start-up steps in their fixed order (crash reporting may hold them until the last run's report is
// handled), opens the library of the last run (or on first launch makes one at the default place), receives
// files from outside, logs usage events, and ends a run in order.

#include "model/QVLibraryController.h"

#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

class QMimeData;
class FirstLaunchWindow;
class QVImport;
class QVImportSession;
class QVUpdater;

class QVAppDelegate : public QObject {
    Q_OBJECT
public:
    static inline const QString kDefaultLibraryName = QStringLiteral("Ordalo.ordalo");

    // The 23 registered defaults; `Beta` is on when the short version holds a "b".
    static QVariantMap registeredDefaults(const QString &shortVersion);
    // Registers the defaults, writes the user defaults and starts logging. Once per process.
    static void initialize();

    explicit QVAppDelegate(QObject *parent = nullptr);
    ~QVAppDelegate() override;

    // The application's library controller, the first one of the process.
    QVLibraryController *documentController();

    void applicationWillFinishLaunching();
    // Makes the updater and starts crash reporting; the rest of start-up continues from it.
    void applicationDidFinishLaunching();
    // The updater, made at launch (null before).
    QVUpdater *updater() const { return m_updater.get(); }
    void continueAppLaunch();
    void setupApplication();
    bool setupDone() const { return m_setupDone; }

    // Makes sure a library is open, then runs `block`.
    void openDefaultDocumentAndDisplay(bool display, const std::function<void()> &block);
    void openDefaultDocument() { openDefaultDocumentAndDisplay(true, {}); }
    // The place a first launch makes its library: "Ordalo.ordalo" in the Documents folder.
    static QString defaultLibraryPath();
    // A library named on the command line: opened at launch in place of the last one.
    void setLibraryPath(const QString &path) { m_libraryPath = path; }

    void openFLEWindow();
    void closeChooseLibraryWindow();
    FirstLaunchWindow *firstLaunchWindow() const;

    // Library panels of the first-launch window and the menu.
    void doOpenDocument();
    void doCreateNewDocument();
    void doOpenDefaultDocument() { openDefaultDocument(); }
    // One entry per recently used library (the desktop's recent files, the last one opened first when they
    // lost it): "title", "path", "url".
    QVariantList recentDocuments() const;
    // Opens a library of the recent list; a failure shows the first-launch window again with its reason.
    void openRecentDocument(const QUrl &url);
    // Why the library asked for last could not be opened ("" when nothing failed).
    QString openFailure() const { return m_openFailure; }

    // Files from outside (the command line, a second start, the D-Bus Open call): libraries (the last one
    // opens), import lists (into the library open once that one has opened; a list that is not a readable list of
    // invoices, or one whose PDFs are missing, imports nothing and is shown in an alert), import packages (their note,
    // their web addresses, the regular files directly in their "Files") and files to import, all of one call in one
    // import batch. A file named "OrdaloMove-..." in the program's hand-off folder alone moves to the Trash once
    // imported, and a library of the same call opens without its window. Files that come before set-up wait for it.
    void openFiles(const QStringList &paths);
    static inline const QString kMovePrefix = QStringLiteral("OrdaloMove-");
    // A regular file named "OrdaloMove-..." directly in the hand-off folder of the mail script (MailRule).
    static bool isHandOffFile(const QFileInfo &file);
    // The addresses taken from one import package; the rest are left out (and logged).
    static constexpr qsizetype kMaxPackageAddresses = 100;

    // What another program offers to be imported (the desktop entry's "Import from Clipboard" hands the
    // clipboard): once a library is open, its documents, invoices, transactions, files or web addresses go to
    // that library's import, in that order of preference. An offer of nothing importable is shown in an alert.
    // Without a library to open, the first-launch window shows and the offer is dropped.
    void openService(const QMimeData &mime);

    // The program started again without files: the open library's window to the front, else the first-launch
    // window, else (after set-up) the default library.
    void activate();
    // An action asked for from outside (see ApplicationBus::actionNames); false when unknown.
    bool activateAction(const QString &name);

    // A click on one of the program's notifications (the notification centre's activated): the default library
    // opens when none is, its window comes to the front, and the document the notification names (its "uid") is
    // selected; a notification that names none (a reminder) selects the recent imports. Without a library to
    // open, the first-launch window shows and the click is dropped.
    void userNotificationActivated(const QVariantMap &userInfo);

    // A click on the Dock icon (a second start without files): nothing before set-up, else the default library.
    bool applicationShouldOpenUntitledFile();
    // Ends the run: closes the library (it saves), logs "session_end", stops observing, writes the user defaults
    // and removes the private temporary folder.
    void applicationWillTerminate();

    // The keyboard modifiers read at launch; replaceable for tests.
    using ModifierReader = std::function<Qt::KeyboardModifiers()>;
    void setModifierReader(ModifierReader reader) { m_modifierReader = std::move(reader); }

signals:
    // Set-up has run and the library (or the first-launch window) is on screen.
    void launchFinished();

private:
    // What an open chosen by the user does when it ends: no window left means the first-launch window again.
    QVLibraryController::Completion chooserOnFailure(const QUrl &url);
    void handleTrackEvent(const QVariant &event);
    // The open library's windows to the front; false when it has none on screen.
    bool showLibraryWindows();
    void importIntoCurrentLibrary(const QVariantList &items, const std::shared_ptr<QVImportSession> &session);
    // An import list into the library open now, checked whole first; the error to show when it is not imported.
    QVError importListIntoCurrentLibrary(const QString &path);
    void startHeadlessImport(QVOrdaloLibrary *library, QVImport *import);
    bool createAndOpenLibrary(const QString &path, bool display);

    QVLibraryController *m_libraryController = nullptr;
    std::unique_ptr<QVUpdater> m_updater;
    QPointer<FirstLaunchWindow> m_fleWindow;
    QString m_openFailure;
    bool m_notesRecentLibraries = false;
    ModifierReader m_modifierReader;
    QString m_libraryPath;
    QStringList m_pendingFiles;
    QPointer<QObject> m_headlessImportLibrary;
    bool m_setupDone = false;
    bool m_terminated = false;
};
