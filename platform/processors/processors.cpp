// The processors of the affinity mask, from sched_getaffinity(2).
#include "platform/processors/processors.h"

#include <sched.h>

#include <thread>

unsigned AllowedProcessors() {
  unsigned processors = std::thread::hardware_concurrency();
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) processors = static_cast<unsigned>(CPU_COUNT(&allowed));
  return processors > 0 ? processors : 1;
}
