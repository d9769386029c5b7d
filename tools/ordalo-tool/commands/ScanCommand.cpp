// scan: lists SANE scanners, or scans the pages of one into PNG files.

#include "ToolCommand.h"

#include "platform/scan/ScannerBrowser.h"
#include "platform/scan/ScannerDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

namespace {

const QString s_usage =
    QStringLiteral("scan --list | scan --device NAME [--source ADF|Flatbed|SOURCE] [--resolution DPI (300)] "
                   "[--mode Gray|Color|Lineart] [--depth BITS] [--option NAME=VALUE]... --out DIR");

int listScanners()
{
    int exitCode = 0;
    ScannerBrowser::listDevicesAsync(
        QCoreApplication::instance(), [&exitCode](const QList<ScannerDeviceInfo> &devices, const QVError &error) {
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

int runScan(const QStringList &args)
{

    if (args == QStringList{QStringLiteral("--list")})
        return listScanners();
    QString device, source, mode, out;
    // Scans are made at 300 dpi or the next resolution up, as the scanner window does.
    int resolution = 300, depth = 0;
    QList<QPair<QString, QString>> options;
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
            return tool::usageError(s_usage);
    }
    if (args.size() % 2 != 0 || device.isEmpty() || out.isEmpty())
        return tool::usageError(s_usage);

    QVError error;
    std::unique_ptr<ScannerDevice> scanner = ScannerDevice::open(device, &error);
    bool ok = scanner != nullptr;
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
        ok = scanner->setMode(lower == QLatin1String("color")  ? ScannerDevice::Mode::Color
                              : lower == QLatin1String("gray") ? ScannerDevice::Mode::Gray
                                                               : ScannerDevice::Mode::Lineart,
                              &error);
    }
    if (ok && depth > 0)
        ok = scanner->setBitDepth(depth, &error);
    if (ok && resolution > 0)
        ok = scanner->setResolution(resolution, &error) > 0;
    for (const auto &[name, value] : std::as_const(options)) {
        if (ok)
            ok = scanner->setOption(name, value, &error);
    }
    if (ok && !QDir().mkpath(out)) {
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
    const ScannerDevice::ScanResult end = scanner->scanPages([&](const QImage &page) {
        const QString path = QDir(out).filePath(QStringLiteral("page-%1.png").arg(++pages, 3, 10, QLatin1Char('0')));
        QSaveFile file(path);
        const bool saved = file.open(QIODevice::WriteOnly) && page.save(&file, "PNG") && file.commit();
        written = written && saved;
        tool::out(QStringLiteral("page %1: %2x%3 %4%5")
                      .arg(pages)
                      .arg(page.width())
                      .arg(page.height())
                      .arg(path, saved ? QString() : QStringLiteral(" (not written)")));
    });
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
    return written ? 0 : 1;
}

} // namespace

ORDALO_TOOL_COMMAND("scan",
                    "scan --list | scan --device NAME [--source ADF|Flatbed] [--resolution DPI (300)] --out DIR",
                    ToolApp::Gui, runScan);
