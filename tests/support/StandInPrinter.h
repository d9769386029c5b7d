#pragma once
// Points QVProcessHTML at a stand-in for its printer process (tests/fixtures/html/stand-in-printer.sh) that fails
// as `behaviour` says ("segv", "kill", "silent", "garbage", "huge", "link", "hang"), for the scope. Set it before the
// print starts: the printer is looked for, and its environment taken, when it starts.

#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QFile>

namespace testsupport {

class StandInPrinter {
public:
    explicit StandInPrinter(const char *behaviour)
    {
        qputenv("ORDALO_HTML_PRINTER", QFile::encodeName(fixturePath(QStringLiteral("html/stand-in-printer.sh"))));
        qputenv("STAND_IN", behaviour);
    }
    ~StandInPrinter()
    {
        qunsetenv("ORDALO_HTML_PRINTER");
        qunsetenv("STAND_IN");
    }
    StandInPrinter(const StandInPrinter &) = delete;
    StandInPrinter &operator=(const StandInPrinter &) = delete;
};

} // namespace testsupport
