// ordalo-tool ocr: makes a searchable PDF of an image or of a PDF without text, as an import would.

#include "ToolCommand.h"

#include "recognition/QVProcessOCR.h"
#include "recognition/QVTesseract.h"

#include <QFile>
#include <QThread>

ORDALO_TOOL_COMMAND(
    "ocr", "ocr IMAGE|FILE.pdf -o OUT.pdf [--debug] [--deadline-ms N]", ToolApp::Gui, [](const QStringList &args) {
        const QString usage = QStringLiteral("ocr IMAGE|FILE.pdf -o OUT.pdf [--debug] [--deadline-ms N]");
        QString input;
        QString output;
        bool debug = false;
        // Stays 0 when --deadline-ms is absent; toInt also yields 0 for text that is not a number,
        // so both cases reach setDeadlineMilliseconds the same way.
        int deadline = 0;
        // Options -o and --deadline-ms take the next argument; the first argument not starting
        // with "-" is the input; a second such argument, an unknown option, or an option without
        // its value prints the usage.
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString &arg = args.at(i);
            if (arg == QLatin1String("-o") && i + 1 < args.size())
                output = args.at(++i);
            else if (arg == QLatin1String("--debug"))
                debug = true;
            else if (arg == QLatin1String("--deadline-ms") && i + 1 < args.size())
                deadline = args.at(++i).toInt();
            else if (input.isEmpty() && !arg.startsWith(QLatin1String("-")))
                input = arg;
            else
                return tool::usageError(usage);
        }
        if (input.isEmpty() || output.isEmpty())
            return tool::usageError(usage);
        QFile file(input);
        if (!file.open(QIODevice::ReadOnly)) {
            tool::err(QStringLiteral("%1: %2").arg(input, file.errorString()));
            return 1;
        }
        const QByteArray data = file.readAll();
        // The type goes by the content, not the extension: data starting with "%PDF" goes in as a
        // PDF, anything else as an image.
        const QString uti = data.startsWith("%PDF") ? QStringLiteral("com.adobe.pdf") : QStringLiteral("public.image");
        // Engine set-up once, before any worker starts; jobs never run on the main thread.
        QVTesseract::initialize();
        QVProcessOCR job;
        job.fileName = output;
        job.debug = debug;
        job.setDeadlineMilliseconds(deadline);
        std::optional<QByteArray> result;
        QVError error;
        // The lambda captures result, error and job by reference; wait() blocks until the job has
        // run, so they outlive the thread, and the thread is deleted only after it has finished.
        QThread *worker = QThread::create([&] { result = job.performWithData(data, uti, nullptr, &error); });
        worker->start();
        worker->wait();
        delete worker;
        if (!result) {
            tool::err(error.localizedDescription());
            return 1;
        }
        tool::out(QStringLiteral("%1: %2 bytes, Creator %3").arg(output).arg(result->size()).arg(job.pdfCreator));
        return 0;
    });
