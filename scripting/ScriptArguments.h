#pragma once
// What the scripting commands share about their arguments: the direct parameter's key, the text the log and the
// answers describe arguments with, and the rule that turns a location given as a file URL or a path into a path.

#include <QString>
#include <QVariantMap>

class ScriptArguments {
public:
    // The key of the direct parameter.
    static inline const QString kDirect = QString();

    // "{key = value; …}" in key order; bytes as "<N bytes>", the direct parameter under "direct".
    static QString describe(const QVariantMap &arguments);
    // The value's size in the log's terms: bytes of its UTF-8 form (or of the bytes themselves).
    static qint64 sizeOf(const QVariant &value);

    // A file URL gives its path, a text is a path or a "file:" URL; anything else, a URL of another scheme or
    // host and a relative path give a null text: a running program has no working folder of the caller's.
    static QString absolutePath(const QVariant &location);
};
