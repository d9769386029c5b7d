// A program that installs the crash handler and then dies the way its argument says: "segv" (a real fault
// through a null pointer), "abort" or "throw" (an exception nothing catches).
#include "app/CrashHandler.h"

#include <QCoreApplication>

#include <cstdlib>
#include <stdexcept>

namespace {
// A real fault, which the undefined-behaviour sanitizer would otherwise stop first with a report of its own.
__attribute__((no_sanitize("undefined"))) void faultThroughNull()
{
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    CrashHandler::install(QString::fromLocal8Bit(argv[1]));
    const QByteArray mode = argv[2];
    if (mode == "segv") {
        faultThroughNull();
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "throw") {
        throw std::out_of_range("index 666 beyond bounds [0 .. 0]");
    }
    return 0;
}
