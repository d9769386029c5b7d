/*
 * Drives one ICU matcher over a private copy of the text. The matcher is built once from the
 * compiled pattern; each matchAt then narrows its region, tries a match at the region's start and
 * turns each group's offsets into a range.
 */
#include "kit/RegexProbe.h"

#include "kit/IcuTypes.h"
#include "kit/QVRegex_p.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

struct RegexProbe::Private {
    QVRegex regex;
    QString text; // the matches keep the text; the engine's view below points into this copy
    icu::UnicodeString input;
    std::unique_ptr<icu::RegexMatcher> matcher;
};

RegexProbe::RegexProbe(const QVRegex &regex, const QString &text) : m_d(std::make_unique<Private>())
{
    m_d->regex = regex;
    m_d->text = text;
    m_d->input = qv::icuView(m_d->text);
    const icu::RegexPattern *compiled = regex.m_d->compiled.get();
    // Without a compiled pattern the matcher stays null, so every matchAt answers no match.
    if (!compiled)
        return;
    UErrorCode status = U_ZERO_ERROR;
    m_d->matcher.reset(compiled->matcher(m_d->input, status));
    if (U_FAILURE(status)) {
        m_d->matcher.reset();
        return;
    }
    // Look-arounds see past the tried range, as in a search over the whole text.
    m_d->matcher->useTransparentBounds(true);
    // With anchoring bounds off, ^ and $ match at the text's ends, not at the region's.
    m_d->matcher->useAnchoringBounds(false);
}

RegexProbe::~RegexProbe() = default;

QVRegexMatch RegexProbe::matchAt(qsizetype position, qsizetype end)
{
    if (!m_d->matcher || position < 0 || end > m_d->text.size() || position > end)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    m_d->matcher->region(int32_t(position), int32_t(end), status);
    if (U_FAILURE(status) || !m_d->matcher->lookingAt(status) || U_FAILURE(status))
        return {};
    const int32_t groups = m_d->matcher->groupCount();
    QList<QVRegexMatch::Range> ranges;
    ranges.reserve(groups + 1);
    for (int32_t g = 0; g <= groups; ++g) {
        const int32_t start = m_d->matcher->start(g, status);
        const int32_t stop = m_d->matcher->end(g, status);
        // ICU gives start -1 for a group that took no part; it becomes the default Range, with
        // start -1 and length 0.
        ranges.append(start < 0 ? QVRegexMatch::Range{} : QVRegexMatch::Range{start, stop - start});
    }
    // ICU calls do nothing once status holds a failure, so this one check after the loop catches
    // an error in any group.
    if (U_FAILURE(status))
        return {};
    return QVRegexMatch(m_d->regex, m_d->text, std::move(ranges));
}
