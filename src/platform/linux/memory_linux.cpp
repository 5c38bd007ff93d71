/*
 * Caps the number of glibc malloc arenas and hands free heap memory back to the system.
 */
#include <malloc.h>

#include "platform/memory.h"

namespace tally::platform {

void heap_arenas_cap(int arenas) noexcept { mallopt(M_ARENA_MAX, arenas); }

void heap_trim() noexcept { malloc_trim(0); }

}  // namespace tally::platform
