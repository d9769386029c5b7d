#pragma once
// Assertions that never stop the program: a failed check is logged with the caller's place and the
// call stack, and execution goes on.

#include <QString>

namespace qv {
void assertionFailed(const QString &message, const char *file, int line, const char *function, const char *condition);
bool isMainThread();
} // namespace qv

#define QVAssertMsg(condition, message)                                                                                \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::qv::assertionFailed((message), __FILE__, __LINE__, static_cast<const char *>(__func__), #condition);     \
    } while (false)

#define QVAssert(condition) QVAssertMsg(condition, QStringLiteral("Assertion"))
#define QVAssertMainThread() QVAssertMsg(::qv::isMainThread(), QStringLiteral("Main thread required!"))
#define QVAssertNotMainThread() QVAssertMsg(!::qv::isMainThread(), QStringLiteral("Main thread not allowed!"))
