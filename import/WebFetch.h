#pragma once
// Downloads one web address for the import, on the calling (import) thread: only http and https, within a time
// limit and a size limit. A failed request, an HTTP error status or an empty body is an error with a message the
// user can read, never empty bytes that pass for a document.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

class WebFetch {
public:
    static constexpr int kTimeoutMilliseconds = 60000;
    static constexpr qint64 kMaximumBytes = 100ll * 1024 * 1024;
    // What the network may buffer ahead of the reader.
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;

    // The body; nullopt with `errorMessage` set. Not on the main thread.
    static std::optional<QByteArray> fetch(const QUrl &url, QString *errorMessage,
                                           int timeoutMilliseconds = kTimeoutMilliseconds,
                                           qint64 maximumBytes = kMaximumBytes);
};
