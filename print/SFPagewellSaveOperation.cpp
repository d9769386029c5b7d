#include "print/SFPagewellSaveOperation.h"

#include "print/PrintMainThread_p.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// A write the disk cut short is tried again, so that its cause ("No space left on device") becomes the file's error
// instead of a short count.
bool writeWhole(QSaveFile &file, const QByteArray &bytes)
{
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0)
            return false;
        written += step;
    }
    return true;
}
} // namespace

class SFPagewellSaveOperationPrivate {
public:
    QUrl url;
};

SFPagewellSaveOperation::SFPagewellSaveOperation(SFPrintDocument *document, const QUrl &url)
    : SFPagewellPrintOperation(document), d(std::make_unique<SFPagewellSaveOperationPrivate>())
{
    d->url = url;
}

SFPagewellSaveOperation::~SFPagewellSaveOperation() = default;

QUrl SFPagewellSaveOperation::URL() const
{
    return d->url;
}

// NOLINTNEXTLINE(bugprone-exception-escape): the operation's body, not the program's main
void SFPagewellSaveOperation::main()
{
    const std::optional<QByteArray> pdf = pdfDocument();
    if (pdf && !isCancelled()) {
        if (!d->url.isLocalFile()) {
            setErrorString(
                QCoreApplication::translate("SFPagewellSaveOperation", "Could not save the PDF: \"%1\" is not a file.")
                    .arg(d->url.toString()));
        } else {
            // Written beside the target and renamed over it: an existing file is replaced whole or not at all.
            const QString path = d->url.toLocalFile();
            // Never a device, FIFO or link replaced by the PDF, nor written through (QSaveFile would do both). The
            // program's other saves ask kit/AtomicSaveFile, which Pagewell does not link.
            const QFileInfo existing(path);
            QSaveFile file(path);
            if (existing.isSymLink() || (existing.exists() && !existing.isFile())) {
                setErrorString(QCoreApplication::translate("SFPagewellSaveOperation",
                                                           "Could not save the PDF to \"%1\": it is not a regular "
                                                           "file and is left as it is.")
                                   .arg(path));
            } else if (!file.open(QIODevice::WriteOnly) || !writeWhole(file, *pdf) || !file.commit()) {
                setErrorString(
                    QCoreApplication::translate("SFPagewellSaveOperation", "Could not save the PDF to \"%1\": %2")
                        .arg(path, file.errorString()));
                file.cancelWriting();
            }
        }
        if (!errorString().isEmpty())
            qWarning("Pagewell: %s", qUtf8Printable(errorString()));
    }
    std::shared_ptr<SFPrintOperation> self = shared_from_this();
    pagewell::runOnMainThread([self] { static_cast<SFPagewellSaveOperation *>(self.get())->dismissProgressWindow(); });
}
