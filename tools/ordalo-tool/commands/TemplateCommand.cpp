// template: expands a name template (a default one or an archived template file) against a document
// object given as JSON, and prints the text and the export file name it gives.

#include "ToolCommand.h"
#include "kit/AtomicSaveFile.h"
#include "kit/QVJSON.h"
#include "kit/String.h"
#include "values/templates/ExportFileName.h"
#include "values/templates/QVSettingsExport.h"
#include "values/templates/QVToken.h"
#include "values/templates/TokenDocumentObject.h"

#include <QFile>

namespace {
const QString kTemplateUsage = QStringLiteral(
    "template --template default-export|top-left|top-right|bottom-left|bottom-right|FILE [--object FILE.json] "
    "[--archive OUT]");

// Maps the five built-in names to their default patterns. Any other name gives an empty array,
// which the caller takes as a file path.
QByteArray namedTemplate(const QString &name)
{
    if (name == QLatin1String("default-export"))
        return QVSettingsExport::defaultExportPatternForLibrary();
    if (name == QLatin1String("top-left"))
        return QVSettingsExport::defaultTopLeftPatternForLibrary();
    if (name == QLatin1String("top-right"))
        return QVSettingsExport::defaultTopRightPatternForLibrary();
    if (name == QLatin1String("bottom-left"))
        return QVSettingsExport::defaultBottomLeftPatternForLibrary();
    if (name == QLatin1String("bottom-right"))
        return QVSettingsExport::defaultBottomRightPatternForLibrary();
    return {};
}

// Reports an open failure itself as "path: reason", so callers only return 1. On success the whole
// file replaces *data.
bool readFile(const QString &path, QByteArray *data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        tool::err(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    *data = file.readAll();
    return true;
}

int templateCommand(const QStringList &args)
{
    QString templateName;
    QString objectPath;
    QString archivePath;
    // Every option takes a value, so an argument in last position is a usage error even if it is
    // an option name. A repeated option keeps its last value.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (i + 1 >= args.size())
            return tool::usageError(kTemplateUsage);
        if (arg == QLatin1String("--template"))
            templateName = args.at(++i);
        else if (arg == QLatin1String("--object"))
            objectPath = args.at(++i);
        else if (arg == QLatin1String("--archive"))
            archivePath = args.at(++i);
        else
            return tool::usageError(kTemplateUsage);
    }
    if (templateName.isEmpty())
        return tool::usageError(kTemplateUsage);

    // A built-in name is looked up before any file of that name. Other names are read as a file,
    // and a read failure has already been reported.
    QByteArray archive = namedTemplate(templateName);
    if (archive.isEmpty() && !readFile(templateName, &archive))
        return 1;
    QVError error;
    // The archived data decodes to a list of elements, each either a token or plain text. A
    // decoding failure is printed with the template name.
    const std::optional<QVariantList> elements = QVToken::templateFromData(archive, &error);
    if (!elements) {
        tool::err(QStringLiteral("%1: %2").arg(templateName, error.localizedDescription()));
        return 1;
    }

    QVariantMap object;
    if (!objectPath.isEmpty()) {
        QByteArray json;
        if (!readFile(objectPath, &json))
            return 1;
        const QVariant parsed = qv::fromJSON(json);
        // The JSON must be an object at top level, and its values go through entityValues. Without
        // --object, the token sample object is used instead.
        if (parsed.metaType() != QMetaType::fromType<QVariantMap>()) {
            tool::err(QStringLiteral("%1: not a JSON object").arg(objectPath));
            return 1;
        }
        object = TokenDocumentObject::entityValues(parsed.toMap());
    } else {
        object = QVToken::sampleObject();
    }

    QStringList shown;
    for (const QVariant &element : *elements) {
        // Elements that are not tokens are shown as the repr of their text, so plain text stays
        // apart from token entries.
        const QVTokenRef token = QVToken::fromVariant(element);
        shown.append(token ? QStringLiteral("%1 %2 key=%3 option=%4")
                                 .arg(token->className(), token->displayString(), token->key(), token->option())
                           : qv::repr(element.toString()));
    }
    tool::out(QStringLiteral("template: ") + shown.join(QStringLiteral(" | ")));
    const QString text = QVToken::stringForObject(object, *elements);
    // A null expansion prints as (nil), so it can be told apart from an empty string.
    tool::out(QStringLiteral("text: ") + (text.isNull() ? QStringLiteral("(nil)") : text));
    tool::out(QStringLiteral("file name: ") + ExportFileName::fileNameForObject(object, *elements));

    if (!archivePath.isEmpty()) {
        // The archive written is the template bytes as loaded, either the built-in pattern or the
        // file's bytes. A failed open, a short write or a failed commit prints the error and gives
        // status 1.
        AtomicSaveFile out(archivePath);
        if (!out.open(QIODevice::WriteOnly) || out.write(archive) != archive.size() || !out.commit()) {
            tool::err(QStringLiteral("%1: %2").arg(archivePath, out.errorString()));
            return 1;
        }
    }
    return 0;
}
} // namespace

ORDALO_TOOL_COMMAND("template",
                    "template --template default-export|top-left|top-right|bottom-left|bottom-right|FILE "
                    "[--object FILE.json] [--archive OUT]",
                    ToolApp::Core, templateCommand);
