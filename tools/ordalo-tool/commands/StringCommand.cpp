// ordalo-tool string …: runs the kit's string additions and value coercions on command-line text.

#include "ToolCommand.h"

#include "kit/Coercion.h"
#include "kit/String.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char *const kStringUsage =
    "string sanitize [--name] TEXT | transliterate TEXT | strip TEXT | collapse TEXT | slice TEXT FROM TO | "
    "escape TEXT | repr TEXT | uuid | uuid-short | coerce TEXT";

// Dispatches on the first argument. uuid and uuid-short take nothing more, sanitize takes TEXT or
// --name TEXT, slice takes TEXT FROM TO, and every other subcommand takes exactly one TEXT. Any
// other shape prints the usage.
int runString(const QStringList &args)
{
    const QString usage = QString::fromLatin1(kStringUsage);
    if (args.isEmpty())
        return tool::usageError(usage);
    const QString &sub = args.first();
    const QStringList rest = args.mid(1);

    if (sub == QLatin1String("uuid") && rest.isEmpty()) {
        tool::out(qv::uuid());
        return 0;
    }
    if (sub == QLatin1String("uuid-short") && rest.isEmpty()) {
        tool::out(qv::uuidShort());
        return 0;
    }
    if (sub == QLatin1String("sanitize")) {
        // The folder form by default (titles may name subfolders); --name removes slashes too.
        const bool nameOnly = rest.size() == 2 && rest.first() == QLatin1String("--name");
        if (rest.size() != 1 && !nameOnly)
            return tool::usageError(usage);
        const QString &text = rest.last();
        tool::out(nameOnly ? qv::stringBySanitizingFileName(text)
                           : qv::stringBySanitizingFileNameAcceptFolderSlashes(text));
        return 0;
    }
    if (sub == QLatin1String("slice")) {
        bool fromOk = false;
        bool toOk = false;
        // value() gives an empty string past the end, and an empty string fails to parse, so
        // missing bounds are rejected along with a wrong count. "slice Hello 1 3" passes from 1
        // and to 3 to qv::sliceFrom.
        const qsizetype from = rest.value(1).toLongLong(&fromOk);
        const qsizetype to = rest.value(2).toLongLong(&toOk);
        if (rest.size() != 3 || !fromOk || !toOk)
            return tool::usageError(usage);
        tool::out(qv::sliceFrom(rest.first(), from, to));
        return 0;
    }
    if (rest.size() != 1)
        return tool::usageError(usage);
    const QString &text = rest.first();
    if (sub == QLatin1String("transliterate")) {
        tool::out(qv::stringByTransformingToPlainLatin(text));
    } else if (sub == QLatin1String("strip")) {
        tool::out(qv::strip(text));
    } else if (sub == QLatin1String("collapse")) {
        tool::out(qv::collapse(text));
    } else if (sub == QLatin1String("escape")) {
        tool::out(qv::escape(text));
    } else if (sub == QLatin1String("repr")) {
        tool::out(qv::repr(text));
    } else if (sub == QLatin1String("coerce")) {
        // The text is wrapped once and run through every coercion. toInt is written as decimal
        // text and the decimal as its string. An invalid date becomes null instead of a date
        // string.
        const QVariant value(text);
        const QDateTime date = qv::toDate(value);
        const QJsonObject result{
            {QStringLiteral("toBool"), qv::toBool(value)},
            {QStringLiteral("toInt"), QString::number(qv::toInt(value))},
            {QStringLiteral("toDouble"), qv::toDouble(value)},
            {QStringLiteral("toDecimalNumber"), qv::toDecimalNumber(value).toString()},
            {QStringLiteral("toDate"),
             date.isValid() ? QJsonValue(date.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("isTrue"), qv::isTrue(value)},
        };
        // The object is printed indented, with the trailing newline trimmed.
        tool::out(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Indented)).trimmed());
    } else {
        return tool::usageError(usage);
    }
    return 0;
}

} // namespace

ORDALO_TOOL_COMMAND("string", "string sanitize|transliterate|strip|collapse|slice|escape|repr|uuid|uuid-short|coerce …",
                    ToolApp::Core, runString);
