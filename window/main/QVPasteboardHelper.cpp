/*
 * Turns dragged or pasted URL lists into library imports: containsSupportedType accepts data
 * holding at least one local file or http/https URL, and handlePasteboard, after that check,
 * splits the URLs into local paths and web addresses and hands each group to the library's import
 * service.
 */
#include "window/main/QVPasteboardHelper.h"

#include "import/QVImport.h"

#include "model/QVOrdaloLibrary.h"

#include "kit/QVLog.h"

#include <QMimeData>
#include <QUrl>

namespace {
bool importable(const QUrl &url)
{
    // Any other scheme is refused here, so such URLs are skipped in both the check and the split.
    return url.isLocalFile() || url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}
} // namespace

QStringList QVPasteboardHelper::supportedTypes()
{
    return {QStringLiteral("text/uri-list")};
}

bool QVPasteboardHelper::containsSupportedType(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl &url : data->urls())
        if (importable(url))
            return true;
    return false;
}

bool QVPasteboardHelper::handlePasteboard(const QMimeData *data, QVOrdaloLibrary *library)
{
    if (!library || !containsSupportedType(data))
        return false;
    QVLibraryImportService *service = library->importService();
    if (!service) {
        QVLogError(QStringLiteral("No import service for the dropped items"));
        return false;
    }
    QStringList paths;
    QVariantList pages;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
        else if (importable(url))
            pages.append(url);
    }
    if (!paths.isEmpty())
        service->importFiles(paths);
    if (!pages.isEmpty()) {
        // Web pages need the import service's own road for addresses.
        auto *import = qobject_cast<QVImport *>(service);
        // Web addresses go only through the QVImport service; without it they are left out, and
        // the result reports only whether files were handed on.
        if (!import)
            return !paths.isEmpty();
        import->importFiles(pages);
    }
    return true;
}
