#pragma once
// Helpers every test may use: fixture paths, temporary folders, running the event loop.

#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace testsupport {

// Path of a file below tests/fixtures/.
QString fixturePath(const QString &relative);

// How long a test waits at most for what must come: generous, as a busy machine of two cores (and a sanitizer build)
// takes many times longer than an idle one. A wait for something that must not come is a short one of its own.
constexpr int kWaitMs = 120000;

// Runs the Qt event loop until `done` answers true or `timeoutMs` passes; answers `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = kWaitMs);

// Runs a command and answers its standard output; exit code through `exitCode` when given.
QByteArray runCommand(const QString &program, const QStringList &arguments, int *exitCode = nullptr,
                      const QByteArray &input = {});

// Points SANE at a configuration of its own naming only the virtual "test" and "pnm" backends (test:0, test:1,
// pnm:0, pnm:1). SANE reads it once per process, so call it before the first scanner is looked for; the folder
// lives until the process ends.
void useVirtualScanners();

// Whether the model side is started before the first case (a folder's executable links it for the tests that
// use the model; the others of the folder run without it, as they would in a program of their own).
void setModelSideWanted(bool wanted);
bool modelSideWanted();

// Whether this run of the folder's executable runs a case defined in `file` (pass __FILE__): for a global test
// environment that only one source's cases want.
bool runsCasesOf(const char *file);

} // namespace testsupport
