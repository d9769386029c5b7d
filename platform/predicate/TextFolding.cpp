#include "platform/predicate/TextFolding.h"

#include "kit/IcuTypes.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace {

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

icu::UnicodeString withoutNonSpacingMarks(const icu::UnicodeString &text)
{
    icu::UnicodeString result;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) {
            result.append(c);
        }
        i += U16_LENGTH(c);
    }
    return result;
}

} // namespace

QString TextFolding::fold(QStringView text, int options)
{
    const bool foldCase = options & CaseInsensitive;
    const bool foldMarks = options & DiacriticInsensitive;
    if (!foldCase && !foldMarks) {
        return text.toString();
    }
    // Most stored text is ASCII: there folding is lower-casing or nothing, and ICU need not run.
    if (isAscii(text)) {
        return foldCase ? text.toString().toLower() : text.toString();
    }

    UErrorCode status = U_ZERO_ERROR;
    // The normaliser instances are shared, immutable and safe on every thread.
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return text.toString();
    }
    icu::UnicodeString value = qv::toIcu(text);
    // Case first: folding "İ" gives "i" plus a combining dot, which the mark removal below then drops.
    if (foldCase) {
        value.foldCase(U_FOLD_CASE_DEFAULT);
    }
    if (foldMarks) {
        value = withoutNonSpacingMarks(nfd->normalize(value, status));
    }
    value = nfc->normalize(value, status);
    if (U_FAILURE(status)) {
        return text.toString();
    }
    return qv::fromIcu(value);
}
