// The bank pane joins the program: the inspector makes it by its class name "QVInfoBank", and its layout names the
// IBAN controls.
#include "window/bank/QVInfoBank.h"

#include "app/ProgramExtensions.h"

namespace {
ORDALO_PROGRAM_EXTENSION(
    {QStringLiteral("bank pane"), {}, [](const QCommandLineParser &) { QVInfoBank::registerClasses(); }, {}});
} // namespace
