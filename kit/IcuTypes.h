#pragma once
// The ICU side of the bridge (kit/IcuBridge.h): text, locales and zones as ICU's types. Only for code that
// links ICU itself; everything else includes kit/IcuBridge.h.

#include <QString>
#include <QStringView>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace qv {

// A copy of the text as ICU's string.
icu::UnicodeString toIcu(QStringView text);
// A read-only ICU string over the text's own buffer: no copy; `text` must outlive the answer.
icu::UnicodeString icuView(const QString &text);
QString fromIcu(const icu::UnicodeString &text);
QString fromIcu(const char16_t *text, qsizetype length);

// The ICU locale of a Qt locale name ("de_CH"); Qt's "C" and "POSIX" (and no name) have no ICU twin and give
// en_US_POSIX, the closest.
icu::Locale icuLocale(const QString &qtName);
// The ICU locale of QLocale(), the user's current locale.
icu::Locale currentIcuLocale();
// The zone Qt calls local (QTimeZone::systemTimeZoneId()), so ICU and Qt agree even when TZ changed after ICU
// first looked or holds a name ICU cannot read (then the host's zone).
std::unique_ptr<icu::TimeZone> localIcuZone();

} // namespace qv
