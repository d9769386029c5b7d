// QVProcessHTML: HTML text, bytes and addresses to PDF, local-only mail bodies, the load time limit.

#include "platform/html/QVProcessHTML.h"

#include "platform/html/HtmlRenderJob_p.h"

#include "kit/Log.h"
#include "tests/support/TestSupport.h"

#include <QMutex>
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
QByteArray render(const QVariant &input, QVProcessHTML::PageMode mode = QVProcessHTML::PageMode::MultiplePages)
{
    QByteArray pdf;
    bool done = false;
    QThread *worker = QThread::create([&] {
        QVProcessHTML processor;
        pdf = processor.performWithData(input, mode);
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

TEST(QVProcessHTMLLayout, UsesTheUsersPaperWithOneAndTwoCentimetreMargins)
{
    qputenv("PAPERSIZE", "letter");
    const QPageLayout letter = QVProcessHTML::defaultPageLayout();
    qunsetenv("PAPERSIZE");
    EXPECT_EQ(letter.pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(letter.units(), QPageLayout::Point);
    EXPECT_EQ(letter.margins(), QMarginsF(56.7, 28.35, 28.35, 28.35));
}
