// How many processors this process may run on, for the number of threads
// that work side by side.
#pragma once

// At least 1: the process's affinity mask, as taskset or a container's
// cpuset leaves it, not the machine's count.
unsigned AllowedProcessors();
