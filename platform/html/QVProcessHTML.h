#pragma once
// Renders one HTML text, HTML byte string or web address into a paginated PDF. The caller waits on a
// background thread while the main thread loads and prints the content with Qt WebEngine.

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

class QVProcessHTML {
public:
    // How long the caller waits for the content to finish loading before printing what is there.
    static constexpr int kLoadTimeoutMs = 10000;

    QVProcessHTML();
    ~QVProcessHTML();
    QVProcessHTML(const QVProcessHTML &) = delete;
    QVProcessHTML &operator=(const QVProcessHTML &) = delete;

    // Call in main() before the QGuiApplication exists: WebEngine needs shared GL contexts and the scheme that
    // serves large content, and as root its sandbox cannot start, so it is turned off for root only (and the
    // log says so once the first page is made). The engine itself starts with the first page, not here.
    static void prepareApplication();
    // Whether prepareApplication turned the sandbox off.
    static bool sandboxTurnedOffByUs();
    // The engine is about to start (a first page of any kind): logs once whether its sandbox is off, and why.
    static void noteEngineStart();

    // Sheets of the user's paper, or the whole document on one page of its full height.
    enum class PageMode { MultiplePages, OnePage };

    // A QString is HTML text, a QUrl a web address, a QByteArray HTML bytes. Blocks the calling thread, which
    // must not be the main thread; answers the PDF, or empty bytes when printing produced nothing. The PDF's
    // Title is the last path component of the address, or "Ordalo HTML". `stopped`, when given, is asked a few
    // times a second while the caller waits: true ends the wait with empty bytes and drops the page.
    QByteArray performWithData(const QVariant &input, PageMode mode = PageMode::MultiplePages,
                               const std::function<bool()> &stopped = {});

    // The charset the mail or HTTP header that brought HTML bytes names: it outweighs the page's own declaration.
    void setHeaderCharset(const QByteArray &charset) { m_headerCharset = charset; }

    // The page layout of the PDF: the user's paper, 1 cm margins and 2 cm on the left.
    static QPageLayout defaultPageLayout();

    // The user's paper: $PAPERSIZE, then /etc/papersize, else A4.
    static QPageSize userPaperSize();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    bool m_used = false;
    QByteArray m_headerCharset;
};
