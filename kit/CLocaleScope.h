#pragma once
// While alive, the calling thread's C library reads and writes numbers as the C locale does, whatever locale the
// process runs in. For calls into C libraries that print or read numbers with printf and strtod (libplist's XML,
// libxlsxwriter's sheets): their texts are files, not words for the user, and Qt's start-up sets the process
// locale from the environment, under which a German "-42.5" reads as -42 and 1.5 is written "1,5".
// Only the calling thread is switched (uselocale); scopes nest.

#include <locale.h>

class CLocaleScope {
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
    locale_t m_previous;
};
