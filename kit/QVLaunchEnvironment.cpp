#include "kit/QVLaunchEnvironment.h"

#include <cstdlib>
#include <unistd.h>

namespace qv {

void ensureLaunchEnvironment(int argc, char **argv)
{
    (void)argc;
    if (std::getenv("OMP_THREAD_LIMIT"))
        return;
    setenv("OMP_THREAD_LIMIT", "1", 1);
    // /proc/self/exe names this very binary even when argv[0] is a bare name found on PATH.
    execv("/proc/self/exe", argv);
    // Still here: the re-execution failed; the limit is set for anything loaded from now on.
}

} // namespace qv
