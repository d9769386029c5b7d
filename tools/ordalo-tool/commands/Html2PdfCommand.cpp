// html2pdf: renders an HTML file (as text or as bytes) or a web address to a PDF file, on sheets of the user's
// paper or, with --one-page, on one page of the document's full height. A web address takes the import's road:
// downloaded as the import downloads it (its errors: a failed request, an error status, an empty reply), and
// rendered only when the import would render it (an address of a PDF or an image is imported as it is).

#include "ToolCommand.h"

#include "import/QVImportOperation.h"
#include "import/WebFetch.h"

#include "kit/AtomicSaveFile.h"
#include "platform/html/HtmlCharset.h"
#include "platform/html/QVProcessHTML.h"
#include "platform/types/QVTypeIdentifier.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QUrl>

ORDALO_TOOL_COMMAND(
    "html2pdf", "html2pdf [--one-page] (--html FILE | --bytes FILE | --url URL) OUT.pdf", ToolApp::Gui,
    [](QStringList args) {
        const QString usage = QStringLiteral("html2pdf [--one-page] (--html FILE | --bytes FILE | --url URL) OUT.pdf");
        const bool onePage = !args.isEmpty() && args.first() == QLatin1String("--one-page");
        if (onePage)
            args.removeFirst();
        if (args.size() != 3)
            return tool::usageError(usage);
        QVariant input;
        QUrl address;
        if (args[0] == QLatin1String("--url")) {
            address = QUrl::fromUserInput(args[1]);
            if (const QString type = QVImportOperation::typeOfWebAddress(address); type != QVTypeIdentifier::HTML) {
                tool::err(QStringLiteral("html2pdf: %1 is no page: the import takes it as %2")
                              .arg(address.toString(), type == QVTypeIdentifier::PDF ? QStringLiteral("a PDF")
                                                                                     : QStringLiteral("an image")));
                return 1;
            }
        } else if (args[0] == QLatin1String("--html") || args[0] == QLatin1String("--bytes")) {
            QFile file(args[1]);
            if (!file.open(QIODevice::ReadOnly)) {
                tool::err(QStringLiteral("html2pdf: cannot read %1: %2").arg(args[1], file.errorString()));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            input = args[0] == QLatin1String("--html") ? QVariant(QString::fromUtf8(bytes)) : QVariant(bytes);
        } else {
            return tool::usageError(usage);
        }

        // The renderer needs the main thread's event loop while the caller waits on another thread.
        QByteArray pdf;
        QString fetchError;
        QThread *worker = QThread::create([&pdf, &fetchError, &input, address, onePage] {
            // The address's page as the import has it: downloaded first (the address the user gave reaches any
            // host), and the renderer gets the body, never the address.
            QByteArray contentType;
            if (address.isValid()) {
                const auto body =
                    WebFetch::fetch(address, &fetchError, OutsideAddress::Policy::everyHost(),
                                    WebFetch::kTimeoutMilliseconds, WebFetch::kMaximumBytes, {}, &contentType);
                if (!body)
                    return;
                input = *body;
            }
            QVProcessHTML processor;
            processor.setHeaderCharset(HtmlCharset::fromContentType(contentType));
            pdf = processor.performWithData(input, onePage ? QVProcessHTML::PageMode::OnePage
                                                           : QVProcessHTML::PageMode::MultiplePages);
        });
        QObject::connect(worker, &QThread::finished, QCoreApplication::instance(), &QCoreApplication::quit);
        worker->start();
        QCoreApplication::exec();
        worker->wait();
        delete worker;

        if (!fetchError.isEmpty()) {
            tool::err(QStringLiteral("html2pdf: %1").arg(fetchError));
            return 1;
        }
        if (pdf.isEmpty()) {
            tool::err(QStringLiteral("html2pdf: HTML to PDF conversion did fail"));
            return 1;
        }
        AtomicSaveFile out(args[2]);
        if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit()) {
            tool::err(QStringLiteral("html2pdf: cannot write %1: %2").arg(args[2], out.errorString()));
            return 1;
        }
        tool::out(QStringLiteral("%1: %2 bytes").arg(args[2]).arg(pdf.size()));
        return 0;
    });
