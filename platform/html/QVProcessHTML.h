#pragma once
// Renders one HTML text, HTML byte string or web address into a paginated PDF. The caller waits on a
// background thread while a printer process of its own (ordalo-html-printer) loads and prints the content with Qt
// WebEngine: a renderer that ends under a print takes its whole process with it, and that must be the printer's, so
// that it ends one item with a message, never the program.

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QVProcessHTML {
public:
    // What the engine is given at most: the bytes of the HTML, the nesting of its elements and its lines, checked
    // before the engine sees them (a 47 MB page of short lines ran it out of memory, 200,000 nested elements did not
    // print in minutes, and a print's time grows faster than its lines: 8,000 took 6 s, 34,000 over a minute), and
    // the time one print may take, the time the content may take to load before what is there is printed, and what
    // the printer process may take beyond these to start (WebEngine with it) and end before it is killed. Tests
    // lower them.
    struct Limits {
        qsizetype htmlBytes = 8 * 1024 * 1024;
        int nesting = 256;
        qsizetype lines = 10000;
        int printTimeoutMs = 60000;
        int loadTimeoutMs = 10000;
        int startTimeoutMs = 30000;
    };
    static Limits limits();
    static void setLimits(const Limits &limits);
    // Null when the HTML is within the limits, else why it is not printed, for the user.
    static QString refusal(const QByteArray &html);

    QVProcessHTML();
    ~QVProcessHTML();
    QVProcessHTML(const QVProcessHTML &) = delete;
    QVProcessHTML &operator=(const QVProcessHTML &) = delete;

    // Call in main() before the QGuiApplication exists in a program that shows web pages itself, and in the printer:
    // WebEngine needs shared GL contexts and the scheme that serves large content, and as root its sandbox cannot
    // start, so it is turned off for root only (and the log says so once the first page is made). The engine itself
    // starts with the first page, not here.
    static void prepareApplication();
    // Whether prepareApplication turned the sandbox off.
    static bool sandboxTurnedOffByUs();
    // The engine is about to start (a first page of any kind): logs once whether its sandbox is off, and why.
    static void noteEngineStart();

    // Sheets of the user's paper, or the whole document on one page of its full height.
    enum class PageMode { MultiplePages, OnePage };

    // A QString is HTML text, a QUrl a web address, a QByteArray HTML bytes. Blocks the calling thread, which
    // must not be the main thread; answers the PDF, or empty bytes when printing produced nothing. The PDF's
    // Title is the last path component of the address, or "Ordalo HTML". `stopped`, when given, is asked many
    // times a second while the caller waits: true kills the printer and answers empty bytes. With empty bytes
    // `failure`, when given, gets why for the user (content beyond the limits, a print that did not end in time or
    // whose renderer ended, a printer that is missing, ended or did not answer), null when stopped.
    QByteArray performWithData(const QVariant &input, PageMode mode = PageMode::MultiplePages,
                               const std::function<bool()> &stopped = {}, QString *failure = nullptr);

    // The charset the mail or HTTP header that brought HTML bytes names: it outweighs the page's own declaration.
    void setHeaderCharset(const QByteArray &charset) { m_headerCharset = charset; }

    // The page layout of the PDF: the user's paper, 1 cm margins and 2 cm on the left.
    static QPageLayout defaultPageLayout();

    // The user's paper: $PAPERSIZE, then /etc/papersize, else A4.
    static QPageSize userPaperSize();

private:
    bool m_used = false;
    QByteArray m_headerCharset;
};
