#include "platform/html/HtmlCharset.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>

namespace {
// A declaration sits in the head; pages put long style blocks before it, so more than a browser's first
// kilobyte is looked at, yet never the whole of a large page.
constexpr qsizetype kDeclarationWindowBytes = 64 * 1024;
// No charset name is longer; a longer "name" is no declaration.
constexpr qsizetype kMaximumNameBytes = 40;

// The name `pattern` finds in `text` (its first group), empty when none or overlong. Only letters, digits and
// ".:_-" make a name, so nothing that ends a MIME type's parameter goes into one.
QByteArray charsetName(const QByteArray &text, const QRegularExpression &pattern)
{
    // Latin-1 maps each byte to one character, so offsets and ASCII markup survive whatever the encoding is.
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(text.left(kDeclarationWindowBytes)));
    if (!match.hasMatch() || match.capturedLength(1) > kMaximumNameBytes)
        return {};
    return match.captured(1).toLatin1();
}
} // namespace

QByteArray HtmlCharset::declared(const QByteArray &html)
{
    static const QRegularExpression meta(QStringLiteral(R"(<meta\b[^>]*?\bcharset\s*=\s*["']?\s*([A-Za-z0-9._:\-]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    return charsetName(html, meta);
}

QByteArray HtmlCharset::fromContentType(const QByteArray &contentType)
{
    static const QRegularExpression parameter(QStringLiteral(R"(;\s*charset\s*=\s*["']?\s*([A-Za-z0-9._:\-]+))"),
                                              QRegularExpression::CaseInsensitiveOption);
    return charsetName(contentType, parameter);
}

QByteArray HtmlCharset::of(const QByteArray &html, const QByteArray &headerCharset)
{
    if (html.startsWith("\xEF\xBB\xBF"))
        return QByteArrayLiteral("UTF-8");
    if (html.startsWith("\xFF\xFE"))
        return QByteArrayLiteral("UTF-16LE");
    if (html.startsWith("\xFE\xFF"))
        return QByteArrayLiteral("UTF-16BE");
    if (const QByteArray named = fromContentType("; charset=" + headerCharset); !named.isEmpty())
        return named;
    const QByteArray name = declared(html);
    // Bytes a <meta> can be read in are no UTF-16, whatever the page says: browsers read such a page as UTF-8.
    if (name.toLower().startsWith("utf-16"))
        return QByteArrayLiteral("UTF-8");
    if (!name.isEmpty())
        return name;
    return QByteArrayView(html).isValidUtf8() ? QByteArrayLiteral("UTF-8") : QByteArrayLiteral("windows-1252");
}

QByteArray HtmlCharset::mimeTypeOf(const QByteArray &html, const QByteArray &headerCharset)
{
    return QByteArrayLiteral("text/html;charset=") + of(html, headerCharset);
}
