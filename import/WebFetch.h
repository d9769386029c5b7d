#pragma once
// Downloads one web address for the import, on the calling (import) thread: only http and https, within a time
// limit and a size limit. A failed request, an HTTP error status or an empty body is an error with a message the
// user can read, never empty bytes that pass for a document. Only hosts the policy allows are reached
// (OutsideAddress): each address, the first and every one a redirect leads to, is resolved and checked, and the
// connection goes to the address checked (the host name still sent and the certificate checked against it), so that
// a name cannot resolve to another address between the check and the request.

#include "import/OutsideAddress.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class WebFetch {
public:
    static constexpr int kTimeoutMilliseconds = 60000;
    static constexpr qint64 kMaximumBytes = 100ll * 1024 * 1024;
    // What the network may buffer ahead of the reader.
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;
    // Redirects followed at most.
    static constexpr int kMaximumRedirects = 10;

    // The body; nullopt with `errorMessage` set. Not on the main thread. `stopped`, when given, is asked a few
    // times a second while the download runs: true ends it (an import stopped, its library closing).
    // `contentType`, when given, takes the Content-Type header of the response that brought the body.
    static std::optional<QByteArray> fetch(const QUrl &url, QString *errorMessage,
                                           const OutsideAddress::Policy &policy = OutsideAddress::Policy::outsideOnly(),
                                           int timeoutMilliseconds = kTimeoutMilliseconds,
                                           qint64 maximumBytes = kMaximumBytes,
                                           const std::function<bool()> &stopped = {},
                                           QByteArray *contentType = nullptr);
};
