#include "model/PaymentReason.h"

#include "kit/String.h"

#include <algorithm>
#include <iterator>

namespace {
const QString &allowedSymbols()
{
    static const QString s_symbols = QString::fromUtf8(" .,;:'+-/()?*[]{}`\u00b4~!\"#%&<>\u00f7=@_$\u00a3");
    return s_symbols;
}

const QString &allowedLetters()
{
    // Lower case only: letters are matched without regard to case.
    static const QString s_letters =
        QString::fromUtf8("\u00e0\u00e1\u00e2\u00e4\u00e7\u00e8\u00e9\u00ea\u00eb\u00ec\u00ed\u00ee\u00ef\u00f1"
                          "\u00f2\u00f3\u00f4\u00f6\u00f9\u00fa\u00fb\u00fc\u00fd\u00df");
    return s_letters;
}

// Letters that neither the set holds nor the transliteration takes apart (they have no accent to remove), spelled
// as banks spell them: left to the set they were blanked, and "Ærøskøbing Łódź" reached the bank as
// "r sk bing ódz".
struct Spelling {
    char16_t letter;
    const char *spelled;
};
constexpr Spelling kSpellings[] = {
    {u'\u00c6', "AE"}, {u'\u00e6', "ae"}, {u'\u0152', "OE"}, {u'\u0153', "oe"}, {u'\u00d8', "O"},
    {u'\u00f8', "o"},  {u'\u0141', "L"},  {u'\u0142', "l"},  {u'\u00de', "TH"}, {u'\u00fe', "th"},
    {u'\u0110', "D"},  {u'\u00d0', "D"},  {u'\u0111', "d"},  {u'\u00f0', "d"},  {u'\u1e9e', "SS"},
};

QString withLettersSpelledOut(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const auto *found = std::find_if(std::cbegin(kSpellings), std::cend(kSpellings),
                                         [c](const Spelling &s) { return s.letter == c.unicode(); });
        if (found == std::cend(kSpellings))
            result.append(c);
        else
            result.append(QLatin1String(found->spelled));
    }
    return result;
}

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029) ||
           c == QChar(0x0085);
}

// Line ends as "\n" ("\r\n" counts once).
QString unifiedLineEnds(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue;
        result.append(isLineEnd(c) ? QLatin1Char('\n') : c);
    }
    return result;
}
} // namespace

bool PaymentReason::isAllowed(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    if (allowedSymbols().contains(c))
        return true;
    // Every letter of the set in either case: ß has no upper-case letter of its own, so ẞ, whose lower case is ß,
    // is not one of them.
    const QChar lower = c.toLower();
    return allowedLetters().contains(lower) && (c == lower || lower.toUpper() == c);
}

std::optional<QString> PaymentReason::normalizeReason(const QString &reason)
{
    QString result = withLettersSpelledOut(unifiedLineEnds(reason));
    bool anyText = false;
    for (QChar &c : result) {
        if (c == QLatin1Char('\n'))
            continue;
        if (!isAllowed(c))
            c = QLatin1Char(' ');
        else if (c != QLatin1Char(' '))
            anyText = true;
    }
    if (!anyText)
        return std::nullopt;
    return result;
}

QStringList PaymentReason::splitReasonInto4Lines(const QString &reason)
{
    QStringList lines(4);
    if (reason.isEmpty())
        return lines;
    const QString kept = qv::collapseLines(unifiedLineEnds(reason)).left(kReasonLength);
    qsizetype position = 0;
    for (const QString &line : kept.split(QLatin1Char('\n'))) {
        QString rest = line;
        while (rest.trimmed().size() >= 2) {
            const QString piece = rest.left(kLineLength);
            rest = rest.mid(kLineLength);
            if (position < lines.size())
                lines[position] = piece;
            else
                lines.append(piece);
            ++position;
        }
    }
    return lines;
}

QString PaymentReason::sepaText(const QString &given, qsizetype maxLength)
{
    const QString text = withLettersSpelledOut(given);
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (isAllowed(c)) {
            result.append(c);
            ++i;
            continue;
        }
        if (c.isSpace() || isLineEnd(c)) {
            result.append(QLatin1Char(' '));
            ++i;
            continue;
        }
        // A run of characters outside the set goes through transliteration as a whole, so a word of another
        // script reads as one word ("Москва" gives "Moskva").
        qsizetype end = i;
        while (end < text.size() && !isAllowed(text.at(end)) && !text.at(end).isSpace())
            ++end;
        const QString latin = qv::stringByTransformingToPlainLatin(text.mid(i, end - i));
        for (const QChar l : latin)
            result.append(isAllowed(l) ? l : QLatin1Char(' '));
        i = end;
    }
    return qv::collapse(result).left(maxLength).trimmed();
}
