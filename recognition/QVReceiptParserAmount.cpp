#include "recognition/QVReceiptParserAmount.h"

#include "kit/Assert.h"
#include "kit/QVDecimal.h"
#include "kit/QVRegex.h"
#include "kit/RegexProbe.h"

#include <algorithm>

namespace {
constexpr char16_t kMinusSign = 0x2212;
// What an amount's features keep of its line before and after it; the rules read only its first characters.
constexpr qsizetype kContext = 80;

// A unit that may be a digit (`\d`): an ASCII digit, or a digit, surrogate or code point unknown to Qt.
bool mayBeAmountDigit(QChar c)
{
    if (c.unicode() < 0x80)
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    return c.isDigit() || c.isSurrogate() || c.category() == QChar::Other_NotAssigned;
}

// Whether an amount may start at `position`: a digit, or a minus sign before one, not after a digit, comma or dot.
bool mayStartAmount(const QString &text, qsizetype position)
{
    const QChar c = text.at(position);
    const bool sign = c == QLatin1Char('-') || c.unicode() == kMinusSign;
    if (sign ? !(position + 1 < text.size() && mayBeAmountDigit(text.at(position + 1))) : !mayBeAmountDigit(c))
        return false;
    if (position == 0)
        return true;
    const QChar before = text.at(position - 1);
    return !(before == QLatin1Char(',') || before == QLatin1Char('.') ||
             (before >= QLatin1Char('0') && before <= QLatin1Char('9')));
}
} // namespace

const QVRegex &QVReceiptParserAmount::staticAmountRegularExpression()
{
    // A typographic minus sign (U+2212) counts as a sign too: reading "−12.50" as a positive amount would
    // make a discount or credit line a candidate for the total.
    static const QVRegex rx = [] {
        const QString pattern =
            QStringLiteral("(?<![\\d\\,\\.])                                # Not prefixed by\n"
                           "([\\-\\x{2212}]?\\d+(?:[\\,\\.\\'\\x{2019}]\\d\\d\\d)*)          # Thousand separators\n"
                           "(?: \\s* ([\\,\\.]) \\s*                        # Separator for decimals\n"
                           "    ([\\-\\x{2013}\\x{2014}\\x{2015}]|\\d{2,})     # Dashes or 2+ digits\n"
                           ")?\n"
                           "(?![\\d\\,\\.])                                 # Not followed by\n");
        QVRegex compiled(pattern, 19);
        QVAssertMsg(compiled.isValid(), QStringLiteral("!!(staticAmountRegularExpression)"));
        return compiled;
    }();
    return rx;
}

QVariantList QVReceiptParserAmount::findAmountInText(const QString &text, const Block &block) const
{
    QVariantList answer;
    const QVRegex &rx = staticAmountRegularExpression();
    if (!rx.isValid() || text.isEmpty())
        return answer;
    RegexProbe probe(rx, text);
    probe.forEachMatch(
        0, text.size(), [&](qsizetype start) { return mayStartAmount(text, start); },
        [&](const QVRegexMatch &match) {
            const QVRegexMatch::Range whole = match.rangeAt(0);
            if (!whole.isFound() || whole.length == 0)
                return;
            const TextRange range{whole.start, whole.length};

            QVariantMap features;
            features.insert(QStringLiteral("0-stringOriginal"), text.mid(range.location, range.length));
            // The line around the amount, at most kContext characters each side: a text on one long line would
            // otherwise copy (and search) the rest of its line for every amount on it.
            qsizetype lineStart = range.location;
            for (const qsizetype stop = std::max<qsizetype>(0, lineStart - kContext);
                 lineStart > stop && text[lineStart - 1] != QLatin1Char('\n');)
                --lineStart;
            features.insert(QStringLiteral("0-stringBefore"), text.mid(lineStart, range.location - lineStart));
            qsizetype lineEnd = range.end();
            for (const qsizetype stop = std::min(text.size(), lineEnd + kContext);
                 lineEnd < stop && text[lineEnd] != QLatin1Char('\n');)
                ++lineEnd;
            features.insert(QStringLiteral("0-stringAfter"), text.mid(range.end(), lineEnd - range.end()));

            QString integerPart = match.inStringAt(1);
            for (const QChar c : {QChar(u'.'), QChar(u' '), QChar(u','), QChar(u'\''), QChar(u'\u2019')})
                integerPart.remove(c);
            integerPart.replace(QChar(kMinusSign), QLatin1Char('-'));

            const QString group3 = match.inStringAt(3);
            QString decimals;
            int places = 0;
            if (group3.size() == 1) { // a dash stands for two zero decimals
                decimals = QStringLiteral("0");
                places = 2;
            } else {
                decimals = group3;
                places = int(group3.size());
            }

            const QString unsignedPart = integerPart.startsWith(QLatin1Char('-')) ? integerPart.mid(1) : integerPart;
            if (unsignedPart.size() >= 2 && unsignedPart.startsWith(QLatin1Char('0')))
                return;

            const QString number =
                QStringLiteral("%1.%2").arg(integerPart.isEmpty() ? QStringLiteral("0") : integerPart,
                                            decimals.isEmpty() ? QStringLiteral("0") : decimals);
            const QVDecimal value = QVDecimal::fromString(number).twoDigits();
            // A digit run too long for whole hundredths in 64 bits (an order or card number) is no amount: cut
            // to the largest integer it would stand as a wrong value.
            static const QVDecimal kLargest = QVDecimal::fromString(u"92233720368547758.07");
            if (value.isNaN() || value.abs() > kLargest)
                return;
            const qint64 hundredths = value.amountIntegerValue();
            if (block)
                block(text, range, hundredths, places, features);
            answer.append(features);
        });
    return answer;
}
