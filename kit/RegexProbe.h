#pragma once
// Tries one QVRegex at chosen positions of one text, each try anchored at its position and ending by a given
// end, with one engine matcher for all tries. Look-behinds and look-aheads see the whole text, as they do in a
// search, which tries every position in turn: a caller that knows where a match can start tries only those
// positions, in order, and finds the same matches in less time.

#include "kit/QVRegularExpression.h"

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

private:
    struct Private;
    std::unique_ptr<Private> m_d;
};
