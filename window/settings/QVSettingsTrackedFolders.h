#pragma once
// The watched-folders pane: the library's watched folders (SourceEntity) with each one's state, a button to add
// a folder (the folder dialog), a delete button on each row, a start button on each paused one (a folder paused in
// the store, or not set up on this machine by this user) and a link to the help page. Adding hands the folder
// to the library's watched-folder service, which keeps it, imports its files at once and watches it; removing
// deletes the source and has the service watch only the remaining folders. Without that service (a library
// opened by a tool) the pane keeps the source itself and imports the folder once. The list holds the library's
// context only while the pane is on screen and fetches again whenever the service announces new work.

#include "gui/widgets/QVViewController.h"

#include <QWidget>

#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

class QTableView;
class QVArrayController;
#include "platform/store/QVManagedObjectContext.h"
class SourceEntity;

class QVSettingsTrackedFolders : public QVViewController {
    Q_OBJECT
public:
    QVSettingsTrackedFolders();
    ~QVSettingsTrackedFolders() override;

    QVArrayController *arrayController() const { return m_arrayController.get(); }
    QTableView *tableView() const;
    // The library's main context while the pane is on screen; null otherwise.
    QVManagedObjectContext *moc() const { return m_moc.data(); }

    // The folder to add; empty when cancelled. Tests replace the dialog.
    using FolderChooser = std::function<QString(QWidget *parent)>;
    static void setFolderChooser(FolderChooser chooser);

    // "Watching", "Missing", "Importing…" or "Paused" for a source.
    QString stateOfSource(const SourceEntity &source) const;
    // Whether the source's folder is not watched: paused, or not set up here (the service decides).
    bool isPaused(const SourceEntity &source) const;

    Q_INVOKABLE void doAddSource(QObject *sender = nullptr);
    Q_INVOKABLE void doRemoveSource(QObject *sender = nullptr);
    Q_INVOKABLE void doDoubleClick(QObject *sender = nullptr);
    Q_INVOKABLE void doOpenHelp(QObject *sender = nullptr);
    // Fetches the sources again.
    void handleFolderUpdate();

    // Adds the folder as doAddSource does after its dialog; false when there is no library or no such folder.
    bool addFolder(const QString &path);
    // Whether a folder this pane added is still being imported.
    bool isImporting() const { return !m_importing.isEmpty(); }
    // Removes the sources of the rows.
    void removeRows(const QList<int> &rows);
    // Starts the paused source of the row (the service asks before delete-after-import).
    void startRow(int row);

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    void attach(QVManagedObjectContext *context);
    QObject *sourcesService() const;

    std::unique_ptr<QVArrayController> m_arrayController;
    std::unique_ptr<class QAbstractProxyModel> m_stateModel;
    QPointer<QVManagedObjectContext> m_moc;
    quint64 m_observer = 0;
    QSet<QString> m_importing;
};
