#pragma once
// Connects the program to its cloud container: finds the container's "Documents" folder, watches it for library
// packages, places a read-me there once, and moves or copies files into it one at a time on its own queue. Nothing
// in the program makes one yet and this system has no container, so it stays inactive unless given a provider.

#include "model/CloudContainerProvider.h"

#include "platform/queue/QVOperationQueue.h"

#include <QMutex>
#include <QObject>
#include <QUrl>

class QVCloudManager : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(bool success, const QVError &error)>;

    explicit QVCloudManager(
        std::shared_ptr<CloudContainerProvider> provider = CloudContainerProvider::defaultProvider(),
        QObject *parent = nullptr);
    ~QVCloudManager() override;

    // The user's Documents folder.
    QUrl localURL() const;
    // The container's "Documents" folder; invalid when there is no container.
    QUrl url() const;
    bool isActive() const { return url().isValid(); }
    bool isQueryRunning() const { return m_queryRunning; }
    QVOperationQueue &queue() { return m_queue; }

    QUrl remoteURLWithCloudPath(const QString &cloudPath) const;
    // Whether the item at the cloud path is held by the container.
    bool fileExistsAtPath(const QString &cloudPath) const;
    // Copies the read-me into the container when it is not there yet.
    void checkForReadme();

    // Moves the local item into the container; the completion runs on the queue's thread.
    void moveFromLocalURL(const QUrl &localURL, const QString &cloudPath, Completion completion = {});
    // Copies the local file through a private copy in the caches folder "SyncCopies", so the original stays.
    void copyFromLocalURL(const QUrl &localURL, const QString &cloudPath, Completion completion = {});

private:
    void logResults(const QString &format, const QList<CloudContainerProvider::Item> &results) const;

    std::shared_ptr<CloudContainerProvider> m_provider;
    QVOperationQueue m_queue;
    mutable QMutex m_lock;
    QUrl m_localURL;
    QUrl m_url;
    bool m_queryRunning = false;
};
