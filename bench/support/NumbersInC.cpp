// Linked into every benchmark (not into the support library, which would leave it out): the figures are printed
// with printf, and the application's start sets the C library's locale from the environment, under which a German
// desktop printed "1,23". Runs once the application object has set it.

#include <QCoreApplication>

#include <clocale>

namespace {
void printNumbersAsC()
{
    std::setlocale(LC_NUMERIC, "C");
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(printNumbersAsC)
