/*
 * Copies text with every UTF-16 unit XML 1.0 cannot hold dropped; a surrogate survives only as
 * part of a high-low pair.
 */
#include "kit/XmlText.h"

namespace qv {

QString xmlText(const QString &text)
{
    const auto allowed = [](char16_t c) {
        return c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == 0x9 || c == 0xA || c == 0xD;
    };
    QString result;
    const qsizetype n = text.size();
    result.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            result.append(text[i]).append(text[i + 1]);
            ++i;
        } else if (!QChar::isSurrogate(c) && allowed(c)) {
            result.append(text[i]);
        }
    }
    // Equal sizes mean nothing was dropped, so the input is returned and the copy discarded.
    return result.size() == n ? text : result;
}

} // namespace qv
