// The inspector joins the program: it and its panes become known to the class registry by name, so the
// document detail makes them from their layouts.
#include "window/inspector/QVInfoViewController.h"

#include "app/QVProgramExtensions.h"

namespace {
ORDALO_PROGRAM_EXTENSION(
    {QStringLiteral("inspector"), {}, [](const QCommandLineParser &) { QVInfoViewController::registerClasses(); }, {}});
} // namespace
