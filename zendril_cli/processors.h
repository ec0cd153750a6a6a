// How many threads the command line's work may run side by side.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <thread>

namespace zendril_cli {

// The processors this process may run on (at least 1): its affinity mask,
// as taskset or a container's cpuset leaves it, not the machine's count.
inline std::size_t AllowedProcessors() {
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<std::size_t>(std::max(1, CPU_COUNT(&allowed)));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace zendril_cli
