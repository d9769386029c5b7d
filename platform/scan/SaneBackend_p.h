#pragma once
// The process's one SANE session: initialised on first use, and one lock around every SANE call, because
// backends need not be safe to call from several threads at once.

#include <QRecursiveMutex>
#include <QString>
#include <sane/sane.h>

namespace sanebackend {

// Initialises SANE once; false when it could not start (the reason through `error`).
bool ensureInitialised(QString *error = nullptr);

// Held around SANE calls. Recursive, so a device may list options while it holds it for a scan step.
QRecursiveMutex &lock();

// SANE's own text for a status ("Document feeder jammed", "Document feeder out of documents", …).
QString statusText(SANE_Status status);

} // namespace sanebackend
