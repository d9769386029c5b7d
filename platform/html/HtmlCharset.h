#pragma once
// The character set HTML bytes are read in: their byte-order mark, else the charset the header that brought them
// names, else what the page declares in a <meta>, else UTF-8 when the bytes are valid UTF-8, else Windows-1252.

#include <QByteArray>

class HtmlCharset {
public:
    // The charset the page declares in a <meta> near its start, empty when none (or one that is no charset name).
    static QByteArray declared(const QByteArray &html);

    // The charset a Content-Type header names ("text/html; charset=…"), empty when none (or no charset name).
    static QByteArray fromContentType(const QByteArray &contentType);

    // The charset to read the bytes in, as a MIME charset name; `headerCharset` is what the mail or HTTP header
    // that brought them names (empty when none).
    static QByteArray of(const QByteArray &html, const QByteArray &headerCharset = {});

    // "text/html;charset=…" for the bytes.
    static QByteArray mimeTypeOf(const QByteArray &html, const QByteArray &headerCharset = {});
};
