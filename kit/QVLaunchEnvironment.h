#pragma once
// Settings that libraries read only when they are loaded, so they must be in the environment from the
// first instruction on: the OCR engine's OpenMP runtime reads OMP_THREAD_LIMIT at load time, and
// without a limit of 1 one recognition costs many times longer on a busy machine.

namespace qv {

// Re-executes the running program once with the launch environment completed, when something is
// missing. Call first thing in main(), before any thread starts. Answers only when nothing was missing
// or the re-execution failed (then the program goes on as it is).
void ensureLaunchEnvironment(int argc, char **argv);

} // namespace qv
