// md5 FILE...: prints each file's MD5 the way md5sum does ("<digest>  <path>"), reading the file in blocks, so
// files beyond 4 GiB work. An unreadable file is reported and makes the exit code 1.
#include "ToolCommand.h"

#include "kit/Digest.h"

namespace {

int runMd5(const QStringList &args)
{
    if (args.isEmpty())
        return tool::usageError(QStringLiteral("md5 FILE..."));
    int status = 0;
    for (const QString &path : args) {
        QVError error;
        const std::optional<QByteArray> digest = qv::fileDigest(path, QCryptographicHash::Md5, &error);
        if (!digest) {
            tool::err(QStringLiteral("md5: ") + error.localizedDescription());
            status = 1;
            continue;
        }
        tool::out(QString::fromLatin1(digest->toHex()) + QStringLiteral("  ") + path);
    }
    return status;
}

} // namespace

ORDALO_TOOL_COMMAND("md5", "md5 FILE...  (prints like md5sum)", ToolApp::Core, runMd5);
