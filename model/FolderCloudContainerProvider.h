#pragma once
// A cloud container that is a plain local folder: items inside it count as held by the container, a move into it
// is a rename, and the watch lists the matching names (again on every refresh). Stands in for a real container
// where there is none.

#include "model/CloudContainerProvider.h"

class FolderCloudContainerProvider : public CloudContainerProvider {
public:
    explicit FolderCloudContainerProvider(const QString &folder, const QString &identity = QStringLiteral("local"));

    QUrl containerURL() const override;
    QString identityToken() const override { return m_identity; }
    bool isUbiquitousItem(const QUrl &url) const override;
    bool setUbiquitous(const QUrl &localURL, const QUrl &target, QVError *error) override;
    void startQuery(const QString &namePattern, QueryCallback callback) override;
    void stopQuery() override { m_callback = {}; }
    // Reports the current matches as an update.
    void refresh();

private:
    QList<Item> matches() const;

    QString m_folder;
    QString m_identity;
    QString m_pattern;
    QueryCallback m_callback;
};
