#pragma once
// PathArgument: the path argument of the kit's file operations, which accept a path text or a file URL alike.

#include <QString>
#include <QUrl>

// A web URL or an empty text gives no path, and the operation fails in its ordinary way.
class PathArgument {
public:
    PathArgument() = default;
    PathArgument(const QString &path) : m_path(path.isEmpty() ? QString() : path) {} // NOLINT: paths pass as texts
    PathArgument(const QUrl &url) : m_path(url.isLocalFile() ? url.toLocalFile() : QString()) {} // NOLINT
    PathArgument(const char16_t *path) : PathArgument(QString::fromUtf16(path)) {}               // NOLINT
    bool isValid() const { return !m_path.isNull(); }
    const QString &path() const { return m_path; }

private:
    QString m_path;
};
