// How many threads the command line's work may run side by side.
#pragma once

#include <cstddef>

#include "platform/processors/processors.h"

namespace zendril_cli {

// The processors this process may run on (at least 1): its affinity mask,
// as taskset or a container's cpuset leaves it, not the machine's count.
inline std::size_t AllowedProcessors() { return ::AllowedProcessors(); }

}  // namespace zendril_cli
