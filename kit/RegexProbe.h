#pragma once
// Tries one QVRegex at chosen positions of one text, each try anchored at its position and ending by a given
// end, with one engine matcher for all tries. Look-behinds and look-aheads see the whole text, as they do in a
// search, which tries every position in turn: a caller that knows where a match can start tries only those
// positions, in order, and finds the same matches in less time.

#include "kit/QVRegex.h"

#include <QStringView>

#include <algorithm>
#include <memory>

class RegexProbe {
public:
    RegexProbe(const QVRegex &regex, const QString &text);
    ~RegexProbe();
    RegexProbe(const RegexProbe &) = delete;
    RegexProbe &operator=(const RegexProbe &) = delete;

    // The match that starts exactly at `position` and ends by `end` (ranges in units of the whole text); an
    // invalid match when there is none or the expression is invalid.
    QVRegexMatch matchAt(qsizetype position, qsizetype end);

    // Every match a search from `from` to `end` gives, in order (the first match from each position on, the next
    // one from its end), tried only at the positions `mayStart` lets through. `mayStart` must let through every
    // position where a match starts; the expression must not match empty text.
    template <typename MayStart, typename Block>
    void forEachMatch(qsizetype from, qsizetype end, MayStart &&mayStart, Block &&block)
    {
        for (qsizetype start = from; start < end; ++start) {
            if (!mayStart(start))
                continue;
            const QVRegexMatch match = matchAt(start, end);
            if (!match.isValid())
                continue;
            const QVRegexMatch::Range whole = match.rangeAt(0);
            start = whole.start + std::max<qsizetype>(whole.length, 1) - 1;
            block(match);
        }
    }

    // Whether a unit that is not ASCII may fold into ASCII letters under full case folding (as "\u017F" folds into
    // "s" and "\uFB00" into "ff"): only letters do; marks, surrogates and code points unknown to Qt are not looked
    // into.
    static bool mayFoldIntoAscii(QChar c)
    {
        return c.isLetter() || c.isMark() || c.isSurrogate() || c.category() == QChar::Other_NotAssigned;
    }

    // Whether a case-insensitive expression may match `literal` (in lower case) at `position` of `text`, before
    // `end`. The engine folds case fully, which a plain comparison follows for ASCII only: an ASCII unit must be
    // the literal's letter in either case (and never matches a letter of the literal that is not ASCII); a unit
    // that is not ASCII may match a literal's letter that is not ASCII, or fold into what follows when it is a
    // letter, so the answer is then yes.
    static bool mayMatchCaseless(QStringView text, qsizetype position, qsizetype end, QStringView literal)
    {
        for (qsizetype i = 0; i < literal.size(); ++i) {
            if (position + i >= end)
                return false;
            const QChar c = text[position + i];
            const char16_t unit = c.unicode();
            if (unit >= 0x80)
                return literal[i].unicode() >= 0x80 || mayFoldIntoAscii(c);
            const char16_t lower = unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
            if (lower != literal[i].unicode())
                return false;
        }
        return true;
    }

private:
    struct Private;
    std::unique_ptr<Private> m_d;
};
