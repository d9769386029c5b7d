/*
 * Turns script arguments into log text and sizes, and locations into absolute paths. describe and
 * sizeOf treat byte arrays apart, so raw bytes are counted rather than printed.
 */
#include "scripting/ScriptArguments.h"

#include "kit/Coercion.h"

#include <QDir>
#include <QUrl>

QString ScriptArguments::describe(const QVariantMap &arguments)
{
    QStringList parts;
    for (auto it = arguments.constBegin(); it != arguments.constEnd(); ++it) {
        // The direct parameter's empty key would print as " = value", so it is shown as "direct".
        const QString key = it.key().isEmpty() ? QStringLiteral("direct") : it.key();
        const QString value = it.value().typeId() == QMetaType::QByteArray
                                  ? QStringLiteral("<%1 bytes>").arg(it.value().toByteArray().size())
                                  : qv::toString(it.value());
        parts.append(QStringLiteral("%1 = %2").arg(key, value));
    }
    return QStringLiteral("{") + parts.join(QStringLiteral("; ")) + QStringLiteral("}");
}

qint64 ScriptArguments::sizeOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().size();
    return qv::toString(value).toUtf8().size();
}

QString ScriptArguments::absolutePath(const QVariant &location)
{
    QUrl url;
    if (location.typeId() == QMetaType::QUrl) {
        url = location.toUrl();
    } else if (location.typeId() == QMetaType::QString) {
        const QString text = location.toString();
        // Only a text starting with "file:" is parsed as a URL. "/tmp/a/../b.json" comes back as
        // "/tmp/b.json", and "b.json" gives a null text.
        if (text.startsWith(QLatin1String("file:")))
            url = QUrl(text);
        else if (QDir::isAbsolutePath(text))
            return QDir::cleanPath(text);
        else
            return {};
    } else {
        return {};
    }
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty())
        return {};
    const QString path = url.toLocalFile();
    return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
}
