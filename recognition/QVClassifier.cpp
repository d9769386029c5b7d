/*
 * Builds sender tokens from a document snapshot in a fixed priority. If any bank has an IBAN, the
 * IBAN tokens are returned alone. Otherwise the result is link-host tokens (only for non-OCR
 * documents) plus one token built from the first two cleaned text lines, skipping lines that start
 * with the invoice words. tokenStringForPosition lower-cases, collapses, removes duplicates and
 * sorts the tokens, so the result does not depend on their order, and returns empty for results of
 * 16 characters or fewer.
 */
#include "recognition/QVClassifier.h"

#include "kit/QVRegex.h"
#include "kit/String.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

namespace {

// Links that every document of a kind carries and that say nothing about its sender: a telecommunications
// ombudsman named on Swiss phone bills, and a PDF generator's home page.
const QStringList kExcludedHosts = {QStringLiteral("www.ombudscom.ch"), QStringLiteral("www.tcpdf.org")};
const QString kExcludedPrefix = QStringLiteral("http://www.ombudscom.ch");

const QVRegex &cleaningExpression()
{
    // Compiled once per process (thread-safe static). Both letter cases are spelled out: ICU does not fold
    // the case of a negated set.
    static const QVRegex expression(QStringLiteral("[^a-zA-Z\\s]+"),
                                    QVRegex::CaseInsensitive | QVRegex::DotMatchesLineSeparators);
    return expression;
}

QString cleanLine(const QString &line)
{
    // Only ASCII letters and white space survive, so accented letters and digits are removed too:
    // "Café Nord, 2024" becomes "caf nord".
    const QString kept = qv::replaceRegEx(line, cleaningExpression(), QString());
    return qv::collapse(qv::strip(kept)).toLower();
}

// The host in the letter case the link was written in (QUrl lower-cases it).
QString hostAsWritten(const QString &link, const QUrl &url)
{
    // A link without "://" falls back to the host as QUrl parsed it.
    const qsizetype start = link.indexOf(QLatin1String("://"));
    if (start < 0)
        return url.host();
    qsizetype end = start + 3;
    while (end < link.size() && link.at(end) != u'/' && link.at(end) != u'?' && link.at(end) != u'#')
        ++end;
    QString authority = link.mid(start + 3, end - start - 3);
    // Any user info before the last '@' is dropped; when there is no '@', lastIndexOf gives -1 and
    // mid(0) keeps the whole authority.
    authority = authority.mid(authority.lastIndexOf(u'@') + 1);
    // A port after the last colon is cut off, except when the authority ends in ']', which is a
    // bracketed IPv6 literal without a port.
    if (const qsizetype colon = authority.lastIndexOf(u':'); colon >= 0 && !authority.endsWith(u']'))
        authority.truncate(colon);
    // When the written host differs from QUrl's by more than letter case (for example through
    // percent-encoding), QUrl's host is used.
    return authority.compare(url.host(), Qt::CaseInsensitive) == 0 ? authority : url.host();
}

} // namespace

QStringList QVClassifier::tokensForPosition(const ClassifierDocument &document)
{
    QStringList tokens;
    const QVariantList banks = document.recognition.value(QStringLiteral("banks")).toList();
    for (const QVariant &bank : banks) {
        const QVariant iban = bank.toMap().value(QStringLiteral("iban"));
        // Bank entries whose IBAN is missing, null or empty add no token.
        if (iban.isValid() && !iban.isNull() && !iban.toString().isEmpty())
            tokens.append(QStringLiteral("$") + iban.toString());
    }
    // Once any IBAN is found, links and text lines are never looked at.
    if (!tokens.isEmpty())
        return tokens;

    if (!document.ocr) {
        const QVariantList links = document.recognition.value(QStringLiteral("links")).toList();
        for (const QVariant &value : links) {
            const QString link = value.toString();
            // The prefix test catches plain-http links to the excluded host before parsing; the
            // host test below catches other schemes and any letter case.
            if (link.startsWith(QLatin1String("mailto:")) || link.startsWith(kExcludedPrefix))
                continue;
            const QUrl url(link);
            // The startsWith test keeps both http and https and rejects every other scheme.
            if (url.host().isEmpty() || !url.scheme().startsWith(QLatin1String("http")))
                continue;
            if (kExcludedHosts.contains(url.host().toLower()))
                continue;
            tokens.append(QStringLiteral("<%1>").arg(hostAsWritten(link, url)));
        }
    }

    QString content = document.content;
    // After this replacement a CRLF pair yields an empty line between two lines, and cleaning then
    // drops it.
    content.replace(u'\r', u'\n');
    const QStringList lines = content.split(u'\n');
    QString lineToken;
    int qualifying = 0;
    for (const QString &line : lines) {
        const QString cleaned = cleanLine(line);
        if (cleaned.isEmpty() || cleaned.startsWith(QLatin1String("rechnung")) ||
            cleaned.startsWith(QLatin1String("invoice")))
            continue;
        lineToken += cleaned;
        // The loop stops after the second qualifying line; lines "Nord Handel GmbH" and
        // "Hauptstrasse 5" give "nord handel gmbh hauptstrasse".
        if (++qualifying == 2)
            break;
        lineToken += u' ';
    }
    if (!lineToken.isEmpty())
        tokens.append(lineToken);
    return tokens;
}

QString QVClassifier::tokenStringForPosition(const ClassifierDocument &document)
{
    const QStringList tokens = tokensForPosition(document);
    if (tokens.isEmpty())
        return QStringLiteral("");
    QStringList cleaned;
    QSet<QString> seen;
    for (const QString &token : tokens) {
        // Deduplication happens after lower-casing and collapsing, so host tokens that differ only
        // in letter case become a single token.
        const QString one = qv::collapse(token.toLower());
        if (!seen.contains(one)) {
            seen.insert(one);
            cleaned.append(one);
        }
    }
    std::sort(cleaned.begin(), cleaned.end());
    const QString joined = cleaned.join(u'\n');
    return joined.size() > 16 ? joined : QStringLiteral("");
}
