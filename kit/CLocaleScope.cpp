#include "kit/CLocaleScope.h"

namespace {

locale_t cLocale()
{
    // Made once and kept for the process: a locale in use by some thread must never be freed.
    static const locale_t s_locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return s_locale;
}

} // namespace

// Without a C locale (never seen) the thread's locale stays: uselocale(0) only answers it.
CLocaleScope::CLocaleScope() : m_previous(uselocale(cLocale())) {}

CLocaleScope::~CLocaleScope()
{
    uselocale(m_previous);
}
