// ordalo-html-printer FOLDER: prints one page to PDF with Qt WebEngine, started by QVProcessHTML for each page. The
// web engine runs here and nowhere else, so that a renderer that ends under a print (out of memory on a hostile
// page, a crash), which takes its whole process with it, ends this process and the one item it held. It reads the
// job from FOLDER/job, writes the answer to FOLDER/answer and ends; the caller kills it when it takes too long.
#include "platform/html/HtmlPrinterWire_p.h"
#include "platform/html/HtmlRenderJob_p.h"
#include "platform/html/QVProcessHTML.h"

#include "kit/AtomicSaveFile.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

htmlprinterwire::Answer s_answer;
QString s_folder;

// The log goes back with the answer, so that the caller's log shows what happened here.
void keepLine(qv::log::Level level, const char *, const QString &message)
{
    if (s_answer.log.size() < htmlprinterwire::kMaximumLogLines)
        s_answer.log.append({int(level), message.left(htmlprinterwire::kMaximumLogLineLength)});
}

// Why the page printed nothing, for the user.
QString whyNothing(const HtmlRenderJob &page)
{
    return page.failure().isNull() ? qv::localize(QStringLiteral("The page printed nothing.")) : page.failure();
}

// Writes the answer and ends at once: a page whose print did not end must not be touched again, not even by the
// engine's own teardown, which is what crashed when the renderer had gone.
[[noreturn]] void answerAndEnd()
{
    AtomicSaveFile file(QDir(s_folder).filePath(QLatin1String(htmlprinterwire::kAnswerFile)));
    bool written = file.open(QIODevice::WriteOnly);
    written = written && file.write(htmlprinterwire::encodeAnswer(s_answer)) >= 0 && file.commit();
    std::fflush(stderr);
    ::_exit(written ? 0 : 1);
}

} // namespace

int main(int argc, char **argv)
{
    // A printer whose caller is gone has no one to print for. Its own time limits end it as well.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 2) {
        std::fputs("Usage: ordalo-html-printer FOLDER\n", stderr);
        return 2;
    }
    s_folder = QFile::decodeName(argv[1]);
    // It shows no window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QVProcessHTML::prepareApplication();
    QGuiApplication app(argc, argv);

    QFile jobFile(QDir(s_folder).filePath(QLatin1String(htmlprinterwire::kJobFile)));
    htmlprinterwire::Job job;
    if (!jobFile.open(QIODevice::ReadOnly) || !htmlprinterwire::decodeJob(jobFile.readAll(), &job)) {
        std::fputs("ordalo-html-printer: the job cannot be read\n", stderr);
        return 2;
    }
    if (!job.language.isEmpty())
        qv::setLocalizationLanguage(job.language);
    QLocale::setDefault(QLocale(job.locale));
    QVProcessHTML::setLimits(job.limits);
    qv::log::setSink(&keepLine);

    bool printing = false;
    HtmlRenderJob *page = nullptr;
    const auto print = [&] {
        if (printing)
            return;
        printing = true;
        // A print that does not end in time: its page is left as it is.
        QTimer::singleShot(job.limits.printTimeoutMs, [&] {
            QVLogError(QStringLiteral("ProcessHTML: printing did not finish"));
            s_answer.failure = qv::localize(QStringLiteral("The page did not print within %1 seconds."))
                                   .arg(job.limits.printTimeoutMs / 1000);
            answerAndEnd();
        });
        auto done = [&](const QByteArray &pdf) {
            s_answer.pdf = pdf;
            if (pdf.isEmpty())
                s_answer.failure = whyNothing(*page);
            answerAndEnd();
        };
        if (job.mode == QVProcessHTML::PageMode::OnePage)
            page->extractPDFAsOnePage(std::move(done));
        else
            page->extractPDF(job.layout, std::move(done));
    };
    page = new HtmlRenderJob(print);
    // What has loaded when the time is up is printed.
    QTimer::singleShot(job.limits.loadTimeoutMs, [&] {
        if (printing)
            return;
        QVLogError(QStringLiteral("ProcessHTML: Timeout reached"));
        print();
    });
    if (!page->load(job.input, job.headerCharset)) {
        s_answer.failure = whyNothing(*page);
        answerAndEnd();
    }
    return app.exec();
}
