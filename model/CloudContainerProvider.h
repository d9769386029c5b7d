#pragma once
// Where the cloud manager finds the program's cloud container and how it hands files to it: the container's
// "Documents" folder, the signed-in identity, whether an item is held by the container, making a local item a
// container item, and a watch that reports the library packages in it. This system has no cloud container, so the
// default provider is inactive; a provider over a plain folder stands in for one (tests, developers).

#include "kit/QVError.h"

#include <QDateTime>
#include <QList>
#include <QUrl>
#include <functional>
#include <memory>

class CloudContainerProvider {
public:
    struct Item {
        QString displayName;
        qint64 size = 0;
        QDateTime contentChangeDate;
    };
    enum class Phase { Start, Finish, Update };
    using QueryCallback = std::function<void(Phase phase, const QList<Item> &results)>;

    virtual ~CloudContainerProvider() = default;

    // The container's root; invalid when there is no container.
    virtual QUrl containerURL() const = 0;
    // The current identity token; empty when nobody is signed in.
    virtual QString identityToken() const { return {}; }
    virtual bool isUbiquitousItem(const QUrl &url) const = 0;
    // Moves the local item into the container at `target`.
    virtual bool setUbiquitous(const QUrl &localURL, const QUrl &target, QVError *error) = 0;
    // Watches the container's documents whose file names match the pattern ("*.ordalo"); the callback runs on the
    // starting thread.
    virtual void startQuery(const QString &namePattern, QueryCallback callback) = 0;
    virtual void stopQuery() {}

    // The provider of this system: none, so the manager stays inactive.
    static std::shared_ptr<CloudContainerProvider> defaultProvider();
};

// The system has no cloud container.
class NoCloudContainerProvider : public CloudContainerProvider {
public:
    QUrl containerURL() const override { return {}; }
    bool isUbiquitousItem(const QUrl &) const override { return false; }
    bool setUbiquitous(const QUrl &, const QUrl &, QVError *error) override;
    void startQuery(const QString &, QueryCallback) override {}
};
