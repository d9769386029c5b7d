// fs SUBCOMMAND ...: the kit's file-system additions on real paths.
#include "ToolCommand.h"

#include "kit/QVFileManager.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Usage text printed for an unknown subcommand or a wrong argument count; the help string given at
// registration lists only part of it and ends in "...".
const QString kFsUsage =
    QStringLiteral("fs unused-name PATH | md5 FILE | sha256 FILE | tree FOLDER | files FOLDER | attributes PATH | "
                   "temp-name [SUFFIX] | make-dirs PATH | copy FROM TO | move FROM TO | tags PATH");

int runFs(const QStringList &args)
{
    // With no subcommand there is nothing to dispatch on.
    if (args.isEmpty())
        return tool::usageError(kFsUsage);
    const QString &command = args.at(0);
    const QStringList rest = args.mid(1);
    // A null QString stands for failure: "failed" goes to stderr and the exit code is 1. Any other
    // string, even an empty one, is printed and the exit code is 0.
    auto answer = [](const QString &text) {
        if (text.isNull()) {
            tool::err(QStringLiteral("failed"));
            return 1;
        }
        tool::out(text);
        return 0;
    };
    if (command == QStringLiteral("unused-name") && rest.size() == 1)
        return answer(qv::qvUnusedFileName(rest.at(0)));
    if (command == QStringLiteral("md5") && rest.size() == 1)
        return answer(qv::qvFileMD5String(rest.at(0)));
    if (command == QStringLiteral("sha256") && rest.size() == 1)
        return answer(qv::qvFileSHA256String(rest.at(0)));
    if (command == QStringLiteral("tree") && rest.size() == 1)
        return answer(qv::qvListTree(rest.at(0)));
    // Each file's local path goes on its own line; an empty listing prints nothing and still
    // succeeds.
    if (command == QStringLiteral("files") && rest.size() == 1) {
        for (const QUrl &url : qv::qvListAllVisibleFilesInSubFolders(rest.at(0)))
            tool::out(url.toLocalFile());
        return 0;
    }
    if (command == QStringLiteral("attributes") && rest.size() == 1) {
        const QVariantMap attributes = qv::qvAttributes(rest.at(0));
        // An empty attribute map counts as failure, because an empty QString() is null and
        // answer() reports it as "failed".
        if (attributes.isEmpty())
            return answer(QString());
        return answer(
            QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(attributes)).toJson(QJsonDocument::Compact)));
    }
    // With no SUFFIX, rest.value(0) passes a null QString instead of failing on a missing index.
    if (command == QStringLiteral("temp-name") && rest.size() <= 1)
        return answer(qv::qvPrivateTempFolderFileNameWithSuffix(rest.value(0)));
    if (command == QStringLiteral("make-dirs") && rest.size() == 1)
        return answer(qv::qvMakeDirs(rest.at(0)));
    // The boolean result becomes a word or a null string, so copy and move report failure through
    // answer() like the other subcommands.
    if (command == QStringLiteral("copy") && rest.size() == 2)
        return answer(qv::qvCopy(rest.at(0), rest.at(1)) ? QStringLiteral("copied") : QString());
    if (command == QStringLiteral("move") && rest.size() == 2)
        return answer(qv::qvMove(rest.at(0), rest.at(1)) ? QStringLiteral("moved") : QString());
    if (command == QStringLiteral("tags") && rest.size() == 1) {
        const std::optional<QStringList> tags = qv::qvFileTagNames(rest.at(0));
        return answer(tags ? tags->join(u',') : QString());
    }
    // Reached on an unknown subcommand or when the argument count does not match what that
    // subcommand takes.
    return tool::usageError(kFsUsage);
}

} // namespace

ORDALO_TOOL_COMMAND("fs", "fs unused-name PATH | md5 FILE | tree FOLDER | files FOLDER | attributes PATH | ...",
                    ToolApp::Core, runFs);
