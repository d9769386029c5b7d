// scan: lists SANE scanners, or scans the pages of one into PNG files, or (--import) scans through the scan
// window's own road into a library: each page goes to the library's import service as it arrives, and every
// stored document is printed as a JSON line with its text once the imports have run.
//   scan --device NAME [--filename FILE] [--source ADF|Flatbed] [--resolution DPI] [--mode Gray|Color]
//        [--jam-after N] --import LIBRARY.ordalo
// --filename is the file a "pnm" device scans; --jam-after N makes the "test" device's feeder jam after N pages.

#include "ToolCommand.h"

#include "gui/scanner/QVScannerHelper.h"
#include "gui/scanner/ScannerSession.h"

#include "import/QVImport.h"

#include "model/DocumentEntity.h"
#include "model/LibraryPresenter.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"
#include "platform/scan/ScannerBrowser.h"
#include "platform/scan/ScannerDevice.h"

#include "kit/AtomicSaveFile.h"
#include "kit/QVFileManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace {

// Printed on usage errors of the list and file-scan forms.
const QString s_scanUsage =
    QStringLiteral("scan --list | scan --device NAME [--source ADF|Flatbed|SOURCE] [--resolution DPI (300)] "
                   "[--mode Gray|Color|Lineart] [--depth BITS] [--option NAME=VALUE]... --out DIR");

// The listing is asynchronous: the application loop runs until the callback quits it. exitCode is
// captured by reference, which holds because exec blocks until then.
int listScanners()
{
    int exitCode = 0;
    ScannerBrowser::listDevicesAsync(
        QCoreApplication::instance(), [&exitCode](const QList<ScannerDeviceInfo> &devices, const QVError &error) {
            // An error is printed, but any devices that came with it are still listed.
            if (error.isValid()) {
                tool::err(QStringLiteral("scan: ") + error.localizedDescription());
                exitCode = 1;
            }
            for (const ScannerDeviceInfo &device : devices)
                tool::out(QStringLiteral("%1\t%2\t%3").arg(device.name, device.displayName(), device.type));
            QCoreApplication::quit();
        });
    QCoreApplication::exec();
    return exitCode;
}

// Printed on usage errors of the --import form.
const QString s_importUsage =
    QStringLiteral("scan --device NAME [--filename FILE] [--source ADF|Flatbed] [--resolution DPI] [--mode Gray|Color] "
                   "[--jam-after N] --import LIBRARY.ordalo");

// Installed as the current presenter during an import. Alerts go to standard error and get an
// empty answer.
class PrintingPresenter : public LibraryPresenter {
public:
    QString runModal(const Alert &alert) override
    {
        tool::err(QStringLiteral("alert: %1 %2").arg(alert.message, alert.informativeText));
        return {};
    }
};

// Runs the main loop until `done` answers true (checked every 20 ms).
void runUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer check;
    // Every 20 ms the timer re-checks the condition and quits the loop once it holds.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    // The condition is checked once before the loop runs, so one that already holds returns at
    // once. Without this check, a condition that is true now would still wait for the first tick.
    if (!done())
        loop.exec();
}

void printJson(const QJsonObject &line)
{
    tool::out(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
}

// A normal end of scanning reports "done". Failed, and any status not listed, falls through to
// "failed".
QString statusName(ScannerDevice::Status status)
{
    switch (status) {
    case ScannerDevice::Status::Page:
        return QStringLiteral("done");
    case ScannerDevice::Status::OutOfDocuments:
        return QStringLiteral("feeder empty");
    case ScannerDevice::Status::Jammed:
        return QStringLiteral("jammed");
    case ScannerDevice::Status::CoverOpen:
        return QStringLiteral("cover open");
    case ScannerDevice::Status::Cancelled:
        return QStringLiteral("stopped");
    case ScannerDevice::Status::Failed:
        break;
    }
    return QStringLiteral("failed");
}

// Runs the import service's start-up work, opens the scanner session, and hands each scanned page
// to the import. It then waits for the import queue to drain, saves, and prints every stored
// document and a summary. Exit code 0 means the scan ended normally.
int scanIntoLibrary(QVOrdaloLibrary &library, const QString &deviceName, const ScannerSession::Settings &settings,
                    const QString &file, int jamAfter)
{
    // qobject_cast yields null when the library's import service is not a QVImport.
    auto *service = qobject_cast<QVImport *>(library.importService());
    if (!service) {
        tool::err(QStringLiteral("scan: the library has no import service"));
        return 1;
    }
    // As the window does when it first shows: migrations and start-up step, then the queue runs.
    service->configure();
    service->kickOffImports();
    // Start-up imports drain before scanning begins, so their work is not mixed with the scanned
    // pages.
    runUntil([&] { return service->importQueue().operationCount() == 0; });

    ScannerSession session(deviceName);
    if (!file.isEmpty()) {
        // After the device opens, its "filename" option is set to the absolute path of the given
        // file.
        session.setAfterOpenHook([file](ScannerDevice &device, QVError *error) {
            return device.setOption(QStringLiteral("filename"), QFileInfo(file).absoluteFilePath(), error);
        });
    }
    if (jamAfter > 0) {
        // After page jamAfter, the device's read return value is set to jammed. With --jam-after
        // 2, pages 1 and 2 arrive, then the feeder reports a jam.
        session.setAfterPageHook([jamAfter](ScannerDevice &device, int page) {
            if (page == jamAfter)
                device.setOption(QStringLiteral("read-return-value"), QStringLiteral("SANE_STATUS_JAMMED"));
        });
    }
    // The opened signal sets the flag and keeps the error; runUntil polls the flag because the
    // session opens asynchronously.
    bool opened = false;
    QVError openError;
    QObject::connect(&session, &ScannerSession::opened, &session,
                     [&](const ScannerSession::Capabilities &, const QVError &error) {
                         opened = true;
                         openError = error;
                     });
    session.open();
    runUntil([&] { return opened; });
    if (openError.isValid()) {
        tool::err(QStringLiteral("scan: ") + openError.localizedDescription());
        return 1;
    }

    bool finished = false;
    ScannerDevice::Status status = ScannerDevice::Status::Failed;
    QString message;
    int pages = 0;
    // Each page is printed with its number and path, then handed to the import by file URL.
    QObject::connect(&session, &ScannerSession::pageScanned, &session, [](const QString &path, qint64, int page) {
        tool::out(QStringLiteral("page %1: %2").arg(page).arg(path));
        QVScannerHelper::importScannedFile(QUrl::fromLocalFile(path));
    });
    QObject::connect(&session, &ScannerSession::scanFinished, &session,
                     [&](ScannerDevice::Status end, const QString &text, int count) {
                         finished = true;
                         status = end;
                         message = text;
                         pages = count;
                     });
    // Pages are written into a new private temporary folder, under the name "New Receipt Scan".
    session.scan(settings, qv::qvCreatePrivateTempFolder(), QStringLiteral("New Receipt Scan"));
    runUntil([&] { return finished; });
    // The hand-overs are queued on the main loop; then the import queue runs them.
    QCoreApplication::processEvents();
    runUntil([&] { return service->importQueue().operationCount() == 0; });
    QCoreApplication::processEvents();
    library.saveDocument();

    // A failed fetch gives an empty list, so the summary then reports 0 documents.
    const auto documents = qv::fetchAll(*library.moc(), DocumentEntity::entityName());
    int count = 0;
    for (QVManagedObject *object : documents.value_or(QList<QVManagedObject *>())) {
        // Objects that are not DocumentEntity are skipped and not counted.
        auto *document = dynamic_cast<DocumentEntity *>(object);
        if (!document)
            continue;
        ++count;
        printJson({{QStringLiteral("uid"), document->uid()},
                   {QStringLiteral("title"), document->value(QStringLiteral("title")).toString()},
                   {QStringLiteral("ocr"), document->value(QStringLiteral("ocr")).toBool()},
                   {QStringLiteral("text"), document->value(QStringLiteral("content")).toString()}});
    }
    printJson({{QStringLiteral("pages"), pages},
               {QStringLiteral("status"), statusName(status)},
               {QStringLiteral("message"), message},
               {QStringLiteral("documents"), count}});
    // Exit code 0 only when the scan ended normally; an empty feeder, a jam, a cancel or a failure
    // give 1.
    return status == ScannerDevice::Status::Page ? 0 : 1;
}

int runScanImport(const QStringList &args)
{
    // Arguments are read as key/value pairs; an odd count is rejected after the loop. --mode gives
    // Color only for "color", in any case; any other value gives Gray.
    QString device, file, library, source;
    ScannerSession::Settings settings;
    // 300 dpi is the default. A --resolution that is not a number gives 0 and is rejected below.
    settings.resolution = 300;
    int jamAfter = 0;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        const QString &key = args[i];
        const QString &value = args[i + 1];
        if (key == QLatin1String("--device"))
            device = value;
        else if (key == QLatin1String("--filename"))
            file = value;
        else if (key == QLatin1String("--import"))
            library = value;
        else if (key == QLatin1String("--source"))
            source = value.toLower();
        else if (key == QLatin1String("--resolution"))
            settings.resolution = value.toInt();
        else if (key == QLatin1String("--jam-after"))
            jamAfter = value.toInt();
        else if (key == QLatin1String("--mode"))
            settings.mode =
                value.toLower() == QLatin1String("color") ? ScannerDevice::Mode::Color : ScannerDevice::Mode::Gray;
        else
            return tool::usageError(s_importUsage);
    }
    if (args.size() % 2 != 0 || device.isEmpty() || library.isEmpty() || settings.resolution <= 0)
        return tool::usageError(s_importUsage);
    // "adf" or "feeder", in any case, selects the document feeder. Anything else, including no
    // --source at all, selects the flatbed.
    settings.unit = source == QLatin1String("adf") || source == QLatin1String("feeder")
                        ? ScannerDevice::FunctionalUnit::DocumentFeeder
                        : ScannerDevice::FunctionalUnit::Flatbed;
    const QUrl packageURL = QUrl::fromLocalFile(QFileInfo(library).absoluteFilePath());
    // A library package that does not exist yet is created before it is opened.
    if (!QFileInfo::exists(packageURL.toLocalFile())) {
        QVError error;
        if (!QVOrdaloLibrary::createDocumentAtURL(packageURL, &error)) {
            tool::err(error.localizedDescription());
            return 1;
        }
    }
    // The presenter lives on this stack, so it is installed only for the import and unset again
    // before returning.
    PrintingPresenter presenter;
    LibraryPresenter::setCurrent(&presenter);
    // The import service is registered before the library is opened.
    QVImport::registerService();
    const int status = tool::withLibrary(packageURL.toLocalFile(), [&](QVOrdaloLibrary &opened) {
        return scanIntoLibrary(opened, device, settings, file, jamAfter);
    });
    LibraryPresenter::setCurrent(nullptr);
    return status;
}

// Picks the mode: --import anywhere means import into a library; exactly "--list" and nothing else
// lists the devices; any other arguments scan into PNG files.
int runScan(const QStringList &args)
{
    if (args.contains(QStringLiteral("--import")))
        return runScanImport(args);
    if (args == QStringList{QStringLiteral("--list")})
        return listScanners();
    QString device, source, mode, out;
    // Scans are made at 300 dpi or the next resolution up, as the scanner window does.
    int resolution = 300, depth = 0;
    QList<QPair<QString, QString>> options;
    // Key/value pairs as in the import form. --option splits at the first '=', so "a=b=c" sets
    // option "a" to "b=c"; an --option value without '=' is a usage error.
    for (int i = 0; i + 1 < args.size(); i += 2) {
        const QString &key = args[i];
        const QString &value = args[i + 1];
        if (key == QLatin1String("--device"))
            device = value;
        else if (key == QLatin1String("--source"))
            source = value;
        else if (key == QLatin1String("--mode"))
            mode = value;
        else if (key == QLatin1String("--out"))
            out = value;
        else if (key == QLatin1String("--resolution"))
            resolution = value.toInt();
        else if (key == QLatin1String("--depth"))
            depth = value.toInt();
        else if (key == QLatin1String("--option") && value.contains(QLatin1Char('=')))
            options.append({value.section(QLatin1Char('='), 0, 0), value.section(QLatin1Char('='), 1)});
        else
            return tool::usageError(s_scanUsage);
    }
    if (args.size() % 2 != 0 || device.isEmpty() || out.isEmpty())
        return tool::usageError(s_scanUsage);

    QVError error;
    // Each later step runs only while ok holds, so the first failure stops the rest and keeps its
    // error.
    std::unique_ptr<ScannerDevice> scanner = ScannerDevice::open(device, &error);
    bool ok = scanner != nullptr;
    // "adf", "feeder" and "flatbed" select functional units. Any other text is passed unchanged as
    // the device's own source name.
    if (ok && !source.isEmpty()) {
        const QString lower = source.toLower();
        if (lower == QLatin1String("adf") || lower == QLatin1String("feeder"))
            ok = scanner->selectFunctionalUnit(ScannerDevice::FunctionalUnit::DocumentFeeder, &error);
        else if (lower == QLatin1String("flatbed"))
            ok = scanner->selectFunctionalUnit(ScannerDevice::FunctionalUnit::Flatbed, &error);
        else
            ok = scanner->selectSource(source, &error);
    }
    if (ok && !mode.isEmpty()) {
        const QString lower = mode.toLower();
        // Any mode other than color or gray, in any case, becomes Lineart.
        ok = scanner->setMode(lower == QLatin1String("color")  ? ScannerDevice::Mode::Color
                              : lower == QLatin1String("gray") ? ScannerDevice::Mode::Gray
                                                               : ScannerDevice::Mode::Lineart,
                              &error);
    }
    // A depth of 0 leaves the device's bit depth unchanged.
    if (ok && depth > 0)
        ok = scanner->setBitDepth(depth, &error);
    // A positive return counts as success. The device may choose a different resolution, which is
    // why the start line prints scanner->resolution().
    if (ok && resolution > 0)
        ok = scanner->setResolution(resolution, &error) > 0;
    for (const auto &[name, value] : std::as_const(options)) {
        if (ok)
            ok = scanner->setOption(name, value, &error);
    }
    if (ok && !QDir().mkpath(out)) {
        // A directory that cannot be created is reported through the same error path as the device
        // errors, with code 0.
        error = QVError::make(0, QStringLiteral("cannot create ") + out);
        ok = false;
    }
    if (!ok) {
        tool::err(QStringLiteral("scan: ") + error.localizedDescription());
        return 1;
    }

    int pages = 0;
    bool written = true;
    tool::out(QStringLiteral("scanning %1 at %2 dpi from %3")
                  .arg(device)
                  .arg(scanner->resolution())
                  .arg(ScannerDevice::functionalUnitTitle(scanner->selectedFunctionalUnit())));
    // The page number is raised before the name is built, so the first page is page-001.png. Each
    // page is written through AtomicSaveFile and kept only on commit. A failed write is noted but
    // does not stop the scan.
    const ScannerDevice::ScanResult end = scanner->scanPages([&](const QImage &page) {
        const QString path = QDir(out).filePath(QStringLiteral("page-%1.png").arg(++pages, 3, 10, QLatin1Char('0')));
        AtomicSaveFile file(path);
        const bool saved = file.open(QIODevice::WriteOnly) && page.save(&file, "PNG") && file.commit();
        written = written && saved;
        tool::out(QStringLiteral("page %1: %2x%3 %4%5")
                      .arg(pages)
                      .arg(page.width())
                      .arg(page.height())
                      .arg(path, saved ? QString() : QStringLiteral(" (not written)")));
    });
    // Both a normal end and an empty feeder count as success. Any other status is an error that
    // exits 1.
    switch (end.status) {
    case ScannerDevice::Status::Page:
        tool::out(QStringLiteral("done: %1 page(s)").arg(pages));
        break;
    case ScannerDevice::Status::OutOfDocuments:
        tool::out(QStringLiteral("end of documents: %1 (%2 page(s))").arg(end.message).arg(pages));
        break;
    default:
        tool::err(QStringLiteral("scan: %1 after %2 page(s)").arg(end.message).arg(pages));
        return 1;
    }
    // Returns 1 when any page could not be written, even though scanning itself succeeded.
    return written ? 0 : 1;
}

} // namespace

ORDALO_TOOL_COMMAND("scan",
                    "scan --list | scan --device NAME [--source ADF|Flatbed] [--resolution DPI (300)] --out DIR | "
                    "scan --device NAME [--filename FILE] [--source ADF|Flatbed] [--jam-after N] --import LIBRARY",
                    ToolApp::Gui, runScan);
