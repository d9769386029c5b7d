// QVProcessHTML: HTML text, bytes and addresses to PDF, local-only mail bodies, the load time limit, a printer
// process that dies, hangs or answers nonsense.

#include "platform/html/QVProcessHTML.h"
#include "platform/html/HtmlCharset.h"

#include "platform/html/HtmlRenderJob_p.h"

#include "kit/Log.h"
#include "tests/support/StandInPrinter.h"
#include "tests/support/TestSupport.h"

#include <QMutex>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const bool s_prepared = (QVProcessHTML::prepareApplication(), true);

QMutex s_logMutex;
QStringList s_logLines;

void captureLog(qv::log::Level, const char *, const QString &message)
{
    QMutexLocker lock(&s_logMutex);
    s_logLines.append(message);
}

QStringList logLines()
{
    QMutexLocker lock(&s_logMutex);
    return s_logLines;
}

// A 127.0.0.1 server: "/hang" sends the start of a page and never ends the response; every other path gets a
// small page. It counts the paths asked for.
class LocalServer : public QObject {
public:
    LocalServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    QStringList requests() const { return m_requests; }

private:
    void answer(QTcpSocket *socket)
    {
        const QByteArray request = socket->readAll();
        const QList<QByteArray> words = request.split(' ');
        if (words.size() < 2)
            return;
        const QString path = QString::fromLatin1(words[1]);
        m_requests.append(path);
        if (path == QLatin1String("/hang")) {
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body><p>Partial content arrived</p>");
            socket->write(QByteArray(4096, ' '));
            return;
        }
        const QByteArray body = "<html><body><h2>Served page</h2><p>Remote text</p></body></html>";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QStringList m_requests;
};

// Renders on a worker thread while this (main) thread runs the event loop, as the import operations do.
QByteArray render(const QVariant &input, QVProcessHTML::PageMode mode = QVProcessHTML::PageMode::MultiplePages,
                  const QByteArray &headerCharset = {}, QString *failure = nullptr,
                  const std::function<bool()> &stopped = {})
{
    QByteArray pdf;
    bool done = false;
    QThread *worker = QThread::create([&] {
        QVProcessHTML processor;
        processor.setHeaderCharset(headerCharset);
        pdf = processor.performWithData(input, mode, stopped, failure);
        done = true;
    });
    worker->start();
    EXPECT_TRUE(testsupport::waitUntil([&] { return worker->isFinished(); }, 120000));
    worker->wait();
    delete worker;
    EXPECT_TRUE(done);
    return pdf;
}

// The output of a poppler command-line tool run on the PDF (the path takes the place of "%1").
QString popplerTool(const QString &tool, const QByteArray &pdf, QStringList arguments)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    file.close();
    arguments.replaceInStrings(QStringLiteral("%1"), path);
    return QString::fromUtf8(testsupport::runCommand(tool, arguments));
}

QString pdfText(const QByteArray &pdf)
{
    return popplerTool(QStringLiteral("pdftotext"), pdf, {QStringLiteral("%1"), QStringLiteral("-")});
}

// One field of pdfinfo's report ("Title", "Pages", "Page size").
QString pdfInfo(const QByteArray &pdf, const QString &field)
{
    const QString report = popplerTool(QStringLiteral("pdfinfo"), pdf, {QStringLiteral("%1")});
    for (const QString &line : report.split(QLatin1Char('\n'))) {
        if (line.startsWith(field + QLatin1Char(':')))
            return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

class QVProcessHTMLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QMutexLocker lock(&s_logMutex);
        s_logLines.clear();
        qv::log::setSink(&captureLog);
    }
    void TearDown() override { qv::log::setSink(nullptr); }
};

} // namespace

TEST_F(QVProcessHTMLTest, RendersTextBytesAndLargeContentWithoutFetchingAnything)
{
    LocalServer server;
    QTemporaryDir dir;
    const QString secretPath = dir.filePath(QStringLiteral("secret.txt"));
    QFile secret(secretPath);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("SECRETLINE");
    secret.close();
    const QString outside =
        QStringLiteral("<img src=\"%1\"><iframe src=\"%2\"></iframe>")
            .arg(server.url(QStringLiteral("/track.png")), QUrl::fromLocalFile(secretPath).toString());

    struct Case {
        const char *name;
        QVariant input;
        QString expected;
    };
    // Above 1 MB the content travels through a private file; the comment only makes it big.
    const QString padding = QStringLiteral("<!--") + QString(1200 * 1024, QLatin1Char('x')) + QStringLiteral("-->");
    const QList<Case> cases = {
        {"html text", QStringLiteral("<html><body><h1>Rechnung Grüße</h1>%1</body></html>").arg(outside),
         QStringLiteral("Rechnung Grüße")},
        {"html bytes with declared charset",
         QVariant(QByteArray("<html><head><meta charset=\"iso-8859-1\"></head><body><p>Stra\xDF"
                             "e 12</p>") +
                  outside.toUtf8() + "</body></html>"),
         QStringLiteral("Straße 12")},
        {"large html text", QStringLiteral("<html><body>%1<p>Large Grüße</p>%2</body></html>").arg(padding, outside),
         QStringLiteral("Large Grüße")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray pdf = render(c.input);
        ASSERT_TRUE(pdf.startsWith("%PDF")) << c.name;
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("SECRETLINE")));
    }
    EXPECT_TRUE(server.requests().isEmpty()) << server.requests().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(logLines().contains(QStringLiteral("ProcessHTML: Timeout reached")));
    // The test environment runs WebEngine without its sandbox; the first render of the process says so.
    EXPECT_TRUE(logLines().join(QLatin1Char('\n')).contains(QStringLiteral("sandbox turned off")));
}

TEST_F(QVProcessHTMLTest, HostilePagesReachNothingAndEndTheirWaitWhenNothingCanLoad)
{
    LocalServer server;
    QTemporaryDir dir;
    const QString remote = server.url(QStringLiteral("/r"));
    // Fetches the request interceptor alone did not stop, a refresh to the outside, and blocked resources.
    const QString hostile = QStringLiteral("<!DOCTYPE html><html><head>"
                                           "<meta http-equiv=\"refresh\" content=\"0; url=%1/refresh\">"
                                           "<link rel=\"stylesheet\" href=\"%1/style.css\"></head><body>"
                                           "<p>Hostile body</p><video poster=\"%1/poster.png\"></video>"
                                           "<input type=\"image\" src=\"%1/input.png\">"
                                           "<div style=\"background:url(%1/bg.png)\">x</div></body></html>")
                                .arg(remote);
    const QString file = dir.filePath(QStringLiteral("mail.html"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(hostile.toUtf8());
    out.close();

    const QList<QVariant> inputs = {hostile, hostile.toUtf8(), QUrl::fromLocalFile(file), hostile, hostile.toUtf8()};
    for (const QVariant &input : inputs) {
        const QByteArray pdf = render(input);
        EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Hostile body")));
    }
    // Requests made while a page is torn down arrive late.
    testsupport::waitUntil([] { return false; }, 500);
    EXPECT_TRUE(server.requests().isEmpty()) << server.requests().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(logLines().contains(QStringLiteral("ProcessHTML: Timeout reached")));
}

TEST_F(QVProcessHTMLTest, BytesAreReadInTheirDeclaredCharsetElseTheirMarkElseUtf8WhenValidElseWindows1252)
{
    // Pages as invoices come as files: bytes with no header to name their charset. "ä" and "€" tell the reading.
    const QByteArray utf8 = "B\xC3\xA4"
                            "ckerei 12,50 \xE2\x82\xAC";
    const QByteArray windows1252 = "B\xE4"
                                   "ckerei 12,50 \x80";
    const QString expected = QStringLiteral("Bäckerei 12,50 €");
    // A head whose declaration comes after more than a browser's first kilobyte.
    const QByteArray style = "<style>" + QByteArray(2048, ' ') + "p { margin: 0 }</style>";
    // Above 1 MB the bytes travel through the private scheme, which must name the charset as well.
    const QByteArray padding = "<!--" + QByteArray(1200 * 1024, 'x') + "-->";
    struct Case {
        const char *name;
        QByteArray html;
        QByteArray header = {}; // the charset the header that brought the bytes names
    };
    const QList<Case> cases = {
        {"declared windows-1252",
         "<html><head><meta charset=\"windows-1252\"></head><body><p>" + windows1252 + "</p></body></html>"},
        // Where Windows-1252 has "¤", Latin-9 has "€": only the declaration gives the right sign.
        {"declared latin-9 late in the head",
         "<html><head>" + style +
             "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-15\"></head><body><p>B\xE4"
             "ckerei 12,50 \xA4</p></body></html>"},
        {"utf-8 mark", "\xEF\xBB\xBF<html><body><p>" + utf8 + "</p></body></html>"},
        {"undeclared utf-8", "<!DOCTYPE html><html><body><p>" + utf8 + "</p></body></html>"},
        {"undeclared windows-1252 bytes", "<html><body><p>" + windows1252 + "</p></body></html>"},
        {"large undeclared utf-8", "<html><body>" + padding + "<p>" + utf8 + "</p></body></html>"},
        {"the header outweighs the page",
         "<html><head><meta charset=\"windows-1252\"></head><body><p>B\xE4"
         "ckerei 12,50 \xA4</p></body></html>",
         "iso-8859-15"},
        {"a header naming no charset leaves it to the bytes", "<p>" + utf8 + "</p>", "\"; x"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // As bytes, and as the local file the import of an HTML file hands over.
        const QString path = dir.filePath(QStringLiteral("invoice.html"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.html);
        file.close();
        QList<QVariant> inputs = {QVariant(c.html)};
        if (c.header.isEmpty())
            inputs.append(QVariant(QUrl::fromLocalFile(path)));
        for (const QVariant &input : inputs) {
            const QByteArray pdf = render(input, QVProcessHTML::PageMode::MultiplePages, c.header);
            ASSERT_TRUE(pdf.startsWith("%PDF"));
            const QString text = pdfText(pdf);
            EXPECT_TRUE(text.contains(expected)) << input.typeName() << ": " << text.toStdString();
        }
    }
}

TEST(QVProcessHTMLCharset, TheDeclarationIsReadOnlyWhereItCanStand)
{
    struct Case {
        const char *name;
        QByteArray html;
        QByteArray charset;
    };
    const QList<Case> cases = {
        {"meta charset, quotes and case", "<HTML><HEAD><META CHARSET='ISO-8859-15'>\xE4", "ISO-8859-15"},
        {"http-equiv content", "<meta content=\"text/html;charset=Shift_JIS\" http-equiv=\"Content-Type\">",
         "Shift_JIS"},
        {"a mark outweighs the declaration", "\xEF\xBB\xBF<meta charset=\"iso-8859-1\">\xC3\xA4", "UTF-8"},
        {"utf-16 mark", "\xFF\xFE<\0p\0>\0", "UTF-16LE"},
        // Bytes a <meta> can be read in are no UTF-16.
        {"utf-16 declared in ascii bytes", "<meta charset=\"utf-16\"><p>\xC3\xA4", "UTF-8"},
        // Only the name goes into the MIME type: nothing that ends it and adds to it.
        {"a name stops at what no name holds", "<meta charset=\"utf-8;x=y\">", "utf-8"},
        {"an overlong name is no declaration", "<meta charset=\"" + QByteArray(200, 'a') + "\">\xE4", "windows-1252"},
        {"charset outside a meta", "<p>charset=iso-8859-1</p>\xC3\xA4", "UTF-8"},
        {"empty", "", "UTF-8"},
        {"utf-8 cut in a character", "<p>\xC3", "windows-1252"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HtmlCharset::of(c.html), c.charset);
    }
    const QList<std::pair<QByteArray, QByteArray>> contentTypes = {
        {"text/html; charset=\"ISO-8859-1\"", "ISO-8859-1"},
        {"text/html;CHARSET=utf-8;format=flowed", "utf-8"},
        {"text/html", ""},
        {"text/html; name=charset=utf-8", ""},
    };
    for (const auto &[contentType, charset] : contentTypes)
        EXPECT_EQ(HtmlCharset::fromContentType(contentType), charset) << contentType.constData();
}

TEST(QVProcessHTMLPolicy, ThePolicyStandsBeforeEveryElementAndKeepsTheDocumentType)
{
    struct Case {
        const char *name;
        QByteArray html;
        QByteArray before; // what stays in front of the policy
    };
    const QList<Case> cases = {
        {"bare fragment", "<p>x</p>", ""},
        {"document type", "<!DOCTYPE html><html><p>x</p>", "<!DOCTYPE html>"},
        {"lower-case type after blanks", "\n <!doctype html>\n<p>x", "\n <!doctype html>"},
        {"utf-8 mark", "\xEF\xBB\xBF<p>x", "\xEF\xBB\xBF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray result = HtmlRenderJob::withLocalOnlyPolicy(c.html);
        EXPECT_TRUE(result.startsWith(c.before + "<meta http-equiv=\"Content-Security-Policy\""));
        EXPECT_TRUE(result.endsWith(c.html.mid(c.before.size())));
    }
    // UTF-16 keeps its encoding: the policy is written in it.
    const QString utf16 = QStringLiteral("<p>Grüße</p>");
    QByteArray little("\xFF\xFE");
    little.append(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
    const QByteArray policed = HtmlRenderJob::withLocalOnlyPolicy(little);
    const QString decoded =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(policed.constData() + 2), (policed.size() - 2) / 2);
    EXPECT_TRUE(decoded.startsWith(QStringLiteral("<meta http-equiv=\"Content-Security-Policy\"")));
    EXPECT_TRUE(decoded.endsWith(utf16));
}

TEST_F(QVProcessHTMLTest, RendersAddressesAndPrintsAnEmptyPageForUnreachableOnes)
{
    LocalServer server;
    const QByteArray served = render(QUrl(server.url(QStringLiteral("/x.html"))));
    EXPECT_TRUE(pdfText(served).contains(QStringLiteral("Remote text")));
    // The job title names the document: the address's last path component, whatever the page's own title.
    EXPECT_EQ(pdfInfo(served, QStringLiteral("Title")), QStringLiteral("x.html"));
    EXPECT_EQ(pdfInfo(render(QUrl(server.url(QStringLiteral("/")))), QStringLiteral("Title")),
              QStringLiteral("Ordalo HTML"));

    // Nothing listens on the port of a closed server.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const QByteArray empty = render(QUrl(QStringLiteral("http://127.0.0.1:%1/x.html").arg(closedPort)));
    ASSERT_TRUE(empty.startsWith("%PDF"));
    EXPECT_TRUE(pdfText(empty).trimmed().isEmpty());
    bool failureLogged = false;
    for (const QString &line : logLines())
        failureLogged = failureLogged || line.startsWith(QStringLiteral("didFailProvisionalLoadWithError"));
    EXPECT_TRUE(failureLogged) << logLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(QVProcessHTMLTest, OnePageHoldsTheWholeDocumentAtItsFullHeight)
{
    QString html = QStringLiteral("<html><head><title>Own title</title></head><body>");
    for (int i = 1; i <= 150; ++i)
        html += QStringLiteral("<p>Receipt line %1</p>").arg(i);
    html += QStringLiteral("</body></html>");

    const QByteArray sheets = render(html);
    EXPECT_GT(pdfInfo(sheets, QStringLiteral("Pages")).toInt(), 1);
    EXPECT_EQ(pdfInfo(sheets, QStringLiteral("Title")), QStringLiteral("Ordalo HTML"));

    const QByteArray onePage = render(html, QVProcessHTML::PageMode::OnePage);
    EXPECT_EQ(pdfInfo(onePage, QStringLiteral("Pages")), QStringLiteral("1"));
    EXPECT_EQ(pdfInfo(onePage, QStringLiteral("Title")), QStringLiteral("Ordalo HTML"));
    // 800 pixels wide and taller than any sheet.
    const QStringList size = pdfInfo(onePage, QStringLiteral("Page size")).split(QLatin1Char(' '));
    ASSERT_GE(size.size(), 3);
    EXPECT_DOUBLE_EQ(size.at(0).toDouble(), 600);
    EXPECT_GT(size.at(2).toDouble(), 2000);
    const QString text = pdfText(onePage);
    EXPECT_TRUE(text.contains(QStringLiteral("Receipt line 1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Receipt line 150")));

    // A document of one short line still gets exactly one page.
    EXPECT_EQ(pdfInfo(render(QStringLiteral("<p>x</p>"), QVProcessHTML::PageMode::OnePage), QStringLiteral("Pages")),
              QStringLiteral("1"));
}

TEST_F(QVProcessHTMLTest, ANeverEndingResponseIsPrintedAfterTheTimeLimit)
{
    LocalServer server;
    const QByteArray pdf = render(QUrl(server.url(QStringLiteral("/hang"))));
    EXPECT_TRUE(logLines().contains(QStringLiteral("ProcessHTML: Timeout reached")));
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Partial content arrived")));
}

TEST_F(QVProcessHTMLTest, SeveralRendersAtOnceKeepTheirOwnContent)
{
    constexpr int kCount = 3;
    QByteArray pdfs[kCount];
    QList<QThread *> workers;
    for (int i = 0; i < kCount; ++i) {
        workers.append(QThread::create([&pdfs, i] {
            QVProcessHTML processor;
            pdfs[i] = processor.performWithData(QStringLiteral("<p>Document number %1</p>").arg(i));
        }));
        workers.last()->start();
    }
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return std::all_of(workers.cbegin(), workers.cend(), [](QThread *t) { return t->isFinished(); }); },
        120000));
    for (int i = 0; i < kCount; ++i) {
        workers[i]->wait();
        delete workers[i];
        EXPECT_EQ(pdfText(pdfs[i]).trimmed(), QStringLiteral("Document number %1").arg(i));
    }
}

TEST_F(QVProcessHTMLTest, RefusesToBlockTheMainThread)
{
    QVProcessHTML processor;
    EXPECT_TRUE(processor.performWithData(QStringLiteral("<p>x</p>")).isEmpty());
    EXPECT_TRUE(logLines().join(QLatin1Char('\n')).contains(QStringLiteral("Main thread not allowed!")));
}

// A printer that ends by a signal, without an answer, or with one that is not one ends its item with a message; the
// calling process lives on and the next page prints.
TEST_F(QVProcessHTMLTest, APrinterThatDiesOrAnswersNonsenseEndsItsItemWithAMessageAndTheNextPagePrints)
{
    const QString ended = QStringLiteral("The page could not be printed: the printer ended unexpectedly.");
    const QString unreadable = QStringLiteral("The page could not be printed: the printer's answer cannot be read.");
    const QList<std::pair<const char *, QString>> cases = {{"segv", ended},      {"kill", ended},
                                                           {"silent", ended},    {"garbage", unreadable},
                                                           {"huge", unreadable}, {"link", unreadable}};
    for (const auto &[behaviour, expected] : cases) {
        SCOPED_TRACE(behaviour);
        const testsupport::StandInPrinter printer(behaviour);
        QString failure;
        EXPECT_TRUE(render(QStringLiteral("<p>x</p>"), QVProcessHTML::PageMode::MultiplePages, {}, &failure).isEmpty());
        EXPECT_EQ(failure, expected);
    }
    // The real printer, whose renderer is made to crash (the engine's own address for that).
    QString crashed;
    EXPECT_TRUE(
        render(QUrl(QStringLiteral("chrome://crash")), QVProcessHTML::PageMode::MultiplePages, {}, &crashed).isEmpty());
    EXPECT_TRUE(crashed.startsWith(QStringLiteral("The page could not be printed"))) << crashed.toStdString();
    {
        qputenv("ORDALO_HTML_PRINTER", "/nonexistent/ordalo-html-printer");
        const auto restore = qScopeGuard([] { qunsetenv("ORDALO_HTML_PRINTER"); });
        QString failure;
        EXPECT_TRUE(render(QStringLiteral("<p>x</p>"), QVProcessHTML::PageMode::MultiplePages, {}, &failure).isEmpty());
        EXPECT_TRUE(failure.startsWith(
            QStringLiteral("The page could not be printed: the printer /nonexistent/ordalo-html-printer cannot start")))
            << failure.toStdString();
    }
    EXPECT_EQ(pdfText(render(QStringLiteral("<p>Printed after the fall</p>"))).trimmed(),
              QStringLiteral("Printed after the fall"));
}

// A printer that never answers is killed at the time limit, or as soon as the caller stops, and with it every process
// it started.
TEST_F(QVProcessHTMLTest, AHangingPrinterIsKilledWithItsProcessesAtTheTimeLimitOrWhenStopped)
{
    const QVProcessHTML::Limits limits = QVProcessHTML::limits();
    const auto restore = qScopeGuard([&] {
        QVProcessHTML::setLimits(limits);
        qunsetenv("STAND_IN_PIDS");
    });
    QTemporaryDir dir;
    const testsupport::StandInPrinter printer("hang");
    // Gone, or a zombie that is no longer running.
    const auto gone = [](const QString &pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
    };
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "timed out");
        const QString pids = dir.filePath(stop ? QStringLiteral("stopped") : QStringLiteral("timed-out"));
        qputenv("STAND_IN_PIDS", QFile::encodeName(pids));
        // Stopped once it runs, long before its time is up; else killed after a third of a second.
        QVProcessHTML::setLimits({limits.htmlBytes, limits.nesting, limits.lines, 0, 0, stop ? 600000 : 300});
        QString failure;
        const auto stopped = [&] { return stop && QFile::exists(pids); };
        EXPECT_TRUE(render(QStringLiteral("<p>x</p>"), QVProcessHTML::PageMode::MultiplePages, {}, &failure, stopped)
                        .isEmpty());
        if (stop)
            EXPECT_TRUE(failure.isNull()) << failure.toStdString();
        else
            EXPECT_EQ(failure,
                      QStringLiteral("The page could not be printed: the printer did not answer within 0 seconds."));
        // On a busy machine the time may be up before the stand-in said where it is.
        QFile file(pids);
        if (!stop && !file.exists())
            continue;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList started = QString::fromLatin1(file.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_EQ(started.size(), 2);
        for (const QString &pid : started)
            EXPECT_TRUE(testsupport::waitUntil([&] { return gone(pid.trimmed()); }, 10000)) << pid.toStdString();
    }
}

TEST(QVProcessHTMLLayout, UsesTheUsersPaperWithOneAndTwoCentimetreMargins)
{
    qputenv("PAPERSIZE", "letter");
    const QPageLayout letter = QVProcessHTML::defaultPageLayout();
    qunsetenv("PAPERSIZE");
    EXPECT_EQ(letter.pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(letter.units(), QPageLayout::Point);
    EXPECT_EQ(letter.margins(), QMarginsF(56.7, 28.35, 28.35, 28.35));
}
